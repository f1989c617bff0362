#include "effects/picture_plasma.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace sv {

void PicturePlasmaEffect::Setup(const SetupEnv& env) {
  constexpr double pi = std::numbers::pi;
  for (int k = 0; k < 320; ++k) wave_[k] = static_cast<std::int32_t>(255 * std::sin(k * pi / 128));
  picture_ = LoadPlanePicture(env.pictures, "silver.jpg");
  // The draw reads 64000 pixels row by row; a missing or smaller picture
  // shows the plasma over black.
  EnsurePlanePixels(picture_, kScreenWidth, kScreenHeight);
}

Pixel PicturePlasmaEffect::Shade(int red, int green, int blue, int a1, int a2, int a3) {
  std::int32_t r = (4 * red + a1) >> 2;
  std::int32_t g = (4 * green + a2) >> 2;
  std::int32_t b = (4 * blue + a3) >> 2;
  if (r > 255) r = 255;
  if (g > 255) g = 255;
  if (b > 255) b = 255;
  return static_cast<Pixel>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

void PicturePlasmaEffect::Draw(FrameBuffer frame) {
  const std::int32_t* w = wave_.data();
  const std::uint8_t* rp = picture_.red.data();
  const std::uint8_t* gp = picture_.green.data();
  const std::uint8_t* bp = picture_.blue.data();
  const std::int32_t c1 = c1_;
  const std::int32_t c2 = c2_;
  int i = 0;
  for (int r = 0; r < kScreenHeight; ++r) {
    for (int c = 0; c < kScreenWidth; ++c, ++i) {
      const std::int32_t k = (c1 + 3 * c) & 255;
      const std::int32_t m = (c2 - c) & 255;
      const std::int32_t p = w[k + 64];
      const std::int32_t q = w[m];
      const std::int32_t e = w[(r + q) & 255];
      const std::int32_t big_e = w[(8 * c1 + w[(q + c) & 255] + w[(std::abs(e) + p + c) & 255]) & 255];
      const std::int32_t q2 = q + (w[(p - r) & 255] >> 2);
      const std::int32_t wv = w[(((big_e >> 4) + q2 + k) & 255) + 64];
      const std::int32_t f = 128 - (wv >> 2);
      const std::int32_t a1 = std::abs(w[(p + f - m) & 255]);
      const std::int32_t a2 = w[f];
      const std::int32_t a3 = std::abs(w[(r + c + k) & 255]);
      frame[i] = Shade(rp[i], gp[i], bp[i], a1, a2, a3);
    }
  }
  c1_ = (c1_ + 2) & 255;
  c2_ = (c2_ - 3) & 255;
}

void PicturePlasmaEffect::Release() { picture_ = {}; }

}  // namespace sv
