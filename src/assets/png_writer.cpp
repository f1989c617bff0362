#include "assets/png_writer.h"

#include <cstdio>
#include "common/files.h"

namespace sv {

bool WritePngRgb(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  // A longer buffer passes; samples beyond width * height * 3 are not encoded.
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<std::size_t>(width) * height * 3) return false;
  std::vector<std::uint8_t> bytes;
  if (!EncodePng(rgb.data(), width, height, PngSettings{}, bytes)) return false;
  // Whole or not at all: a picture from an earlier run stays otherwise.
  return WriteWholeFile(path, bytes.data(), bytes.size(), nullptr);
}

}  // namespace sv
