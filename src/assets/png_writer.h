// PNG files of pictures, written whole or not at all: the data builder's.
// The encoder itself is common/png.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"
#include "common/png.h"

namespace sv {

// Writes 8-bit RGB samples (3 per pixel, rows top to bottom), whole or not
// at all (see OutputFile). False on failure.
bool WritePngRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);

}  // namespace sv
