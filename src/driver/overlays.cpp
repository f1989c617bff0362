#include "driver/overlays.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace sv {
namespace {

// Copies picture rows to (left, top), dropping whatever falls outside the
// frame; with `keyed`, pixels of value 0 are skipped.
void Blit(FrameBuffer frame, const HicolorPicture& picture, int left, int top, bool keyed) {
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0) return;
  const std::size_t available = picture.pixels.size();
  for (int r = 0; r < h; ++r) {
    const int y = top + r;
    if (y < 0 || y >= kScreenHeight) continue;
    const std::size_t rowStart = static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
    if (rowStart >= available) return;
    const int c0 = std::max(0, -left);
    const int c1 = std::min({w, kScreenWidth - left, static_cast<int>(std::min<std::size_t>(available - rowStart, w))});
    if (c0 >= c1) continue;
    Pixel* out = frame.data() + static_cast<std::size_t>(y) * kScreenWidth + left;
    const Pixel* in = picture.pixels.data() + rowStart;
    if (!keyed) {
      std::memcpy(out + c0, in + c0, static_cast<std::size_t>(c1 - c0) * sizeof(Pixel));
      continue;
    }
    // A key pixel writes back what the frame already holds, so the row goes
    // through as one select the compiler can vectorise.
    for (int c = c0; c < c1; ++c) {
      const Pixel p = in[c];
      out[c] = p != 0 ? p : out[c];
    }
  }
}

}  // namespace

void ShowFullScreenPicture(FrameBuffer frame, const HicolorPicture& picture) {
  const std::size_t count = std::min<std::size_t>(picture.pixels.size(), frame.size());
  std::copy_n(picture.pixels.begin(), count, frame.begin());
}

void PlacePicture(FrameBuffer frame, const HicolorPicture& picture, const Placement& placement) {
  const int left = placement.right ? kScreenWidth - picture.width : 0;
  const int top = placement.bottom ? kScreenHeight - picture.height : placement.top;
  Blit(frame, picture, left, top, false);
}

void PlaceKeyedOverlay(FrameBuffer frame, const PictureTable& pictures, int k) {
  if (k < 0 || k >= kOverlayCount) return;
  const HicolorPicture& picture = pictures[static_cast<std::size_t>(kOverlay1 + k)];
  std::int32_t x = kOverlayPositions[static_cast<std::size_t>(k)].x;
  std::int32_t y = kOverlayPositions[static_cast<std::size_t>(k)].y;
  // Pulled in one further than the edge: the last column and row stay free.
  if (x + picture.width > 319) x = 319 - picture.width;
  if (y + picture.height > 199) y = 199 - picture.height;
  Blit(frame, picture, x, y, true);
}

}  // namespace sv
