/*
 * Blends a canvas of pixels with straight alpha over the window's pixels on the CPU, within the
 * part that canvas, area and window share.
 */
#include "platform/present_overlay.h"

#include <algorithm>

namespace sv {

void ComposeOverlay(const PixelRows& canvas, const WindowArea& area, const PixelRows& window) {
  const int x0 = std::max(0, area.x);
  const int y0 = std::max(0, area.y);
  const int x1 = std::min({window.width, area.x + area.width, area.x + canvas.width});
  const int y1 = std::min({window.height, area.y + area.height, area.y + canvas.height});
  for (int y = y0; y < y1; ++y) {
    // Shifted back by area.x so that one window x indexes both rows; x equal to area.x reads
    // canvas column 0.
    const std::uint32_t* from = canvas.pixels + static_cast<std::ptrdiff_t>(y - area.y) * canvas.pitch - area.x;
    std::uint32_t* to = window.pixels + static_cast<std::ptrdiff_t>(y) * window.pitch;
    for (int x = x0; x < x1; ++x) {
      const std::uint32_t p = from[x];
      const std::uint32_t a = p >> 24;
      if (a == 0) continue;
      if (a == 255) {
        to[x] = p & 0xFFFFFFu;
        continue;
      }
      const std::uint32_t q = to[x];
      std::uint32_t mixed = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t over = (p >> shift) & 255u;
        const std::uint32_t under = (q >> shift) & 255u;
        // Adding 127 rounds to nearest: black at alpha 180 over 200 gives (200 * 75 + 127) / 255 =
        // 59, not 58.
        mixed |= ((over * a + under * (255u - a) + 127u) / 255u) << shift;
      }
      to[x] = mixed;
    }
  }
}

}  // namespace sv
