#include "engine3d/glow_canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/random.h"

namespace sv {
namespace {

using Point = std::pair<int, int>;

int At(int x, int y) { return y * 320 + x; }

// Every touched pixel of a fresh canvas, in the order the walk reached it:
// the line is drawn with green as a marker and red rising by 20 per pixel,
// so pixel k of the walk holds red 10k after the blend over black.
std::vector<Point> WalkOrder(const GlowCanvas& canvas, int pixels) {
  std::vector<Point> order(pixels, Point{-1, -1});
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (canvas.green[At(x, y)] == 0) continue;
      const int k = canvas.red[At(x, y)] / 10;
      if (k < pixels && canvas.red[At(x, y)] == 10 * k && order[k] == Point{-1, -1}) {
        order[k] = {x, y};
      } else {
        order.push_back({x, y});  // an unexpected pixel shows up as extra
      }
    }
  }
  return order;
}

TEST(GradientLine, TouchesThePixelsOfTheWalkInOrder) {
  struct Case {
    Point from, to;
    std::vector<Point> pixels;
  };
  const std::vector<Case> cases = {
      {{0, 0}, {1, 1}, {{0, 0}, {1, 1}}},
      {{0, 0},
       {10, 5},
       {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}, {8, 4}, {9, 5}, {10, 5}}},
      {{5, 0}, {0, 3}, {{5, 0}, {4, 1}, {3, 1}, {2, 2}, {1, 3}, {0, 3}}},
      {{50, 60}, {50, 60}, {{50, 60}}},                                     // single point
      {{10, 20}, {14, 20}, {{10, 20}, {11, 20}, {12, 20}, {13, 20}, {14, 20}}},  // horizontal
      {{14, 20}, {10, 20}, {{14, 20}, {13, 20}, {12, 20}, {11, 20}, {10, 20}}},  // horizontal, backwards
      {{3, 3}, {0, 0}, {{3, 3}, {2, 2}, {1, 1}, {0, 0}}},                   // 45 degrees
      {{7, 2}, {7, 5}, {{7, 2}, {7, 3}, {7, 4}, {7, 5}}},                   // vertical
      {{7, 5}, {7, 2}, {{7, 5}, {7, 4}, {7, 3}, {7, 2}}},                   // vertical, upwards
      {{0, 0}, {2, 5}, {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},   // y-major
      {{319, 199}, {318, 199}, {{319, 199}, {318, 199}}},                   // bottom-right corner
  };
  for (const Case& c : cases) {
    GlowCanvas canvas;
    canvas.Create();
    const int extent = static_cast<int>(c.pixels.size()) - 1;
    DrawGradientLine(canvas, c.from.first, c.from.second, c.to.first, c.to.second, {0, 200, 0},
                     {static_cast<std::uint8_t>(20 * extent), 200, 0});
    EXPECT_EQ(WalkOrder(canvas, static_cast<int>(c.pixels.size())), c.pixels)
        << "(" << c.from.first << "," << c.from.second << ")-(" << c.to.first << "," << c.to.second << ")";
  }
}

TEST(GradientLine, SinglePointTakesTheStartColourInEachPlane) {
  GlowCanvas canvas;
  canvas.Create();
  DrawGradientLine(canvas, 100, 50, 100, 50, {200, 101, 7}, {0, 0, 0});
  EXPECT_EQ(canvas.red[At(100, 50)], 100);
  EXPECT_EQ(canvas.green[At(100, 50)], 50);
  EXPECT_EQ(canvas.blue[At(100, 50)], 3);
}

bool AllBlack(const GlowCanvas& canvas) {
  for (int i = 0; i < 64000; ++i) {
    if (canvas.red[i] | canvas.green[i] | canvas.blue[i]) return false;
  }
  return true;
}

TEST(GradientLine, LinesOutsideTheWindowDrawNothing) {
  struct Case {
    int x0, y0, x1, y1;
  };
  for (const Case& c : {
           Case{-50, 10, -1, 100},          // left
           Case{320, 5, 400, -30},          // right
           Case{10, -5, 300, -1},           // above
           Case{0, 200, 319, 250},          // below
           Case{-10, 5, 5, -10},            // past the top-left corner
           Case{330, 190, 310, 210},        // past the bottom-right corner
           Case{INT_MIN, -1, INT_MAX, -1},  // the whole int range, one row above
           Case{-1, INT_MIN, -1, INT_MAX},
       }) {
    GlowCanvas canvas;
    canvas.Create();
    DrawGradientLine(canvas, c.x0, c.y0, c.x1, c.y1, {255, 255, 255}, {255, 255, 255});
    EXPECT_TRUE(AllBlack(canvas)) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

TEST(GradientLine, ClippedLineEndsOnTheEdgeWithTheEndColour) {
  struct Case {
    int x0, y0, x1, y1;
    Point edge;      // where the visible piece ends
    int extent;      // its major extent, chosen so the colour steps are exact
    Point farPixel;  // a pixel just past the piece's start, never touched
  };
  for (const Case& c : {
           Case{100, 100, 1000, 100, {319, 100}, 219, {99, 100}},
           Case{100, 100, -1000, 100, {0, 100}, 100, {101, 100}},
           Case{50, 150, 50, 5000, {50, 199}, 49, {50, 149}},
           Case{50, 150, 50, -5000, {50, 0}, 150, {50, 151}},
           Case{10, 10, 1010, 1010, {199, 199}, 189, {9, 9}},  // clipped on both axes
       }) {
    GlowCanvas canvas;
    canvas.Create();
    DrawGradientLine(canvas, c.x0, c.y0, c.x1, c.y1, {0, 255, 0},
                     {static_cast<std::uint8_t>(c.extent), 255, 0});
    EXPECT_EQ(canvas.red[At(c.edge.first, c.edge.second)], c.extent / 2) << c.x1 << "," << c.y1;
    EXPECT_EQ(canvas.green[At(c.edge.first, c.edge.second)], 127);
    EXPECT_EQ(canvas.green[At(c.x0, c.y0)], 127);
    EXPECT_EQ(canvas.green[At(c.farPixel.first, c.farPixel.second)], 0);
  }
}

TEST(GradientLine, ClipsBothEndsWithTheWholeGradientOnTheVisiblePiece) {
  // From far left to far right along row 40: the piece from 0 to 319 runs
  // the full gradient, starting with the start colour at x = 0.
  GlowCanvas canvas;
  canvas.Create();
  DrawGradientLine(canvas, -5000, 40, 5000, 40, {0, 0, 0}, {0, 0, 0});
  DrawGradientLine(canvas, 5000, 41, -5000, 41, {200, 0, 0}, {2, 0, 0});
  EXPECT_EQ(canvas.red[At(0, 41)], 1);
  EXPECT_EQ(canvas.red[At(319, 41)], 100);
}

TEST(GradientLine, ClipsInSinglePrecision) {
  // Float rounding puts the clipped start on one side of the exact crossing
  // or the other; wider arithmetic picks the neighbouring row.
  struct Case {
    int x0, y0, x1, y1;
    int row;  // where the line crosses column 0
  };
  for (const Case& c : {
           Case{-102, -94, 51, 83, 24},  // exactly 24; double arithmetic gives 23
           Case{-197, 52, 197, 0, 25},   // exactly 26, as double arithmetic gives
       }) {
    GlowCanvas canvas;
    canvas.Create();
    DrawGradientLine(canvas, c.x0, c.y0, c.x1, c.y1, {255, 255, 255}, {255, 255, 255});
    for (int y = 0; y < 200; ++y) {
      EXPECT_EQ(canvas.red[At(0, y)] != 0, y == c.row) << c.x0 << "," << c.y0 << " row " << y;
    }
  }
}

TEST(GradientLine, BlendAddsInFloatBeforeHalving) {
  // Red steps by 5/3 and reaches 6.9999995 at the end; 3 + that rounds to
  // 10 in float, so the blend gives 5 where an exact sum would give 4.
  GlowCanvas canvas;
  canvas.Create();
  canvas.red[At(3, 10)] = 3;
  DrawGradientLine(canvas, 0, 10, 3, 10, {2, 0, 0}, {7, 0, 0});
  EXPECT_EQ(canvas.red[At(3, 10)], 5);
}

TEST(GradientLine, RepeatedBlendSettlesOneBelowTheColour) {
  for (int c : {1, 2, 3, 100, 255}) {
    GlowCanvas canvas;
    canvas.Create();
    const auto colour = static_cast<std::uint8_t>(c);
    int previous = 0;
    for (int pass = 0; pass < 20; ++pass) {
      DrawGradientLine(canvas, 30, 30, 30, 30, {colour, 0, 0}, {colour, 0, 0});
      const int value = canvas.red[At(30, 30)];
      if (pass == 0) {
        EXPECT_EQ(value, c / 2);
      }
      EXPECT_GE(value, previous);
      EXPECT_LT(value, c);
      previous = value;
    }
    EXPECT_EQ(previous, c - 1) << "colour " << c;
  }
}

// Lines with endpoints from a mix of on-screen, near-edge and far values.
template <typename Check>
void ForRandomLines(const std::vector<int>& extremes, int spread, Check check) {
  Random random;
  const int choices = static_cast<int>(extremes.size()) + 3;
  auto pick = [&]() {
    const int v = RandomBelow(random, choices);
    if (v < static_cast<int>(extremes.size())) return extremes[v];
    return RandomBelow(random, 2 * spread + 1) - spread;
  };
  for (int i = 0; i < 3000; ++i) {
    const int x0 = pick(), y0 = pick(), x1 = pick(), y1 = pick();
    GlowCanvas canvas;
    canvas.Create();
    DrawGradientLine(canvas, x0, y0, x1, y1, {255, 255, 255}, {255, 255, 255});
    check(canvas, x0, y0, x1, y1);
  }
}

TEST(GradientLine, StaysOnTheLinesBoxClippedToTheWindow) {
  // A walk that wrapped round a row edge would show up far off the box; a
  // pixel of slack covers the truncation of the clipped ends.
  ForRandomLines({-100000, -321, -1, 0, 160, 199, 200, 319, 320, 100000}, 1000,
                 [](const GlowCanvas& canvas, int x0, int y0, int x1, int y1) {
                   const int left = std::max(0, std::min(x0, x1) - 1);
                   const int right = std::min(319, std::max(x0, x1) + 1);
                   const int top = std::max(0, std::min(y0, y1) - 1);
                   const int bottom = std::min(199, std::max(y0, y1) + 1);
                   for (int y = 0; y < 200; ++y) {
                     for (int x = 0; x < 320; ++x) {
                       if (canvas.red[At(x, y)] == 0) continue;
                       ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom)
                           << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ") touched " << x << "," << y;
                     }
                   }
                 });
}

TEST(GradientLine, SurvivesTheWholeIntRange) {
  // Near the ends of the int range the float clip is far off the true line,
  // but the walk must still stay inside the planes (the sanitizer build
  // checks every access) and draw at most one pixel per column or row.
  ForRandomLines({INT_MIN, INT_MIN + 1, -2000000000, -16777217, -1, 0, 319, 320, 16777217, 2000000000, INT_MAX},
                 100000, [](const GlowCanvas& canvas, int x0, int y0, int x1, int y1) {
                   int touched = 0;
                   for (int i = 0; i < 64000; ++i) touched += canvas.red[i] != 0;
                   ASSERT_LE(touched, 320) << "(" << x0 << "," << y0 << ")-(" << x1 << "," << y1 << ")";
                 });
}

TEST(GradientLine, CanvasNeverCreatedIsLeftAlone) {
  GlowCanvas canvas;
  DrawGradientLine(canvas, 0, 0, 10, 10, {255, 255, 255}, {255, 255, 255});
  EXPECT_TRUE(canvas.red.empty());
}

struct BlurFixture {
  GlowCanvas canvas;
  std::vector<Pixel> pixels = std::vector<Pixel>(64000, 0xFFFF);
  BlurFixture() { canvas.Create(); }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), 64000); }
};

TEST(Blur, SingleBrightPixelSpreadsDownAndRightInRasterOrder) {
  BlurFixture f;
  for (auto* plane : {&f.canvas.red, &f.canvas.green, &f.canvas.blue}) (*plane)[At(100, 100)] = 255;
  BlurToFrame(f.canvas, f.Frame());

  struct Expected {
    int x, y, value;
  };
  const std::vector<Expected> expected = {
      {99, 100, 63}, {100, 99, 63}, {100, 100, 31}, {101, 99, 15}, {99, 101, 15}, {101, 100, 11},
      {100, 101, 11}, {101, 101, 5}, {102, 99, 3},   {102, 100, 3}, {99, 102, 3},  {100, 102, 3},
      {102, 101, 2},  {101, 102, 2}, {102, 102, 1},
  };
  std::vector<int> want(64000, 0);
  for (const Expected& e : expected) want[At(e.x, e.y)] = e.value;
  for (int i = 0; i < 64000; ++i) {
    ASSERT_EQ(f.canvas.red[i], want[i]) << "x " << i % 320 << " y " << i / 320;
    ASSERT_EQ(f.canvas.green[i], want[i]);
    ASSERT_EQ(f.canvas.blue[i], want[i]);
  }
  EXPECT_EQ(f.pixels[At(99, 100)], PackRgb565(63, 63, 63));
  EXPECT_EQ(f.pixels[At(102, 102)], 0);  // 1 packs to black
  EXPECT_EQ(f.pixels[At(100, 100)], PackRgb565(31, 31, 31));
}

TEST(Blur, ConstantPlanesKeepTheirValueAndTheFrameBorderIsBlack) {
  BlurFixture f;
  f.canvas.red.assign(64000, 77);
  f.canvas.green.assign(64000, 200);
  f.canvas.blue.assign(64000, 9);
  BlurToFrame(f.canvas, f.Frame());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int i = At(x, y);
      ASSERT_EQ(f.canvas.red[i], 77);
      ASSERT_EQ(f.canvas.green[i], 200);
      ASSERT_EQ(f.canvas.blue[i], 9);
      const bool border = x == 0 || x == 319 || y == 0 || y == 199;
      ASSERT_EQ(f.pixels[i], border ? 0 : PackRgb565(77, 200, 9)) << x << "," << y;
    }
  }
}

TEST(Blur, PlaneBorderIsNeverDecayedAndKeepsFeedingItsNeighbour) {
  BlurFixture f;
  const Point border[] = {{0, 50}, {319, 10}, {5, 0}, {7, 199}};
  const Point inner[] = {{1, 50}, {318, 10}, {5, 1}, {7, 198}};
  for (const Point& p : border) f.canvas.red[At(p.first, p.second)] = 200;
  for (int frame = 0; frame < 3; ++frame) {
    BlurToFrame(f.canvas, f.Frame());
    for (const Point& p : border) {
      EXPECT_EQ(f.canvas.red[At(p.first, p.second)], 200);
      EXPECT_EQ(f.pixels[At(p.first, p.second)], 0);
    }
    for (const Point& p : inner) EXPECT_GE(f.canvas.red[At(p.first, p.second)], 50);
  }
}

// Noise planes (bright values and the low ones that decay to nothing)
// blurred three times by every path against the plain one.
TEST(Blur, EveryPathBlursLikeThePlainOne) {
  BlurFixture plain;
  std::uint32_t state = 12345;
  for (auto* plane : {&plain.canvas.red, &plain.canvas.green, &plain.canvas.blue}) {
    for (std::uint8_t& v : *plane) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(state >> 24 & 1 ? state >> 16 : state >> 29);
    }
  }
  for (const CodePath path : kBlurPaths) {
    if (!PathRuns(path) || path == CodePath::kPlain) continue;
    SCOPED_TRACE(PathName(path));
    BlurFixture vector = plain, reference = plain;
    for (int frame = 0; frame < 3; ++frame) {
      BlurToFrame(reference.canvas, reference.Frame(), CodePath::kPlain);
      BlurToFrame(vector.canvas, vector.Frame(), path);
    }
    EXPECT_EQ(vector.canvas.red, reference.canvas.red);
    EXPECT_EQ(vector.canvas.green, reference.canvas.green);
    EXPECT_EQ(vector.canvas.blue, reference.canvas.blue);
    EXPECT_EQ(vector.pixels, reference.pixels);
  }
}

}  // namespace
}  // namespace sv
