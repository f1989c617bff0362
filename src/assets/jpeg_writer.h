// JPEG encoding, for the data builder and for test fixtures.
#pragma once

#include <cstdint>
#include <vector>

namespace sv {

// Encodes width x height pixels of interleaved 8-bit samples (3 per pixel
// for RGB, 1 for greyscale, 4 for CMYK, which only tests use) at the given quality, 4:4:4 so that thin
// coloured lines keep their colour. `chromaQuality` (when > 0) sets the
// colour channels' quality apart from the brightness's; `progressive`
// stores the same coefficients in smaller scans (the decoded pixels are the
// same as the baseline's). Huffman tables are always made for the picture.
std::vector<std::uint8_t> EncodeJpeg(const std::vector<std::uint8_t>& samples, int width, int height, int components,
                                     int quality, int chromaQuality = 0, bool progressive = false);

}  // namespace sv
