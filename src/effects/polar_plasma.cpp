#include "effects/polar_plasma.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace sv {

void PolarPlasmaEffect::Setup(const SetupEnv& env) {
  (void)env;
  constexpr double pi = std::numbers::pi;
  angle_.assign(kScreenPixels, 0);
  radius_.assign(kScreenPixels, 0);
  height_.assign(kScreenWidth + kScreenPixels, 0);
  cone_.assign(256 * 256, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      // The angle is rounded to float before scaling; the scaled value is
      // truncated toward zero and negative turns keep their low eight bits.
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
      const double turn = static_cast<double>(theta) * 128.0 * (1.0 / pi) + 64.0;
      angle_[i] = static_cast<std::uint8_t>(static_cast<int>(turn) & 255);
      radius_[i] = static_cast<std::uint8_t>(static_cast<int>(std::sqrt(static_cast<double>(x * x + y * y))));
    }
  }
  for (int k = 0; k < 320; ++k) {
    k1_[k] = std::abs(static_cast<std::int32_t>(127 * std::sin(2 * k * pi / 128)));
    k2_[k] = std::abs(static_cast<std::int32_t>(255 * std::sin(k * pi / 128)));
  }
  for (int k = 0; k < 256; ++k) k3_[k] = static_cast<std::int32_t>(64 * std::sin(k * pi / 512));
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      const double light = 128 - std::sqrt(static_cast<double>((u - 128) * (u - 128) + (v - 128) * (v - 128)));
      cone_[v * 256 + u] = static_cast<std::uint8_t>(std::max(0, static_cast<int>(light)));
    }
  }
  pixelTerms_.assign(kScreenPixels, 0);
  for (int n = 0; n < kScreenPixels; ++n) {
    const std::int32_t a = angle_[n];
    const std::int32_t d = radius_[n];
    const std::int32_t e0 = k3_[(d - a) & 255];
    const std::uint32_t f0 = static_cast<std::uint32_t>(2 * a + e0 - d) & 255;
    const std::uint32_t ea = static_cast<std::uint32_t>(a + e0) & 255;
    pixelTerms_[n] = f0 | static_cast<std::uint32_t>(d) << 8 | static_cast<std::uint32_t>(a) << 16 | ea << 24;
  }
  for (int k = -287; k <= 287; ++k) {
    const int reach = std::max(0, 127 - std::abs(k));
    bump_[k + 287] = static_cast<std::uint8_t>(reach);
    bumpRows_[k + 287] = static_cast<std::uint16_t>(reach * 256);
  }
  for (int sum = 0; sum < 384; ++sum) {
    const unsigned level = static_cast<unsigned>(std::min(255, sum));
    redBits_[sum] = PackRgb565(level, 0, 0);
    greenBits_[sum] = PackRgb565(0, level, 0);
    blueBits_[sum] = PackRgb565(0, 0, level);
  }
}

void PolarPlasmaEffect::Draw(FrameBuffer frame) {
  const std::int32_t* k1 = k1_.data();
  const std::int32_t* k2 = k2_.data();
  const std::int32_t* k3 = k3_.data();
  const std::int32_t c1 = c1_;
  const std::int32_t c2 = c2_;
  // e = ((c2 + a) & 255) + K3[(d - a) & 255] only ever enters indices taken
  // & 255, so each lookup chain reduces to a byte-indexed stage with the
  // counters folded in once per frame.
  for (int n = 0; n < 256; ++n) {
    redOf_[n] = static_cast<std::uint8_t>(k2[(c2 + k3[k2[(n + c1 + c2) & 255]]) & 255]);
    greenOf_[n] = static_cast<std::uint8_t>(k3[k2[(n + c1) & 255]] + 128);
    blueOf_[n] = static_cast<std::uint8_t>(k2[(c1 - k3[k2[(n + c2) & 255]]) & 255]);
    heightOf_[n] = static_cast<std::uint8_t>(k1[(n + c1 + c2) & 255]);
    lightOf_[n] = static_cast<std::uint8_t>(k1[(n + c2) & 255]);
  }
  const std::uint32_t* terms = pixelTerms_.data();
  const std::uint8_t* red_of = redOf_.data();
  const std::uint8_t* green_of = greenOf_.data();
  const std::uint8_t* blue_of = blueOf_.data();
  const std::uint8_t* height_of = heightOf_.data();
  const std::uint8_t* light_of = lightOf_.data();
  const std::uint8_t* cone = cone_.data();
  const std::uint16_t* red_bits = redBits_.data();
  const std::uint16_t* green_bits = greenBits_.data();
  const std::uint16_t* blue_bits = blueBits_.data();
  // Heights are K1 values, 0..127, so the neighbours' & 127 changes nothing.
  // The row above the top row is the zero row in front of the heights; left
  // of the very first pixel is flat too (height 0).
  std::uint8_t* s = height_.data() + kScreenWidth;
  Pixel* out = frame.data();
  std::int32_t left = 0;
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    // u's offset l - left - x at index l - left - column + 447; v's at
    // l - up - y + 287.
    const std::uint8_t* bump_u = bump_.data() + 287 + 160;
    const std::uint16_t* bump_v = bumpRows_.data() + 287 - y;
    for (int column = 0; column < kScreenWidth; ++column, ++i) {
      const std::uint32_t term = terms[i];
      const std::uint8_t d = static_cast<std::uint8_t>(term >> 8);
      const std::uint8_t a = static_cast<std::uint8_t>(term >> 16);
      const std::uint8_t ea = static_cast<std::uint8_t>(term >> 24);
      const std::int32_t f = red_of[term & 255];
      const std::int32_t g = green_of[static_cast<std::uint8_t>(d + f)];
      const std::int32_t h = blue_of[static_cast<std::uint8_t>(a + g)];
      const std::uint8_t n = static_cast<std::uint8_t>(ea + h);
      const std::int32_t height = height_of[n];
      const std::int32_t l = light_of[n];
      s[i] = static_cast<std::uint8_t>(height);
      const std::int32_t t = cone[bump_v[l - s[i - kScreenWidth]] + bump_u[l - left - column]];
      out[i] = static_cast<Pixel>(red_bits[f + t] | green_bits[g + t] | blue_bits[h + t]);
      left = height;
    }
  }
  c1_ = (c1_ + 1) & 255;
  c2_ = (c2_ + 2) & 255;
}

void PolarPlasmaEffect::Release() {
  angle_ = {};
  radius_ = {};
  height_ = {};
  cone_ = {};
}

}  // namespace sv
