#include "effects/polar_table_plasma.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace sv {

void PolarTablePlasmaEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma) {
  (void)env;
  constexpr double pi = std::numbers::pi;
  polar_ = &polarplasma;
  for (int k = 0; k < 320; ++k) {
    t1_[k] = std::abs(static_cast<std::int32_t>(64 * std::sin(k * pi / 256)));
    t2_[k] = std::abs(static_cast<std::int32_t>(255 * std::sin(k * 0.5 * pi / 128)));
  }
  for (int k = 0; k < 256; ++k) t3_[k] = static_cast<std::int32_t>(64 * std::sin(3 * k * pi / 512));
  t4_.assign(10240, 0);
  for (int k = 0; k < 10240; ++k) t4_[k] = static_cast<std::int32_t>(64 * std::sin(k * pi / 512));
  multiplier_ = 3;
}

void PolarTablePlasmaEffect::Draw(FrameBuffer frame) {
  const std::uint8_t* a_map = polar_->PolarAngleMap();
  const std::uint8_t* d_map = polar_->PolarRadiusMap();
  const std::int32_t* t1 = t1_.data();
  const std::int32_t* t2 = t2_.data();
  const std::int32_t* t3 = t3_.data();
  const std::int32_t* t4 = t4_.data();
  const std::int32_t scale = 8 * multiplier_;
  const std::int32_t ca = ca_;
  const std::int32_t cb = cb_;
  const std::int32_t t1ca = t1[ca];
  const std::int32_t t1cb = t1[cb];
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::int32_t a = a_map[i];
    const std::int32_t d = d_map[i];
    const std::int32_t x1 = t2[(t3[d] + ((a + cb) & 255) + ca + a - d) & 255];
    const std::int32_t red = t2[(t4[(x1 * scale) >> 4] + t1cb) & 255];
    const std::int32_t green = t1[t2[(red + ca + d) & 255]] + t1[(red + ca) & 255] + t1[(a - d + cb) & 255];
    const std::int32_t blue = t2[(t1ca - t4[(t2[(green + cb + a) & 255] * scale) >> 4]) & 255];
    frame[i] = PackRgb565(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
  }
  cb_ = (cb_ + 4) & 255;
  ca_ = (ca_ + 2) & 255;
}

// The tables live for the whole run.
void PolarTablePlasmaEffect::Release() {}

}  // namespace sv
