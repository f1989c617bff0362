// PNG files of frames and pictures, for the capture tool and the docs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

namespace sv {

// Writes 8-bit RGB samples (3 per pixel, rows top to bottom), whole or not
// at all (see OutputFile). False on failure.
bool WritePngRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);

// How hard libpng works: its defaults give the smallest files; level 6 with
// no row filter is much quicker for the show's frames and still smaller.
struct PngSettings {
  int level = -1;  // zlib level 0-9; below 0, libpng's default
  bool filterRows = true;
};

// The PNG of 8-bit RGB samples (width * height * 3) in `bytes`; false when
// libpng fails.
bool EncodePng(const std::uint8_t* rgb, int width, int height, const PngSettings& settings,
               std::vector<std::uint8_t>& bytes);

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

}  // namespace sv
