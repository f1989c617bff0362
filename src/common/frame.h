// The one picture every step draws into, and the pixel format it uses.
#pragma once

#include <cstdint>
#include <span>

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

// The music player's order (high byte) and row (low byte).
using SongPosition = std::uint16_t;

constexpr SongPosition MakeSongPosition(unsigned order, unsigned row) {
  return static_cast<SongPosition>(order * 256u + row);
}

}  // namespace sv
