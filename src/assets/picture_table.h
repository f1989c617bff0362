// The driver's own pictures: title cards, greeting logos and overlays, in
// the order they are loaded.
#pragma once

#include <array>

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

}  // namespace sv
