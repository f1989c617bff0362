// PNG files of frames and pictures, for the capture tool and the docs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

namespace sv {

// Writes 8-bit RGB samples (3 per pixel, rows top to bottom). False on failure.
bool WritePngRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height);

// RGB565 pixels widened to 8 bits per channel by repeating the top bits, so
// that white stays 255.
std::vector<std::uint8_t> Rgb565ToRgb(const Pixel* pixels, std::size_t count);

}  // namespace sv
