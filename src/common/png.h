// PNG encoding in memory, for every program that writes PNG files: the
// capture tool's frames, the window's screenshots, the data builder's
// pictures (through assets/png_writer.h).
#pragma once

#include <cstdint>
#include <vector>

namespace sv {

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
