/*
 * Blends two scrolling textures and a fixed central light into each frame. Setup does the
 * trigonometry once, turning each pixel's angle and distance from the diagonal x + y = 0 into one
 * texel index per texture. Draw then only looks up both texels, adds the light and packs the sums
 * through a table. The scroll position is the one thing Draw changes in the object, and Setup must
 * run first.
 */
#include "effects/twin_planes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace sv {
namespace {

// Truncated toward zero, then the low eight bits of the two's-complement value.
std::uint8_t LowByte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 255); }

}  // namespace

void TwinPlanesEffect::Setup(const SetupEnv& env) {
  constexpr double pi = std::numbers::pi;
  spotlight_.assign(kScreenPixels, 0);
  angle_.assign(kScreenPixels, 0);
  depthAbove_.assign(kScreenPixels, 0);
  depthBelow_.assign(kScreenPixels, 0);
  // The light's two falloffs depend on the column and the row alone: worked
  // out once each (the very same doubles) instead of once per pixel.
  std::array<double, kScreenWidth> across{};
  std::array<double, kScreenHeight> down{};
  for (int x = -160; x < 160; ++x) across[static_cast<std::size_t>(x + 160)] = std::pow(std::cos(x * pi / 320), 8.0);
  for (int y = -100; y < 100; ++y) down[static_cast<std::size_t>(y + 100)] = std::pow(std::cos(y * pi / 200), 8.0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const int diagonal = x + y;
      // The diagonal itself keeps 0 in both tables, which avoids dividing by zero. Close to it the
      // byte wraps: a distance of 1 gives 2000, stored as 208, while 64 gives 250.
      if (diagonal < 0) depthAbove_[i] = LowByte(2000 / std::sqrt(static_cast<double>(-diagonal)));
      if (diagonal > 0) depthBelow_[i] = LowByte(2000 / std::sqrt(static_cast<double>(diagonal)));
      // The angle goes through single precision before it is scaled.
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
      // Angle 0 gives 128, and pi gives 384, which also wraps to 128.
      angle_[i] = LowByte(static_cast<double>(theta) * 256 * (1.0 / pi) + 128);
      const double light = 350 * across[static_cast<std::size_t>(x + 160)] * down[static_cast<std::size_t>(y + 100)];
      spotlight_[i] = static_cast<std::int32_t>(light);
    }
  }
  const PlanePicture nearPicture = LoadPlanePicture(env.pictures, kRanzig3Texture);
  const PlanePicture farPicture = LoadPlanePicture(env.pictures, kRanzig2Texture);
  nearTexels_ = TiledTexels(nearPicture, 512, 256, false);
  farTexels_ = TiledTexels(farPicture, 512, 256, false);
  nearIndex_.assign(kScreenPixels, 0);
  farIndex_.assign(kScreenPixels, 0);
  for (int k = 0; k < kScreenPixels; ++k) {
    // The angle picks the texture row here but the column in farIndex_, so the same row scroll
    // shifts the near picture by angle and the far one by depth.
    nearIndex_[k] = static_cast<std::uint16_t>(angle_[k] * 256 + depthAbove_[k]);
    farIndex_[k] = static_cast<std::uint16_t>(depthBelow_[k] * 256 + angle_[k]);
  }
  // Two texels alone reach at most 510, halved to 255, so only added light can hit the cap.
  pack_.Fill([](int sum) { return std::min(sum / 2, 255); });
}

void TwinPlanesEffect::Draw(FrameBuffer frame) {
  // Without tables nothing is drawn and the scroll stands still.
  if (nearIndex_.empty()) return;
  const Pixel* parts = pack_.Parts();
  const std::size_t scroll = static_cast<std::size_t>(scroll_) * 256 * 4;
  const std::uint8_t* nearTexels = nearTexels_.data() + scroll;
  const std::uint8_t* farTexels = farTexels_.data() + scroll;
  const std::uint16_t* nearIndex = nearIndex_.data();
  const std::uint16_t* farIndex = farIndex_.data();
  const std::int32_t* spotlight = spotlight_.data();
  Pixel* out = frame.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint8_t* t1 = nearTexels + static_cast<std::size_t>(nearIndex[i]) * 4;
    const std::uint8_t* t2 = farTexels + static_cast<std::size_t>(farIndex[i]) * 4;
    const std::size_t light = static_cast<std::uint32_t>(spotlight[i]);
    out[i] = PackTable<kChannelSums>::Pack(parts, t1[0] + light + t2[0], t1[1] + light + t2[1], t1[2] + light + t2[2]);
  }
  // Staying below 256 keeps scroll plus an index row of up to 255 inside the 512 rows.
  scroll_ = (scroll_ + 2) & 255;
}

void TwinPlanesEffect::Release() {
  spotlight_ = {};
  angle_ = {};
  depthAbove_ = {};
  depthBelow_ = {};
  nearTexels_ = {};
  farTexels_ = {};
  nearIndex_ = {};
  farIndex_ = {};
  pack_ = {};
}

}  // namespace sv
