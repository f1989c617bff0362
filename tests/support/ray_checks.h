// Checks shared by the two ray-cast slots' tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine3d/ray_walk.h"

namespace sv::test {

inline constexpr Pixel kUntouched = 0xBEEF;

// A source whose archive does not exist: every picture fails, so the
// textures are all zero and a ray's channels are just its wash amount.
inline PictureSource MissingPictures() {
  PictureSource source;
  source.archive.path = "no-such-archive.qpk";
  source.console = nullptr;
  source.errors = nullptr;
  return source;
}

// What a ray at depth k shows on a black texture.
inline int WashOnBlack(long long k) {
  if (k >= 4048 || k <= -4048) return 255;
  const long long m = k < 0 ? -k : k;
  return m > 512 ? static_cast<int>((m - 512) >> 5) : 0;
}

// Every shown pixel of a ray-cast frame is the 2x2 box of the planes at
// offsets 0, -1, -320, -321, on both lines of its row pair; rows 0 and 1 are
// black wherever a ray was cast in that column.
inline void ExpectBlurredFromPlanes(const std::vector<Pixel>& frame, const RayPlanes& p,
                                    const std::vector<bool>& skipped, bool columnHasRays(int x)) {
  int bad = 0;
  for (int pair = 1; pair < 100 && bad < 5; ++pair) {
    for (int x = 0; x < 320; ++x) {
      const int i = pair * 640 + x;
      if (skipped[i]) continue;
      auto box = [&](const std::vector<std::uint8_t>& c) {
        return (c[i] + c[i - 1] + c[i - 320] + c[i - 321]) >> 2;
      };
      const Pixel want = PackRgb565(box(p.red), box(p.green), box(p.blue));
      if (frame[i] != want || frame[i + 320] != want) {
        ADD_FAILURE() << "pixel " << x << "," << 2 * pair << " is " << frame[i] << "/" << frame[i + 320]
                      << ", want " << want;
        ++bad;
      }
    }
  }
  for (int x = 0; x < 320; ++x) {
    if (!columnHasRays(x)) continue;
    EXPECT_EQ(frame[x], 0) << "row 0 column " << x;
    EXPECT_EQ(frame[320 + x], 0) << "row 1 column " << x;
  }
}

// Ray planes of an all-zero texture must match `expectedDepth` (the ray's
// depth for row pair and column, or nothing for a skipped ray) on both lines.
template <class Depth>
void ExpectPlanesShowWash(const RayPlanes& p, const std::vector<bool>& skipped, Depth expectedDepth) {
  int bad = 0;
  for (int pair = 0; pair < 100 && bad < 5; ++pair) {
    for (int x = 0; x < 320; ++x) {
      const int i = pair * 640 + x;
      if (skipped[i]) continue;
      const int want = WashOnBlack(expectedDepth(pair, x));
      for (int line : {i, i + 320}) {
        if (p.red[line] != want || p.green[line] != want || p.blue[line] != want) {
          ADD_FAILURE() << "plane at " << x << "," << line / 320 << " is " << int(p.red[line]) << ", want "
                        << want;
          ++bad;
        }
      }
    }
  }
}

}  // namespace sv::test
