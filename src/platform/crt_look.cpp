#include "platform/crt_look.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/enlarge.h"  // ExpandRgb565

namespace sv {

void FrameGlow::Glow(const Pixel* frame, std::uint32_t* out) {
  constexpr int kW = kScreenWidth;
  constexpr int kH = kScreenHeight;
  // Across gets sums of 1-2-1, up to 4x the excess.
  std::vector<std::uint16_t>& excess = excess_;
  std::vector<std::uint16_t>& across = across_;
  excess.resize(static_cast<std::size_t>(kW) * kH * 3);
  across.resize(static_cast<std::size_t>(kW) * kH * 3);
  for (int i = 0; i < kW * kH; ++i) {
    const std::uint32_t p = ExpandRgb565(frame[i]);
    out[i] = p;
    for (int c = 0; c < 3; ++c) {
      const unsigned value = (p >> (16 - 8 * c)) & 255u;
      excess[static_cast<std::size_t>(i) * 3 + c] = static_cast<std::uint16_t>(value > kGlowFrom ? value - kGlowFrom : 0);
    }
  }
  for (int y = 0; y < kH; ++y) {
    const std::uint16_t* row = excess.data() + static_cast<std::size_t>(y) * kW * 3;
    std::uint16_t* to = across.data() + static_cast<std::size_t>(y) * kW * 3;
    for (int x = 0; x < kW; ++x) {
      const int left = std::max(x - 1, 0);
      const int right = std::min(x + 1, kW - 1);
      for (int c = 0; c < 3; ++c) {
        to[x * 3 + c] = static_cast<std::uint16_t>(row[left * 3 + c] + 2 * row[x * 3 + c] + row[right * 3 + c]);
      }
    }
  }
  for (int y = 0; y < kH; ++y) {
    const std::uint16_t* up = across.data() + static_cast<std::size_t>(std::max(y - 1, 0)) * kW * 3;
    const std::uint16_t* mid = across.data() + static_cast<std::size_t>(y) * kW * 3;
    const std::uint16_t* down = across.data() + static_cast<std::size_t>(std::min(y + 1, kH - 1)) * kW * 3;
    std::uint32_t* to = out + static_cast<std::size_t>(y) * kW;
    for (int x = 0; x < kW; ++x) {
      std::uint32_t p = to[x];
      std::uint32_t glowed = 0;
      for (int c = 0; c < 3; ++c) {
        const int i = x * 3 + c;
        const unsigned glow = (up[i] + 2u * mid[i] + down[i]) / 16u * kGlowStrength / 256u;
        const unsigned value = std::min(255u, ((p >> (16 - 8 * c)) & 255u) + glow);
        glowed |= value << (16 - 8 * c);
      }
      to[x] = glowed;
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
