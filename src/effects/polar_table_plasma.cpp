/*
 * Draws a moving plasma from sine tables looked up by each pixel's angle and distance. Set-up
 * packs the index parts that stay fixed into one word per pixel. Each draw rebuilds five
 * byte-indexed stages from the two phases, then walks the pixels, red feeding green's index and
 * green feeding blue's. The phases step last, ready for the next frame.
 */
#include "effects/polar_table_plasma.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace sv {

void PolarTablePlasmaEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma) {
  (void)env;
  constexpr double pi = std::numbers::pi;
  for (int k = 0; k < 320; ++k) {
    // Past k = 256 the sine is negative, so the absolute value keeps T1 within 0..64 and T2 within
    // 0..255.
    t1_[k] = std::abs(static_cast<std::int32_t>(64 * std::sin(k * pi / 256)));
    t2_[k] = std::abs(static_cast<std::int32_t>(255 * std::sin(k * 0.5 * pi / 128)));
  }
  for (int k = 0; k < 256; ++k) t3_[k] = static_cast<std::int32_t>(64 * std::sin(3 * k * pi / 512));
  for (int k = 0; k < static_cast<int>(t4_.size()); ++k) t4_[k] = static_cast<std::int32_t>(64 * std::sin(k * pi / 512));
  // The polar maps are complete once slot 5 is set up, which comes first.
  const std::uint8_t* angleMap = polarPlasma.PolarAngleMap();
  const std::uint8_t* radiusMap = polarPlasma.PolarRadiusMap();
  pixelTerms_.assign(kScreenPixels, 0);
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::int32_t a = angleMap[i];
    const std::int32_t d = radiusMap[i];
    // The sum can be negative, and the mask wraps it modulo 256: a = 0 and d = 188 give T3 = -20,
    // so -208 becomes 48.
    const std::uint32_t first = static_cast<std::uint32_t>(t3_[d] + 2 * a - d) & 255;
    const std::uint32_t third = static_cast<std::uint32_t>(a - d) & 255;
    pixelTerms_[i] = first | third << 8 | static_cast<std::uint32_t>(a) << 16 | static_cast<std::uint32_t>(d) << 24;
  }
}

void PolarTablePlasmaEffect::Draw(FrameBuffer frame) {
  const std::int32_t* t1 = t1_.data();
  const std::int32_t* t2 = t2_.data();
  const std::int32_t* t4 = t4_.data();
  const std::int32_t scale = 8 * kMultiplier;
  const std::int32_t ca = slowPhase_;
  const std::int32_t cb = fastPhase_;
  const std::int32_t t1ca = t1[ca];
  const std::int32_t t1cb = t1[cb];
  // Every index is taken & 255, so the counters only rotate the 256-entry
  // stages; fold them in once per frame instead of once per pixel.
  for (int n = 0; n < 256; ++n) {
    const std::int32_t x1 = t2[(n + ca + cb) & 255];
    // The largest T2 value, 255, gives 255 * 24 >> 4 = 382, T4's last index.
    redOf_[n] = static_cast<std::uint8_t>(t2[(t4[(x1 * scale) >> 4] + t1cb) & 255]);
    green1Of_[n] = static_cast<std::uint8_t>(t1[t2[(n + ca) & 255]]);
    green2Of_[n] = static_cast<std::uint8_t>(t1[(n + ca) & 255]);
    green3Of_[n] = static_cast<std::uint8_t>(t1[(n + cb) & 255]);
    blueOf_[n] = static_cast<std::uint8_t>(t2[(t1ca - t4[(t2[(n + cb) & 255] * scale) >> 4]) & 255]);
  }
  const std::uint32_t* terms = pixelTerms_.data();
  const std::uint8_t* redOf = redOf_.data();
  const std::uint8_t* green1Of = green1Of_.data();
  const std::uint8_t* green2Of = green2Of_.data();
  const std::uint8_t* green3Of = green3Of_.data();
  const std::uint8_t* blueOf = blueOf_.data();
  Pixel* out = frame.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const std::uint32_t term = terms[i];
    const std::uint8_t a = static_cast<std::uint8_t>(term >> 16);
    const std::uint8_t d = static_cast<std::uint8_t>(term >> 24);
    const unsigned red = redOf[term & 255];
    // Three T1 values sum to at most 192, so green fits a byte; only the index red + d wraps, 200
    // + 100 reading entry 44.
    const unsigned green = green1Of[static_cast<std::uint8_t>(red + d)] + green2Of[red] +
                           green3Of[(term >> 8) & 255];
    const unsigned blue = blueOf[static_cast<std::uint8_t>(green + a)];
    out[i] = PackRgb565(red, green, blue);
  }
  // The mask keeps both phases in range for the unmasked T1 reads that open the next draw.
  fastPhase_ = (fastPhase_ + 4) & 255;
  slowPhase_ = (slowPhase_ + 2) & 255;
}

// The tables live for the whole run.
void PolarTablePlasmaEffect::Release() {}

}  // namespace sv
