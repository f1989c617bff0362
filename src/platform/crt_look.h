// The CRT look, laid over the enlarged picture only (never into the
// 320x200 frame): a gentle glow around bright pixels, worked out on the
// frame's 320x200 pixels in 8 bits a channel, and scanlines, every second
// row of the enlarged picture darker (counted from its top row, which is
// left bright).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/frame.h"

namespace sv {

// What every second row keeps of its brightness, in 256ths.
inline constexpr unsigned kScanlineShade = 184;
// A channel brighter than this glows, by its excess over it (halved)...
inline constexpr unsigned kGlowFrom = 144;
// ...blurred over the pixel's neighbours (1-2-1 across, then down, /8:
// the excess back at full weight) and added at this strength, in 256ths.
inline constexpr unsigned kGlowStrength = 160;

// The frame expanded to XRGB8888 (as ExpandRgb565) with the glow added:
// 320x200 pixels into `out`. It keeps its scratch between frames.
class FrameGlow {
 public:
  void Glow(const Pixel* frame, std::uint32_t* out);

 private:
  std::vector<std::uint8_t> excess_;  // half of each channel's excess over kGlowFrom
  std::vector<std::uint8_t> across_;  // that blurred across
};

// Darkens every second row of a picture (rows 1, 3, 5, ... of `rows`
// rows of `width` XRGB8888 pixels, `pitch` apart).
void ShadeScanlines(std::uint32_t* pixels, std::ptrdiff_t pitch, int width, int rows);

// One row's pixels times kScanlineShade / 256, rounded: `bytes` bytes.
void ShadeRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes);

}  // namespace sv
