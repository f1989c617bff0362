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

}  // namespace sv
