#include "effects/polar_textures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {

void PolarTexturesEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma,
                                const TwinPlanesEffect& twinplanes) {
  constexpr double pi = std::numbers::pi;
  polar_ = &polarplasma;
  twin_ = &twinplanes;
  for (int k = 0; k < 320; ++k) wave_[k] = static_cast<std::int32_t>(127 * std::sin(k * pi / 128));
  wobbling_ = LoadPlanePictureSized(env.pictures, "ranzig3.jpg");
  turning_ = LoadPlanePictureSized(env.pictures, "ranzig2.jpg");
  // Texels are read as 256 x 256 whatever the size; a missing or smaller
  // texture is drawn as black.
  EnsurePlanePixels(wobbling_, 256, 256);
  EnsurePlanePixels(turning_, 256, 256);
}

void PolarTexturesEffect::Draw(FrameBuffer frame) {
  const std::uint8_t* a_map = polar_->PolarAngleMap();
  const std::uint8_t* d_map = polar_->PolarRadiusMap();
  const std::int32_t* light = twin_->SpotlightMap();
  const std::uint8_t* r3 = wobbling_.red.data();
  const std::uint8_t* g3 = wobbling_.green.data();
  const std::uint8_t* b3 = wobbling_.blue.data();
  const std::uint8_t* r2 = turning_.red.data();
  const std::uint8_t* g2 = turning_.green.data();
  const std::uint8_t* b2 = turning_.blue.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const Texels texels = TexelsAt(a_map[i], d_map[i]);
    const int j1 = texels.wobbling;
    const int j2 = texels.turning;
    const std::int32_t l = light[i];
    const std::int32_t red = std::clamp((r3[j1] + l + r2[j2]) / 2, 0, 255);
    const std::int32_t green = std::clamp((g3[j1] + l + g2[j2]) / 2, 0, 255);
    const std::int32_t blue = std::clamp((b3[j1] + l + b2[j2]) / 2, 0, 255);
    frame[i] = PackRgb565(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
  }
  p_ = (p_ + 2) & 255;
  q_ = (q_ + 4) & 255;
}

void PolarTexturesEffect::Release() {
  wobbling_ = {};
  turning_ = {};
}

}  // namespace sv
