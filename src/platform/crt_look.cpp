#include "platform/crt_look.h"

#include <algorithm>
#include <cstddef>
#include <vector>


namespace sv {

void FrameGlow::Glow(const Pixel* frame, std::uint32_t* out) {
  // Worked on the pixels' bytes, every channel (and the unused top byte,
  // which stays 0) alike, in loops plain enough for the compiler to do many
  // at once. Halving the excess keeps the blur across within a byte.
  constexpr std::size_t kRow = static_cast<std::size_t>(kScreenWidth) * 4;
  constexpr std::size_t kBytes = kRow * kScreenHeight;
  for (int i = 0; i < kScreenPixels; ++i) {
    // As ExpandRgb565, in arithmetic rather than tables.
    const unsigned p = frame[i];
    const unsigned r = ((p >> 11) * 255u + 15u) / 31u;
    const unsigned g = (((p >> 5) & 63u) * 255u + 31u) / 63u;
    const unsigned b = ((p & 31u) * 255u + 15u) / 31u;
    out[i] = (r << 16) | (g << 8) | b;
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(out);
  excess_.resize(kBytes);
  across_.resize(kBytes);
  std::uint8_t* __restrict excess = excess_.data();
  std::uint8_t* __restrict across = across_.data();
  for (std::size_t i = 0; i < kBytes; ++i) {
    excess[i] = static_cast<std::uint8_t>(bytes[i] > kGlowFrom ? (bytes[i] - kGlowFrom) >> 1 : 0);
  }
  // 1-2-1 across, the edge pixels counting their own value for the
  // neighbour beyond.
  for (std::size_t row = 0; row < kBytes; row += kRow) {
    const std::uint8_t* e = excess + row;
    std::uint8_t* to = across + row;
    for (std::size_t i = 0; i < 4; ++i) to[i] = static_cast<std::uint8_t>(3 * e[i] + e[i + 4]);
    for (std::size_t i = 4; i < kRow - 4; ++i) to[i] = static_cast<std::uint8_t>(e[i - 4] + 2 * e[i] + e[i + 4]);
    for (std::size_t i = kRow - 4; i < kRow; ++i) to[i] = static_cast<std::uint8_t>(e[i - 4] + 3 * e[i]);
  }
  // 1-2-1 down, then added.
  auto* glowed = reinterpret_cast<std::uint8_t*>(out);
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* up = across + static_cast<std::size_t>(std::max(y - 1, 0)) * kRow;
    const std::uint8_t* mid = across + static_cast<std::size_t>(y) * kRow;
    const std::uint8_t* down = across + static_cast<std::size_t>(std::min(y + 1, kScreenHeight - 1)) * kRow;
    std::uint8_t* to = glowed + static_cast<std::size_t>(y) * kRow;
    for (std::size_t i = 0; i < kRow; ++i) {
      const unsigned sum = static_cast<unsigned>(up[i]) + 2u * mid[i] + down[i];
      const unsigned glow = ((sum >> 3) * kGlowStrength) >> 8;
      to[i] = static_cast<std::uint8_t>(std::min(255u, to[i] + glow));
    }
  }
}

void ShadeRow(const std::uint8_t* in, std::uint8_t* out, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>((in[i] * kScanlineShade + 128u) >> 8);
}

void ShadeScanlines(std::uint32_t* pixels, std::ptrdiff_t pitch, int width, int rows) {
  for (int y = 1; y < rows; y += 2) {
    auto* row = reinterpret_cast<std::uint8_t*>(pixels + y * pitch);
    ShadeRow(row, row, static_cast<std::size_t>(width) * 4);
  }
}

}  // namespace sv
