// The driver's own pictures: title cards, greeting logos and overlays, in
// the order they are loaded, and where each is shown. The driver places
// them by these, and the archive check (requirements.cpp) derives the
// largest size each may have from the same places.
#pragma once

#include <array>
#include <cstdint>

#include "assets/pictures.h"

namespace sv {

inline constexpr int kPictureCount = 35;

inline constexpr std::array<const char*, kPictureCount> kPictureMembers = {
    "plimsic.jpg", "we.jpg",      "call.jpg",    "it.jpg",      "vmach.jpg",   "streep.jpg",  "greet01.jpg",
    "greet02.jpg", "greet03.jpg", "greet04.jpg", "greet05.jpg", "greet06.jpg", "greet07.jpg", "greet08.jpg",
    "greet09.jpg", "greet10.jpg", "greet11.jpg", "greet12.jpg", "greet13.jpg", "greet14.jpg", "greet15.jpg",
    "greet16.jpg", "qrb-fog.jpg", "brandt!.jpg", "1.jpg",       "2.jpg",       "3.jpg",       "4.jpg",
    "5.jpg",       "6.jpg",       "7.jpg",       "8.jpg",       "9.jpg",       "10.jpg",      "11.jpg",
};

// Entries by name, for the places that show them.
enum PictureIndex : int {
  kPlimsic = 0,
  kWe = 1,
  kCall = 2,
  kIt = 3,
  kVmach = 4,
  kStreep = 5,
  kGreet01 = 6,   // .. kGreet01 + 9 is greet10
  kGreet11 = 16,
  kGreet12 = 17,  // .. kGreet12 + 4 is greet16
  kQrbFog = 22,
  kBrandt = 23,
  kOverlay1 = 24,  // .. kOverlay1 + 10 is 11.jpg
};

using PictureTable = std::array<HicolorPicture, kPictureCount>;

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
// The stack of greetings over the corridor: band n (greet01 + n) starts at
// row 20 n.
inline constexpr int kGreetingBands = 10;
constexpr Placement GreetingBand(int band) { return {true, 20 * band, false}; }
// greet11 stays in the corner over the corridor.
inline constexpr Placement kGreet11Place = kTopLeft;
// greet12 .. greet16 over the circling window, one after another.
inline constexpr std::array<Placement, 5> kWindowGreetingPlaces = {kTopLeft, kBottomRight, kLeftFromRow100,
                                                                   kRightFromRow110, kRightFromRow50};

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

}  // namespace sv
