// The one picture every step draws into, and the pixel format it uses.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sv {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

using Pixel = std::uint16_t;

// 320x200 RGB565 pixels, rows of 640 bytes, pixel (x, y) at y * 320 + x.
using FrameBuffer = std::span<Pixel, kScreenPixels>;

// RGB565 from 8-bit channels; the low bits are simply dropped.
constexpr Pixel PackRgb565(unsigned red, unsigned green, unsigned blue) {
  return static_cast<Pixel>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) | ((blue & 0xFFu) >> 3));
}

// An RGB565 pixel widened to 8 bits per channel by repeating the top bits,
// so that white stays 255: the colours a viewer of the frame sees.
struct Rgb8 {
  std::uint8_t r, g, b;
};
constexpr Rgb8 WidenRgb565(Pixel p) {
  const unsigned r = (p >> 11) & 31u, g = (p >> 5) & 63u, b = p & 31u;
  return {static_cast<std::uint8_t>((r << 3) | (r >> 2)), static_cast<std::uint8_t>((g << 2) | (g >> 4)),
          static_cast<std::uint8_t>((b << 3) | (b >> 2))};
}

// RGB565 pixels widened to 8 bits per channel (WidenRgb565), 3 bytes each.
inline std::vector<std::uint8_t> Rgb565ToRgb(const Pixel* pixels, std::size_t count) {
  std::vector<std::uint8_t> out(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    const Rgb8 c = WidenRgb565(pixels[i]);
    out[i * 3] = c.r;
    out[i * 3 + 1] = c.g;
    out[i * 3 + 2] = c.b;
  }
  return out;
}

// The music player's order (high byte) and row (low byte).
using SongPosition = std::uint16_t;

constexpr SongPosition MakeSongPosition(unsigned order, unsigned row) {
  return static_cast<SongPosition>(order * 256u + row);
}

}  // namespace sv
