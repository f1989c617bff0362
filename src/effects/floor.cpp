#include "effects/floor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {
namespace {

std::uint8_t LowByte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 255); }

}  // namespace

void FloorEffect::Setup(const SetupEnv& env, const TwinPlanesEffect& twinplanes) {
  twinPlanes_ = &twinplanes;
  angle_.assign(kScreenPixels, 0);
  depth_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      if (y > 0) depth_[i] = LowByte(2000 / std::sqrt(static_cast<double>(y)));
      const double theta = std::atan2(static_cast<double>(y), static_cast<double>(x));
      angle_[i] = LowByte(theta * 256 * (1.0 / std::numbers::pi) + 128);
    }
  }
  texture_ = LoadPlanePictureSized(env.pictures, "ranzig2.jpg");
  EnsurePlanePixels(texture_, 256, 256);
}

template <bool kFade>
void FloorEffect::DrawFloor(FrameBuffer frame, int scroll, std::int32_t level) {
  const std::int32_t* spotlight = twinPlanes_ ? twinPlanes_->SpotlightMap() : nullptr;
  if (spotlight == nullptr || angle_.empty()) return;
  const std::uint8_t* rt = texture_.red.data();
  const std::uint8_t* gt = texture_.green.data();
  const std::uint8_t* bt = texture_.blue.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const int j = angle_[i] * 256 + ((depth_[i] + scroll) & 255);
    const int light = spotlight[i];
    std::int64_t red = std::min(rt[j] + light, 255);
    std::int64_t green = std::min(gt[j] + light, 255);
    std::int64_t blue = std::min(bt[j] + light, 255);
    if constexpr (kFade) {
      red = (red * level) >> 8;
      green = (green * level) >> 8;
      blue = (blue * level) >> 8;
    }
    // Packed from the full values, so a level outside 0..255 shows the same
    // bits a 32-bit build would.
    frame[i] = static_cast<Pixel>(((red & 0xF8) << 8) | ((green & 0xFC) << 3) | (blue >> 3));
  }
}

void FloorEffect::Draw(FrameBuffer frame) {
  DrawFloor<false>(frame, s9_, 256);
  s9_ = (s9_ + 6) & 255;
}

void FloorEffect::DrawFadeIn(FrameBuffer frame, std::int32_t fadeInLevel) {
  DrawFloor<true>(frame, s10_, fadeInLevel);
  s10_ = (s10_ + 6) & 255;
}

void FloorEffect::Release() {
  angle_ = {};
  depth_ = {};
  texture_ = {};
}

}  // namespace sv
