#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "effects/ribbons.h"
#include "support/frame_hash.h"
#include "support/alloc_counter.h"

namespace sv {
namespace {

struct Planes {
  std::vector<std::uint8_t> red = std::vector<std::uint8_t>(kScreenPixels, 0);
  std::vector<std::uint8_t> green = std::vector<std::uint8_t>(kScreenPixels, 0);
  std::vector<std::uint8_t> blue = std::vector<std::uint8_t>(kScreenPixels, 0);
  RibbonPlaneRefs Refs() { return {red.data(), green.data(), blue.data()}; }
};

struct Span {
  int from, to;  // plane indices, end excluded
};

int At(int x, int y) { return y * 320 + x; }

constexpr RibbonColour kRed{1, 0, 0};

TEST(RibbonSpans, CoverTheirRangeWrapOntoNeighbouringRowsAndStopAtThePlanes) {
  struct Case {
    const char* name;
    std::int64_t x1, x2;
    int y;
    std::vector<Span> want;
  };
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() / 4;
  const std::vector<Case> cases = {
      {"equal ends", 50, 50, 10, {}},
      {"right end excluded", 10, 13, 5, {{At(10, 5), At(13, 5)}}},
      {"either order", 13, 10, 5, {{At(10, 5), At(13, 5)}}},
      {"past the right edge", 315, 325, 10, {{At(315, 10), At(5, 11)}}},
      {"before the left edge", -3, 2, 10, {{At(317, 9), At(2, 10)}}},
      {"before the planes' start", -10, 5, 0, {{0, 5}}},
      {"after the planes' end", 310, 330, 199, {{At(310, 199), kScreenPixels}}},
      {"huge both ways", -big, big, 100, {{0, kScreenPixels}}},
      {"wholly before the planes", -400, -330, 0, {}},
  };
  for (const Case& c : cases) {
    Planes p;
    RibbonsEffect::AddSpan(p.Refs(), c.x1, c.x2, c.y, kRed);
    std::vector<std::uint8_t> want(kScreenPixels, 0);
    for (const Span& s : c.want)
      for (int i = s.from; i < s.to; ++i) want[i] = 1;
    EXPECT_EQ(p.red, want) << c.name;
    EXPECT_EQ(p.green, std::vector<std::uint8_t>(kScreenPixels, 0)) << c.name;
  }
}

TEST(RibbonSpans, AddEachChannelWithSaturation) {
  Planes p;
  p.red[At(1, 0)] = 254;
  p.green[At(1, 0)] = 255;
  p.blue[At(1, 0)] = 7;
  RibbonsEffect::AddSpan(p.Refs(), 0, 3, 0, RibbonColour{3, 1, 1});
  EXPECT_EQ(p.red[At(0, 0)], 3);
  EXPECT_EQ(p.red[At(1, 0)], 255);
  EXPECT_EQ(p.green[At(1, 0)], 255);
  EXPECT_EQ(p.blue[At(1, 0)], 8);
  EXPECT_EQ(p.red[At(3, 0)], 0);
}

TEST(RibbonTriangles, FillRowsWithFlooredFixedPointEdges) {
  using P = ScreenPoint;
  struct Case {
    const char* name;
    P a, b, c;
    std::vector<Span> want;
  };
  const std::vector<Case> cases = {
      {"all on one row", {0, 5}, {10, 5}, {20, 5}, {}},
      // Flat bottom: rows 0..3 only; edges 2.5 px per row.
      {"flat bottom",
       {10, 0},
       {0, 4},
       {20, 4},
       {{At(7, 1), At(12, 1)}, {At(5, 2), At(15, 2)}, {At(2, 3), At(17, 3)}}},
      // Flat top: the lower part includes its bottom row (empty here).
      {"flat top",
       {10, 4},
       {20, 0},
       {0, 0},
       {{At(0, 0), At(20, 0)}, {At(2, 1), At(17, 1)}, {At(5, 2), At(15, 2)}, {At(7, 3), At(12, 3)}}},
      // A left edge at -2.5 rounds down to -3 and wraps onto the row above.
      {"negative x rounds down", {0, 10}, {-5, 10}, {0, 12}, {{At(315, 9), At(0, 10)}, {At(317, 10), At(0, 11)}}},
      // Rows above the screen are stepped over, not drawn.
      {"partly above row 0",
       {10, -4},
       {0, 4},
       {20, 4},
       {{At(5, 0), At(15, 0)}, {At(3, 1), At(16, 1)}, {At(2, 2), At(17, 2)}, {At(1, 3), At(18, 3)}}},
      {"partly below row 199",
       {10, 196},
       {0, 204},
       {20, 204},
       {{At(8, 197), At(11, 197)}, {At(7, 198), At(12, 198)}, {At(6, 199), At(13, 199)}}},
      // Both parts: the long edge from (0,0) to (0,4), the short ones via (8,2).
      {"upper and lower part",
       {0, 4},
       {8, 2},
       {0, 0},
       {{At(0, 1), At(4, 1)}, {At(0, 2), At(8, 2)}, {At(0, 3), At(4, 3)}}},
  };
  for (const Case& c : cases) {
    Planes p;
    RibbonsEffect::FillAddTriangle(p.Refs(), c.a, c.b, c.c, kRed);
    std::vector<std::uint8_t> want(kScreenPixels, 0);
    for (const Span& s : c.want)
      for (int i = s.from; i < s.to; ++i) ++want[i];
    int first = -1;
    for (int i = 0; i < kScreenPixels; ++i)
      if (p.red[i] != want[i]) {
        first = i;
        break;
      }
    EXPECT_EQ(first, -1) << c.name << ": first difference at " << first % 320 << "," << first / 320 << " is "
                         << (first >= 0 ? int(p.red[first]) : 0);
  }
}

TEST(RibbonTriangles, ExtremeScreenPointsStayInsideThePlanes) {
  // Only when an end is almost at the eye's depth; must neither overflow nor
  // take long, and whatever it draws stays inside the planes.
  constexpr std::int32_t lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
  Planes p;
  RibbonsEffect::FillAddTriangle(p.Refs(), {lo, lo}, {hi, 100}, {0, hi}, kRed);
  RibbonsEffect::FillAddTriangle(p.Refs(), {hi, lo}, {lo, hi}, {hi, hi}, kRed);
  RibbonsEffect::FillAddTriangle(p.Refs(), {lo, 0}, {hi, 0}, {0, 199}, kRed);
  int touched = 0;
  for (std::uint8_t v : p.red) touched += v != 0;
  EXPECT_GT(touched, 0);
}

TEST(RibbonShow, FadesBySixKeepsResiduesAndCopiesIntoTheCorners) {
  Planes p;
  std::vector<Pixel> frame(kScreenPixels, 0x1234);
  struct Fade {
    int x, y;
    std::uint8_t before, after;
  };
  // In the red plane on row 100, out of the copies' way.
  const Fade fades[] = {{0, 100, 0, 0}, {1, 100, 5, 5}, {2, 100, 6, 6}, {3, 100, 7, 1},
                        {4, 100, 13, 7}, {5, 100, 255, 249}};
  for (const Fade& f : fades) p.red[At(f.x, f.y)] = f.before;
  // A green residue of 4 shows as the lowest green step.
  p.green[At(10, 100)] = 4;
  // Block (10, 2) of the copies: two lit pixels, the later one wins.
  p.red[At(40, 8)] = 200;
  p.red[At(43, 11)] = 100;
  p.green[At(43, 11)] = 50;
  p.blue[At(43, 11)] = 30;
  // Row 0: the top-right copy lands ahead of the main pass and is overwritten.
  p.blue[At(4, 0)] = 255;

  RibbonsEffect::FadeAndShow(p.Refs(), FrameBuffer(frame.data(), kScreenPixels));

  for (const Fade& f : fades) EXPECT_EQ(p.red[At(f.x, f.y)], f.after) << int(f.before);
  EXPECT_EQ(frame[At(1, 100)], 0);  // 5 packs to nothing
  EXPECT_EQ(frame[At(5, 100)], PackRgb565(249, 0, 0));
  EXPECT_EQ(frame[At(10, 100)], PackRgb565(0, 4, 0));
  EXPECT_EQ(frame[At(43, 11)], PackRgb565(94, 44, 24));
  EXPECT_EQ(frame[At(10, 2)], PackRgb565(24, 94, 44));          // red from blue, green from red, blue from green
  EXPECT_EQ(frame[At(10 + 240, 2)], PackRgb565(44, 24, 94));    // red from green, green from blue, blue from red
  EXPECT_EQ(frame[At(1, 0)], PackRgb565(249, 0, 0));            // blue 249 rotated into red
  EXPECT_EQ(frame[At(241, 0)], 0);                              // overwritten by its own black pixel
  EXPECT_EQ(frame[At(1 + 240, 25)], PackRgb565(0, 0, 249));     // copy of row 100's (5, 100)
  EXPECT_EQ(frame[At(2, 25)], PackRgb565(0, 0, 0));             // copy of (10, 100): green 4 packs to 0 as blue
  EXPECT_EQ(frame[At(200, 150)], 0);                            // black main pixels are still written
}

// Spans of every length up to past sixteen, at the planes' very end (where
// the vector tail may not reach beyond them), over planes of noise, then
// the fade: every path against the plain one.
TEST(RibbonPaths, EveryPathAddsAndFadesLikeThePlainOne) {
  Planes noise;
  std::uint32_t state = 99;
  for (auto* plane : {&noise.red, &noise.green, &noise.blue}) {
    for (std::uint8_t& v : *plane) {
      state = state * 1664525u + 1013904223u;
      v = static_cast<std::uint8_t>(state >> 24 & 1 ? state >> 16 : state >> 29);
    }
  }
  auto draw = [&](CodePath path) {
    Planes p = noise;
    for (int length = 1; length <= 40; ++length) {
      const RibbonColour colour{static_cast<std::uint8_t>(length * 5), static_cast<std::uint8_t>(length), 0};
      RibbonsEffect::AddSpan(p.Refs(), 7 * length, 7 * length + length, 3 * length, colour, path);
      RibbonsEffect::AddSpan(p.Refs(), 320 - length, 320, 199, colour, path);
    }
    RibbonsEffect::FillAddTriangle(p.Refs(), {-20, 30}, {300, 90}, {40, 190}, {9, 70, 200}, path);
    std::vector<Pixel> frame(kScreenPixels, 0x5555);
    RibbonsEffect::FadeAndShow(p.Refs(), FrameBuffer(frame.data(), kScreenPixels), path);
    return std::make_pair(std::move(p), std::move(frame));
  };
  const auto [plainPlanes, plainFrame] = draw(CodePath::kPlain);
  for (const CodePath path : kRibbonPaths) {
    if (!PathRuns(path) || path == CodePath::kPlain) continue;
    SCOPED_TRACE(PathName(path));
    const auto [planes, frame] = draw(path);
    EXPECT_EQ(planes.red, plainPlanes.red);
    EXPECT_EQ(planes.green, plainPlanes.green);
    EXPECT_EQ(planes.blue, plainPlanes.blue);
    EXPECT_EQ(frame, plainFrame);
  }
}

// The text's formulas in plain double precision, for the screen points.
ScreenPoint ProjectDouble(double x, double y, double z) {
  return {static_cast<std::int32_t>(512.0 / z * x + 160.0), static_cast<std::int32_t>(512.0 / z * y + 100.0)};
}

TEST(RibbonDraw, FirstFrameMovesTheHeadsAndShowsOnlyThisFramesStrips) {
  Random random;
  PictureSource pictures;
  RibbonsEffect ribbons;
  ribbons.Setup(SetupEnv{random, pictures});
  std::vector<Pixel> frame(kScreenPixels, 0x5555);
  EXPECT_EQ(test::AllocationsDuring([&] { ribbons.Draw(FrameBuffer(frame.data(), kScreenPixels)); }), 0u);

  const float rate2[] = {0.06134232f, 0.0745324f, 0.0645234f, 0.0747567f};
  const float rate3[] = {0.02134f, 0.01234f, 0.02343f, 0.03453f};
  for (int k = 0; k < 4; ++k) {
    const RibbonSegment& h = ribbons.Head(k);
    EXPECT_EQ(h.phase1, 0.04f);
    EXPECT_EQ(h.phase2, rate2[k]);
    EXPECT_EQ(h.phase3, rate3[k]);
    const double stretch = std::cos(0.04) + 1, p2 = rate2[k], p3 = rate3[k];
    const double path[3] = {std::cos(p3) * 75.0, std::sin(p3) * 40.0, (std::cos(p3) + std::sin(p3)) * 240.0};
    for (int end : {0, 1}) {
      const double x = (end ? 90 : -90) * stretch;
      const ScreenPoint want =
          ProjectDouble(x * std::cos(p2) + path[0], -x * std::sin(p2) + path[1], 1000 + path[2]);
      EXPECT_EQ(end ? h.screenB : h.screenA, want) << "ribbon " << k << " end " << end;
    }
  }
  // Four advances a frame, carried from ribbon to ribbon.
  const auto alpha = ribbons.Accumulators();
  float a1 = 0;
  for (double step : {0.1, 0.1, 0.1, 0.0234}) a1 = static_cast<float>(a1 + step);
  EXPECT_EQ(alpha[0], a1);

  // Replaying this frame's strips on black planes gives the effect's planes
  // before the fade, and the frame shows them.
  Planes raw;
  for (int j = 0; j < 49; ++j)
    for (int k = 0; k < 4; ++k) {
      const RibbonSegment &near = ribbons.Section(k, j), &far = ribbons.Section(k, j + 1);
      RibbonsEffect::FillAddTriangle(raw.Refs(), far.screenA, far.screenB, near.screenA, ribbons.Colour(k));
      RibbonsEffect::FillAddTriangle(raw.Refs(), far.screenB, near.screenA, near.screenB, ribbons.Colour(k));
    }
  int lit = 0;
  for (std::uint8_t v : raw.green) lit += v != 0;
  EXPECT_GT(lit, 1000);
  std::vector<Pixel> want(kScreenPixels, 0x5555);
  RibbonsEffect::FadeAndShow(raw.Refs(), FrameBuffer(want.data(), kScreenPixels));
  EXPECT_EQ(ribbons.Red(), raw.red);
  EXPECT_EQ(ribbons.Green(), raw.green);
  EXPECT_EQ(ribbons.Blue(), raw.blue);
  EXPECT_EQ(frame, want);
  ribbons.Release();
}

TEST(RibbonDraw, LongRunKeepsEachStepsPrecision) {
  // Values of a careful single-precision run. After 5 draws phase 1 shows the
  // double 0.04 in its sum; after 300 the section ends show the rounding of
  // n * m, of spread * e1, of the turn (done in double) and of the path
  // offset (its sine and cosine kept in double).
  Random random;
  PictureSource pictures;
  RibbonsEffect ribbons;
  ribbons.Setup(SetupEnv{random, pictures});
  std::vector<Pixel> frame(kScreenPixels, 0);
  for (int n = 1; n <= 300; ++n) {
    ribbons.Draw(FrameBuffer(frame.data(), kScreenPixels));
    if (n == 5) {
      EXPECT_EQ(ribbons.Head(0).phase1, 0x1.99999ap-3f);
    }
  }
  EXPECT_EQ(ribbons.Accumulators(), (std::array<float, 3>{0x1.841376p+6f, 0x1.67ffeap+4f, 0x1.f6154cp+3f}));
  struct Case {
    int section;
    float x, y, z;
    ScreenPoint a, b;
  };
  for (const Case& c : {
           Case{1, -0x1.886312p+6f, -0x1.5e420ep+5f, 0x1.3c4012p+10f, {120, 82}, {260, 121}},
           Case{9, -0x1.c37e8p+1f, 0x1.3546aep+5f, 0x1.3a743ep+10f, {158, 115}, {222, 86}},
           Case{11, 0x1.175b1p+5f, 0x1.e1e338p+4f, 0x1.39fe6ep+10f, {174, 112}, {206, 89}},
       }) {
    const RibbonSegment& s = ribbons.Section(0, c.section);
    EXPECT_EQ(s.endA.x, c.x) << "section " << c.section;
    EXPECT_EQ(s.endA.y, c.y) << "section " << c.section;
    EXPECT_EQ(s.endA.z, c.z) << "section " << c.section;
    EXPECT_EQ(s.screenA, c.a) << "section " << c.section;
    EXPECT_EQ(s.screenB, c.b) << "section " << c.section;
  }
  ribbons.Release();
}

TEST(RibbonDraw, SectionWithoutOffsetsSitsOnItsHead) {
  Random random;
  PictureSource pictures;
  RibbonsEffect ribbons;
  ribbons.Setup(SetupEnv{random, pictures});
  for (int k = 0; k < 4; ++k) {
    RibbonSegment head = ribbons.Head(k);
    for (int frame = 0; frame < 30; ++frame) {
      RibbonsEffect::AdvanceRibbonHead(head);
      RibbonSegment section;
      RibbonsEffect::PlaceRibbonSection(section, head, 0, 0, 0);
      ASSERT_EQ(section.screenA, head.screenA);
      ASSERT_EQ(section.screenB, head.screenB);
      ASSERT_EQ(section.endA.z, head.endA.z);
      ASSERT_EQ(section.stretch, head.stretch);
      ASSERT_EQ(section.baseA.x, 0);  // a section's base ends are never written
    }
  }
  ribbons.Release();
}

// Whole draws pinned so that faster fills and fades keep every pixel: the
// first frame, the first fade over an earlier one and a long run with
// residues everywhere.
TEST(RibbonDraw, FramesStayTheSame) {
  Random random;
  PictureSource pictures;
  RibbonsEffect ribbons;
  ribbons.Setup(SetupEnv{random, pictures});
  std::vector<Pixel> frame(kScreenPixels, 0x5555);
  const std::pair<int, std::uint64_t> expected[] = {
      {1, 0x5a27148c9def7578ull}, {2, 0x14981dd6b3f14345ull}, {300, 0xf740bbd49424679full}};
  int n = 0;
  for (const auto& [at, want] : expected) {
    while (n < at) {
      ribbons.Draw(FrameBuffer(frame.data(), kScreenPixels));
      ++n;
    }
    test::FrameHash h;
    h.Add(std::span<const Pixel>(frame)).Add(std::span<const std::uint8_t>(ribbons.Red()));
    h.Add(std::span<const std::uint8_t>(ribbons.Green())).Add(std::span<const std::uint8_t>(ribbons.Blue()));
    EXPECT_EQ(h.Value(), want) << "frame " << at << std::hex << " hash 0x" << h.Value();
  }
  ribbons.Release();
}

}  // namespace
}  // namespace sv
