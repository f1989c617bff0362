#include "effects/sectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

void SectorsEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma,
                          const TwinPlanesEffect& twinplanes) {
  polarPlasma_ = &polarplasma;
  twinPlanes_ = &twinplanes;
  depth_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const int product = y * (x + y);
      if (product > 0) {
        depth_[i] = static_cast<std::uint8_t>(static_cast<int>(2000 / std::sqrt(static_cast<double>(product))) & 255);
      }
    }
  }
  wave_.assign(320, 0);
  for (int k = 0; k < 320; ++k) {
    wave_[k] = static_cast<std::int32_t>(127 * std::sin(k * std::numbers::pi / 128));
  }
  texture_ = LoadPlanePictureSized(env.pictures, "ranzig3.jpg");
  EnsurePlanePixels(texture_, 256, 256);
}

template <bool kFade>
void SectorsEffect::DrawSectors(FrameBuffer frame, int p, int q, std::int32_t level) {
  const std::uint8_t* angle = polarPlasma_ ? polarPlasma_->PolarAngleMap() : nullptr;
  const std::int32_t* spotlight = twinPlanes_ ? twinPlanes_->SpotlightMap() : nullptr;
  if (angle == nullptr || spotlight == nullptr || depth_.empty()) return;
  const std::uint8_t* rt = texture_.red.data();
  const std::uint8_t* gt = texture_.green.data();
  const std::uint8_t* bt = texture_.blue.data();
  const int turn = q + wave_[q];
  for (int i = 0; i < kScreenPixels; ++i) {
    const int j = ((angle[i] + turn) & 255) * 256 + ((depth_[i] + p) & 255);
    const int light = spotlight[i];
    std::int64_t red = std::min(rt[j] + light, 255);
    std::int64_t green = std::min(gt[j] + light, 255);
    std::int64_t blue = std::min(bt[j] + light, 255);
    if constexpr (kFade) {
      red = std::max<std::int64_t>(0, red - level);
      green = std::max<std::int64_t>(0, green - level);
      blue = std::max<std::int64_t>(0, blue - level);
    }
    // Packed from the full values, so a level below 0 shows the same bits a
    // 32-bit build would.
    frame[i] = static_cast<Pixel>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
  }
}

void SectorsEffect::Draw(FrameBuffer frame) {
  DrawSectors<false>(frame, p_, q_, 0);
  p_ = (p_ + 1) & 255;
  q_ = (q_ + 2) & 255;
}

void SectorsEffect::DrawSectorsFadeOut(FrameBuffer frame, std::int32_t endFadeLevel) {
  DrawSectors<true>(frame, pf_, qf_, endFadeLevel);
  pf_ = (pf_ + 1) & 255;
  qf_ = (qf_ + 2) & 255;
}

void SectorsEffect::Release() {
  depth_ = {};
  wave_ = {};
  texture_ = {};
}

}  // namespace sv
