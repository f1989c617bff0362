/*
 * Setup turns each screen pixel into a fixed texel index made of a depth row and an angle column,
 * so a frame is one lookup per pixel plus the spotlight borrowed from the twin planes effect.
 * Moving the texel base by whole rows scrolls the floor. The plain and fading draws share
 * DrawFloor but keep separate scroll counters.
 */
#include "effects/floor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {
namespace {

std::uint8_t LowByte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 255); }

}  // namespace

void FloorEffect::Setup(const SetupEnv& env, const TwinPlanesEffect& twinPlanes) {
  twinPlanes_ = &twinPlanes;
  angle_.assign(kScreenPixels, 0);
  depth_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      // The low byte wraps: y = 1 gives 2000 and stores 208, y = 64 stores 250. Rows with y <= 0
      // keep depth 0 and so show a single texture row.
      if (y > 0) depth_[i] = LowByte(2000 / std::sqrt(static_cast<double>(y)));
      const double theta = std::atan2(static_cast<double>(y), static_cast<double>(x));
      // A full turn spans 512 steps, so the 256 columns go round twice; straight down gives 256,
      // stored as 0.
      angle_[i] = LowByte(theta * 256 * (1.0 / std::numbers::pi) + 128);
    }
  }
  PlanePicture texture = LoadPlanePicture(env.pictures, kRanzig2Texture);
  texels_ = TiledTexels(texture, 512, 256, true);
  texelIndex_.assign(kScreenPixels, 0);
  for (int k = 0; k < kScreenPixels; ++k) texelIndex_[k] = static_cast<std::uint16_t>(depth_[k] * 256 + angle_[k]);
  pack_.Fill([](int sum) { return std::min(sum, 255); });
  fadePack_.Fill([](int) { return 0; });
}

template <bool kFade>
void FloorEffect::DrawFloor(FrameBuffer frame, int scroll, std::int32_t level) {
  const std::int32_t* spotlight = twinPlanes_ ? twinPlanes_->SpotlightMap() : nullptr;
  if (spotlight == nullptr || texelIndex_.empty()) return;
  if constexpr (kFade) {
    // Scaled after the limit, in 64 bits, so a level outside 0..255 shows
    // the same bits a 32-bit build would.
    fadePack_.Fill([level](int sum) { return (std::min<std::int64_t>(sum, 255) * level) >> 8; });
  }
  const Pixel* parts = (kFade ? fadePack_ : pack_).Parts();
  // Scroll and depth each reach at most 255, so the furthest row is 510, inside the 512 tiled
  // rows.
  const std::uint8_t* texels = texels_.data() + static_cast<std::size_t>(scroll) * 256 * 4;
  const std::uint16_t* index = texelIndex_.data();
  Pixel* out = frame.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint8_t* texel = texels + static_cast<std::size_t>(index[i]) * 4;
    const std::size_t light = static_cast<std::uint32_t>(spotlight[i]);
    out[i] = PackTable<kChannelSums>::Pack(parts, texel[0] + light, texel[1] + light, texel[2] + light);
  }
}

void FloorEffect::Draw(FrameBuffer frame) {
  DrawFloor<false>(frame, scroll_, 256);
  scroll_ = (scroll_ + 6) & 255;
}

void FloorEffect::DrawFadeIn(FrameBuffer frame, std::int32_t fadeInLevel) {
  DrawFloor<true>(frame, fadeInScroll_, fadeInLevel);
  // The mask wraps 252 to 2, not to 0.
  fadeInScroll_ = (fadeInScroll_ + 6) & 255;
}

void FloorEffect::Release() {
  angle_ = {};
  depth_ = {};
  texels_ = {};
  texelIndex_ = {};
  pack_ = {};
  fadePack_ = {};
}

}  // namespace sv
