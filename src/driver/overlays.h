// The driver's own pictures laid into the frame: full-screen cards,
// greeting logos at fixed places and the numbered overlays with black as
// the see-through colour. Nothing is ever written outside the frame and no
// picture is read past its pixels.
#pragma once

#include <array>

#include "assets/picture_table.h"
#include "common/frame.h"

namespace sv {

// Where a greeting logo goes: against the left or right edge, from a fixed
// row or flush with the bottom.
struct Placement {
  bool right = false;   // columns 320 - w .. 319 instead of 0 .. w - 1
  int top = 0;          // first row, unless `bottom`
  bool bottom = false;  // rows 200 - h .. 199
};

inline constexpr Placement kTopLeft{false, 0, false};
inline constexpr Placement kBottomRight{true, 0, true};
inline constexpr Placement kLeftFromRow100{false, 100, false};
inline constexpr Placement kRightFromRow110{true, 110, false};
inline constexpr Placement kRightFromRow50{true, 50, false};
// The stack of greetings over slot 14: band n starts at row 20 n.
constexpr Placement GreetingBand(int band) { return {true, 20 * band, false}; }

struct OverlayPosition {
  std::int32_t x;
  std::int32_t y;
};

inline constexpr int kOverlayCount = 11;

// Where "1.jpg" .. "11.jpg" go before the clamp against the frame's edges.
inline constexpr std::array<OverlayPosition, kOverlayCount> kOverlayPositions = {{
    {10, 10}, {10, 30}, {10, 50}, {10, 70}, {10, 90}, {10, 110},
    {200, 10}, {200, 30}, {200, 50}, {200, 70}, {200, 90},
}};

// Copies the picture's first 64000 pixels over the frame, black included.
// A shorter (or empty) picture copies only the pixels it has.
void ShowFullScreenPicture(FrameBuffer frame, const HicolorPicture& picture);

// Copies the picture opaquely at its placement.
void PlacePicture(FrameBuffer frame, const HicolorPicture& picture, const Placement& placement);

// Numbered overlay k (0..10) at its position, pulled in so that it ends
// before column 319 and row 199; pixels of value 0 leave the frame as it is.
void PlaceKeyedOverlay(FrameBuffer frame, const PictureTable& pictures, int k);

}  // namespace sv
