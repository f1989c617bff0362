/*
 * Lays a picture's three colour planes out as interleaved, repeating texels.
 */
#include "effects/texel_tables.h"

namespace sv {

std::vector<std::uint8_t> TiledTexels(const PlanePicture& picture, int rows, int columns, bool transposed) {
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(rows) * columns * 4, 0);
  std::uint8_t* out = texels.data();
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c, out += 4) {
      // Row 1, column 2 reads picture texel 258, or 513 when transposed.
      const int j = transposed ? (c & 255) * 256 + (r & 255) : (r & 255) * 256 + (c & 255);
      out[0] = picture.red[j];
      out[1] = picture.green[j];
      out[2] = picture.blue[j];
    }
  }
  return texels;
}

}  // namespace sv
