/*
 * Draws a texture mapped by angle and depth and lit by the twin planes' spotlight, either at full
 * strength or dimmed by a fade level. Setup works out a texel number for each pixel, so a frame
 * only adds one offset that carries both scrolls. The polar plasma is read during Setup alone,
 * while the spotlight is fetched again at every draw, so the twin planes must stay alive and set
 * up.
 */
#include "effects/sectors.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

void SectorsEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma,
                          const TwinPlanesEffect& twinPlanes) {
  twinPlanes_ = &twinPlanes;
  depth_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      // The test keeps zero out of the division and negatives out of the root. At y = 1, x = 0 the
      // depth is 2000, stored as 208.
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
  PlanePicture texture = LoadPlanePicture(env.pictures, kRanzig3Texture);
  texels_ = TiledTexels(texture, 512, 512, false);
  texelIndex_ = {};
  if (const std::uint8_t* angle = polarPlasma.PolarAngleMap()) {
    texelIndex_.assign(kScreenPixels, 0);
    for (int k = 0; k < kScreenPixels; ++k) texelIndex_[k] = angle[k] * 512u + depth_[k];
  }
  pack_.Fill([](int sum) { return std::min(sum, 255); });
  fadePack_.Fill([](int) { return 0; });
}

template <bool kFade>
void SectorsEffect::DrawSectors(FrameBuffer frame, int p, int q, std::int32_t level) {
  const std::int32_t* spotlight = twinPlanes_ ? twinPlanes_->SpotlightMap() : nullptr;
  // Without a spotlight or an angle map the frame is left untouched, though the callers still step
  // their scrolls.
  if (spotlight == nullptr || texelIndex_.empty()) return;
  if constexpr (kFade) {
    // In 64 bits, so a level below 0 shows the same bits a 32-bit build would.
    fadePack_.Fill([level](int sum) { return std::max<std::int64_t>(0, std::min(sum, 255) - std::int64_t{level}); });
  }
  const Pixel* parts = (kFade ? fadePack_ : pack_).Parts();
  // q = 64 gives 64 + 127 = 191, q = 192 gives 192 - 127 = 65. Turn, angle, p and depth are each
  // at most 255, so row and column reach 510 at most, inside the 512 x 512 copy.
  const int turn = (q + wave_[q]) & 255;
  const std::uint8_t* texels = texels_.data() + (static_cast<std::size_t>(turn) * 512 + p) * 4;
  const std::uint32_t* index = texelIndex_.data();
  Pixel* out = frame.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint8_t* texel = texels + static_cast<std::size_t>(index[i]) * 4;
    const std::size_t light = static_cast<std::uint32_t>(spotlight[i]);
    out[i] = PackTable<kChannelSums>::Pack(parts, texel[0] + light, texel[1] + light, texel[2] + light);
  }
}

void SectorsEffect::Draw(FrameBuffer frame) {
  DrawSectors<false>(frame, depthScroll_, angleScroll_, 0);
  depthScroll_ = (depthScroll_ + 1) & 255;
  angleScroll_ = (angleScroll_ + 2) & 255;
}

void SectorsEffect::DrawFadeOut(FrameBuffer frame, std::int32_t endFadeLevel) {
  DrawSectors<true>(frame, fadeDepthScroll_, fadeAngleScroll_, endFadeLevel);
  fadeDepthScroll_ = (fadeDepthScroll_ + 1) & 255;
  fadeAngleScroll_ = (fadeAngleScroll_ + 2) & 255;
}

void SectorsEffect::Release() {
  depth_ = {};
  wave_ = {};
  texels_ = {};
  texelIndex_ = {};
  pack_ = {};
  fadePack_ = {};
}

}  // namespace sv
