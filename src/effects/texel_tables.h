// Set-up helpers for the effects that map 256 x 256 textures with a spotlight
// (slots 8 to 11): texture copies laid out so a frame's scroll is a pointer
// offset, and tables that turn channel sums into packed pixel parts.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/pictures.h"
#include "common/frame.h"

namespace sv {

// A 256 x 256 texture as rows x columns texels of four bytes (red, green,
// blue, unused), texel (r, c) the picture's texel (r & 255, c & 255), or
// (c & 255, r & 255) when transposed. Rows or columns past 255 repeat the
// picture, so an index that would wrap at 256 can run on instead. The
// picture must hold at least 256 x 256 texels.
std::vector<std::uint8_t> TiledTexels(const PlanePicture& picture, int rows, int columns, bool transposed);

// Packed-pixel parts for each value 0..kSums-1 a channel sum can take, red,
// green and blue parts ORed by Pack(). Channel(sum) gives the
// channel's final value, which is packed as ((v & 0xF8) << 8) |
// ((v & 0xFC) << 3) | (v >> 3) in the low 16 bits. The three parts lie at
// fixed distances in one block, so a draw addresses them from one register.
template <int kSums>
class PackTable {
 public:
  template <class Channel>
  void Fill(Channel channel) {
    parts_.resize(3 * kSums);
    for (int s = 0; s < kSums; ++s) {
      const std::int64_t v = channel(s);
      parts_[s] = static_cast<Pixel>((v & 0xF8) << 8);
      parts_[kSums + s] = static_cast<Pixel>((v & 0xFC) << 3);
      parts_[2 * kSums + s] = static_cast<Pixel>(v >> 3);
    }
  }
  const Pixel* Parts() const { return parts_.data(); }
  // One packed pixel from three sums below kSums.
  static Pixel Pack(const Pixel* parts, std::size_t red, std::size_t green, std::size_t blue) {
    return parts[red] | parts[kSums + green] | parts[2 * kSums + blue];
  }

 private:
  std::vector<Pixel> parts_;
};

}  // namespace sv
