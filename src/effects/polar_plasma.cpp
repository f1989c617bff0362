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
  height_.assign(kScreenPixels, 0);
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
}

void PolarPlasmaEffect::Draw(FrameBuffer frame) {
  const std::uint8_t* a_map = angle_.data();
  const std::uint8_t* d_map = radius_.data();
  std::uint8_t* s = height_.data();
  const std::int32_t* k1 = k1_.data();
  const std::int32_t* k2 = k2_.data();
  const std::int32_t* k3 = k3_.data();
  const std::uint8_t* cone = cone_.data();
  const std::int32_t c1 = c1_;
  const std::int32_t c2 = c2_;
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const std::int32_t a = a_map[i];
      const std::int32_t d = d_map[i];
      const std::int32_t e = ((c2 + a) & 255) + k3[(d - a) & 255];
      const std::int32_t f = k2[(c2 + k3[k2[(c1 + e + a - d) & 255]]) & 255];
      const std::int32_t g = k3[k2[(d + c1 + f) & 255]] + 128;
      const std::int32_t h = k2[(c1 - k3[k2[(a + g + c2) & 255]]) & 255];
      s[i] = static_cast<std::uint8_t>(k1[(c1 + e + h) & 255]);
      const std::int32_t l = k1[(e + h) & 255];
      // The neighbours above the top row and left of the very first pixel
      // are off the height field; they count as flat (height 0).
      const std::int32_t left = i >= 1 ? (s[i - 1] & 127) : 0;
      const std::int32_t up = i >= 320 ? (s[i - 320] & 127) : 0;
      const std::int32_t u = std::max(0, 127 - std::abs(l - left - x));
      const std::int32_t v = std::max(0, 127 - std::abs(l - up - y));
      const std::int32_t t = cone[v * 256 + u];
      const std::int32_t red = std::min(255, f + t);
      const std::int32_t green = std::min(255, g + t);
      const std::int32_t blue = std::min(255, h + t);
      frame[i] = PackRgb565(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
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
