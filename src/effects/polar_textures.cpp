#include "effects/polar_textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

void PolarTexturesEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma,
                                const TwinPlanesEffect& twinPlanes) {
  constexpr double pi = std::numbers::pi;
  for (int k = 0; k < 320; ++k) wave_[k] = static_cast<std::int32_t>(127 * std::sin(k * pi / 128));
  // Texels are read as 256 x 256 whatever the size; a missing or smaller
  // texture is drawn as black.
  const PlanePicture wobbling = LoadPlanePicture(env.pictures, kRanzig3Texture);
  const PlanePicture turning = LoadPlanePicture(env.pictures, kRanzig2Texture);

  auto lanes = [](const PlanePicture& picture) {
    std::vector<std::uint64_t> texels(256 * 256);
    for (int j = 0; j < 256 * 256; ++j) {
      texels[j] = std::uint64_t{picture.red[j]} | std::uint64_t{picture.green[j]} << 16 |
                  std::uint64_t{picture.blue[j]} << 32;
    }
    return texels;
  };
  wobblingLanes_ = lanes(wobbling);
  turningLanes_ = lanes(turning);

  // Two texels add at most 510: a spotlight above 512 saturates and one
  // below -511 gives 0 whatever the texels, as the limits themselves do.
  const std::uint8_t* angleMap = polarPlasma.PolarAngleMap();
  const std::uint8_t* radiusMap = polarPlasma.PolarRadiusMap();
  const std::int32_t* light = twinPlanes.SpotlightMap();
  pixelTerms_.assign(kScreenPixels, 0);
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint64_t raised = static_cast<std::uint64_t>(std::clamp(light[i], -kLightBias, kLightBias + 1) + kLightBias);
    pixelTerms_[i] = raised | raised << 16 | raised << 32 | std::uint64_t{angleMap[i]} << 48 | std::uint64_t{radiusMap[i]} << 56;
  }
  pack_.Fill([](int sum) { return std::clamp((sum - kLightBias) / 2, 0, 255); });
}

void PolarTexturesEffect::Draw(FrameBuffer frame) {
  const std::uint64_t* terms = pixelTerms_.data();
  const std::uint64_t* wobbling = wobblingLanes_.data();
  const std::uint64_t* turning = turningLanes_.data();
  const Pixel* parts = pack_.Parts();
  // Row and column offsets of both textures; byte sums give the & 255.
  const std::uint8_t row3 = static_cast<std::uint8_t>(wave_[wobble_]);
  const std::uint8_t column3 = static_cast<std::uint8_t>(wave_[angleScroll_]);
  const std::uint8_t row2 = static_cast<std::uint8_t>(-15);
  const std::uint8_t column2 = static_cast<std::uint8_t>(angleScroll_ - 15);
  constexpr std::uint64_t kLanes = 0x0000FFFFFFFFFFFFull;
  Pixel* out = frame.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint64_t term = terms[i];
    const std::uint8_t a = static_cast<std::uint8_t>(term >> 48);
    const std::uint8_t d = static_cast<std::uint8_t>(term >> 56);
    const unsigned j1 = unsigned{static_cast<std::uint8_t>(d + row3)} << 8 | static_cast<std::uint8_t>(a + column3);
    const unsigned j2 = unsigned{static_cast<std::uint8_t>(d + row2)} << 8 | static_cast<std::uint8_t>(a + column2);
    // Lanes stay below 1534, so they never carry into each other.
    const std::uint64_t sums = wobbling[j1] + turning[j2] + (term & kLanes);
    out[i] = PackTable<kLaneSums>::Pack(parts, sums & 0xFFFF, (sums >> 16) & 0xFFFF, (sums >> 32) & 0xFFFF);
  }
  angleScroll_ = (angleScroll_ + 2) & 255;
  wobble_ = (wobble_ + 4) & 255;
}

void PolarTexturesEffect::Release() {
  wobblingLanes_ = {};
  turningLanes_ = {};
  pixelTerms_ = {};
  pack_ = {};
}

}  // namespace sv
