#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "effects/spring_ring.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {


using Env = test::EffectEnv;

std::vector<Pixel> Pixels() { return std::vector<Pixel>(kScreenPixels, 0x1234); }
FrameBuffer Frame(std::vector<Pixel>& p) { return FrameBuffer(p.data(), kScreenPixels); }

TEST(SpringRing, StartsOnACircleAndSwellsOutwards) {
  Env env("missing.qpk");
  SpringRingEffect ring;
  ring.Setup(env.Get());
  EXPECT_FLOAT_EQ(ring.Positions()[0].x, 0.0f);
  EXPECT_FLOAT_EQ(ring.Positions()[0].y, 70.0f);
  EXPECT_NEAR(ring.Positions()[30].x, 70.0f, 1e-4);
  ring.StepSpringRing();
  for (int i = 0; i < SpringRingEffect::kRimPoints; ++i) {
    const Vec2 p = ring.Positions()[i];
    const Vec2 v = ring.Velocities()[i];
    // Push 0.1 out, springs about 0.075 in.
    EXPECT_NEAR(std::hypot(p.x, p.y) - 70.0, 0.025, 2e-3) << i;
    EXPECT_NEAR(std::hypot(v.x, v.y), 0.025, 2e-3) << i;
    EXPECT_GT(p.x * v.x + p.y * v.y, 0.0f) << i;
  }
  EXPECT_NEAR(ring.Hub().x, 0.0f, 1e-5);
  EXPECT_NEAR(ring.Hub().y, 0.0f, 1e-5);
}

TEST(SpringRing, ForcesAreSummedInDoubleAndTheHubMovesInFloat) {
  // From rest one step leaves V = F. Each force is the spring and push terms
  // summed in double (the constants are double) and stored once; the hub
  // moves by the float sum of the velocities times the float 1/120.
  Env env("missing.qpk");
  SpringRingEffect ring;
  ring.Setup(env.Get());
  const auto start = ring.Positions();
  ring.StepSpringRing();
  constexpr int n = SpringRingEffect::kRimPoints;
  int floatWouldDiffer = 0;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const Vec2 p = start[i], prev = start[(i + n - 1) % n], next = start[(i + 1) % n];
    const float dx = 0.0f - p.x, dy = 0.0f - p.y;
    const float r = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    const float fx = static_cast<float>(-0.39 * (p.x - prev.x) + (-0.1 * dx) / r + -0.39 * (p.x - next.x));
    const float fxAllFloat = -0.39f * (p.x - prev.x) + (-0.1f * dx) / r + -0.39f * (p.x - next.x);
    EXPECT_EQ(ring.Velocities()[i].x, fx) << i;
    floatWouldDiffer += fx != fxAllFloat;
    sum = sum + ring.Velocities()[i].x;
  }
  EXPECT_GT(floatWouldDiffer, 0);
  EXPECT_EQ(ring.Hub().x, 0.0f + sum * 0.008333334f);
}

TEST(SpringRing, ScreenCentreIsRoundedToFloatBeforeTheRimIsPlaced) {
  // cx = H.x + 160.0 is stored as a float: a hub 4e-6 left of the middle
  // gives cx = 160 exactly, so the apex and the rim land one column further
  // right than the unrounded sum would put them.
  Env env("missing.qpk");
  SpringRingEffect ring;
  ring.Setup(env.Get());
  ring.SetHub({-4e-6f, 0.0f});
  for (int i = 0; i < SpringRingEffect::kRimPoints; ++i) ring.SetPoint(i, {30.0f, 0.0f}, {0, 0});
  auto pixels = Pixels();
  ring.DrawRingFan(Frame(pixels));
  // Every triangle collapses to the row from the apex to the rim, right end excluded.
  EXPECT_EQ(pixels[100 * 320 + 159], 0x1234);
  EXPECT_EQ(pixels[100 * 320 + 160], SpringRingEffect::kRed);
  EXPECT_EQ(pixels[100 * 320 + 189], SpringRingEffect::kRed);
  EXPECT_EQ(pixels[100 * 320 + 190], 0x1234);
}

TEST(SpringRing, StopsHoldPointsInsideTheScreen) {
  // All points on one spot: the springs cancel and the push is exactly 0.1f
  // away from the hub at the origin, so each case lands on a chosen value.
  struct Case {
    Vec2 start, velocity;
    Vec2 position, speed;  // expected after one step
  };
  const Case cases[] = {
      {{0, 99.5f}, {0, 0.4f}, {0, 99}, {0, 0}},                 // reaches 100.0
      {{0, 99.4f}, {0, 0.4f}, {0, 99.4f + 0.5f}, {0, 0.5f}},    // 99.9 stays
      {{0, -99.5f}, {0, -0.4f}, {0, -100}, {0, -0.5f}},         // exactly -100 stays
      {{0, -100}, {0, -0.4f}, {0, -100}, {0, 0}},               // -100.5
      {{159.5f, 0}, {0.4f, 0}, {159, 0}, {0, 0}},               // reaches 160.0
      {{159.4f, 0}, {0.4f, 0}, {159.4f + 0.5f, 0}, {0.5f, 0}},  // 159.9 stays
      {{-159.5f, 0}, {-0.4f, 0}, {-160, 0}, {-0.5f, 0}},        // exactly -160 stays
      {{-160, 0}, {-0.4f, 0}, {-160, 0}, {0, 0}},               // -160.5
  };
  Env env("missing.qpk");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start.x << "," << c.start.y);
    SpringRingEffect ring;
    ring.Setup(env.Get());
    for (int i = 0; i < SpringRingEffect::kRimPoints; ++i) ring.SetPoint(i, c.start, c.velocity);
    ring.StepSpringRing();
    const Vec2 p = ring.Positions()[7];
    const Vec2 v = ring.Velocities()[7];
    EXPECT_EQ(p.x, c.position.x);
    EXPECT_EQ(p.y, c.position.y);
    EXPECT_EQ(v.x, c.speed.x);
    EXPECT_EQ(v.y, c.speed.y);
    // The hub follows the mean velocity after the stops.
    EXPECT_NEAR(ring.Hub().x, c.speed.x, 1e-6);
    EXPECT_NEAR(ring.Hub().y, c.speed.y, 1e-6);
  }
}

TEST(SpringRing, PointOnTheHubGetsNoPush) {
  Env env("missing.qpk");
  SpringRingEffect ring;
  ring.Setup(env.Get());
  ring.SetHub({5, 5});
  for (int i = 0; i < SpringRingEffect::kRimPoints; ++i) ring.SetPoint(i, {5, 5}, {0, 0});
  ring.StepSpringRing();
  EXPECT_EQ(ring.Positions()[0].x, 5.0f);
  EXPECT_EQ(ring.Positions()[0].y, 5.0f);
  EXPECT_EQ(ring.Hub().x, 5.0f);
}

TEST(SpringRing, FanColoursComeInGroupsOfSeven) {
  // Pixel in the middle of the wedge from rim point k to k + 1.
  auto wedge = [](Vec2 hub, int k) {
    const double a = (k + 0.5) * 0.05235987755;
    const int c = static_cast<int>(160 + hub.x + 62 * std::sin(a));
    const int r = static_cast<int>(100 + hub.y + 62 * std::cos(a));
    return r * 320 + c;
  };
  struct Case {
    int k;
    Pixel colour;
  };
  // 0-1 is painted again in red; 1-7 white, 7-14 red, 112-119 white,
  // closing 119-0 red.
  const Case cases[] = {{0, SpringRingEffect::kRed},    {1, SpringRingEffect::kWhite}, {6, SpringRingEffect::kWhite},
                        {7, SpringRingEffect::kRed},    {13, SpringRingEffect::kRed},  {14, SpringRingEffect::kWhite},
                        {112, SpringRingEffect::kWhite}, {118, SpringRingEffect::kWhite},
                        {119, SpringRingEffect::kRed}};
  Env env("missing.qpk");
  for (Vec2 hub : {Vec2{0, 0}, Vec2{20.0f, -10.0f}}) {
    SpringRingEffect ring;
    ring.Setup(env.Get());
    ring.SetHub(hub);
    auto pixels = Pixels();
    ring.DrawRingFan(Frame(pixels));
    for (const Case& c : cases) {
      EXPECT_EQ(pixels[wedge(hub, c.k)], c.colour) << "wedge " << c.k << " hub " << hub.x;
    }
    // The apex moves with the hub; outside the rim nothing is drawn.
    const int apex = static_cast<int>(100 + hub.y) * 320 + static_cast<int>(160 + hub.x);
    EXPECT_NE(pixels[apex], 0x1234);
    EXPECT_EQ(pixels[static_cast<int>(100 + hub.y) * 320 + static_cast<int>(160 + hub.x + 75)], 0x1234);
  }
}

TEST(SpringRing, DrawCopiesThePictureUnderTheFan) {
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"mech.jpg", test::NoiseJpeg(320, 200, 4)}}));
  Env env(dir.File("pvorn.qpk"));
  SpringRingEffect ring;
  ring.Setup(env.Get());
  const HicolorPicture picture = LoadHicolorPicture(env.pictures, "mech.jpg");
  ASSERT_EQ(picture.pixels.size(), 64000u);
  auto pixels = Pixels();
  ring.Draw(Frame(pixels));
  for (int i : {0, 319, 199 * 320, 64000 - 1, 100 * 320 + 5}) EXPECT_EQ(pixels[i], picture.pixels[i]) << i;
  EXPECT_EQ(pixels[160 * 320 + 161], SpringRingEffect::kRed);  // first wedge, just under the apex
}

TEST(SpringRing, TrianglesCoverTheirRowsAndClipToTheScreen) {
  struct Case {
    int xs[3], ys[3];
    std::vector<std::pair<int, int>> painted, untouched;  // (x, y)
  };
  const Case cases[] = {
      // All corners on one row: the first two corners give the span, right end excluded.
      {{10, 30, 100}, {50, 50, 50}, {{10, 50}, {29, 50}}, {{9, 50}, {30, 50}, {99, 50}}},
      {{30, 10, 0}, {50, 50, 50}, {{10, 50}, {29, 50}}, {{9, 50}, {30, 50}, {0, 50}}},
      // Rows y0..y2; the apex row is a span of width 0, the bottom row is drawn.
      {{100, 90, 110}, {10, 20, 20}, {{99, 11}, {100, 11}, {95, 15}, {90, 20}, {109, 20}},
       {{100, 10}, {101, 11}, {100, 21}, {110, 20}}},
      // Spans clipped at both sides of the screen.
      {{-50, 400, 0}, {60, 60, 60}, {{0, 60}, {319, 60}}, {{0, 59}, {0, 61}}},
      // Off the top and off the bottom: only the rows on the screen.
      {{-50, 400, 160}, {-30, -30, 5}, {{140, 0}, {185, 0}, {160, 4}}, {{0, 0}, {319, 0}, {100, 4}, {160, 6}}},
      {{-50, 400, 160}, {230, 230, 195}, {{140, 199}, {185, 199}, {160, 196}},
       {{0, 199}, {319, 199}, {160, 195}, {159, 194}}},
  };
  for (const Case& c : cases) {
    auto pixels = Pixels();
    SpringRingEffect::FillFlatTriangle(Frame(pixels), c.xs, c.ys, SpringRingEffect::kWhite);
    for (auto [x, y] : c.painted) EXPECT_EQ(pixels[y * 320 + x], 0xFFFF) << x << "," << y;
    for (auto [x, y] : c.untouched) EXPECT_EQ(pixels[y * 320 + x], 0x1234) << x << "," << y;
  }
}

// The fill is a row-by-row walk with float sums; the reference below is that
// walk in its plainest form, each row's ends truncated, ordered and clipped.
TEST(SpringRing, TrianglesMatchThePlainRowWalkFarOffTheScreen) {
  auto reference = [](std::vector<Pixel>& pixels, std::array<int, 3> xs, std::array<int, 3> ys, Pixel colour) {
    if (ys[1] > ys[2]) std::swap(xs[1], xs[2]), std::swap(ys[1], ys[2]);
    if (ys[0] > ys[2]) std::swap(xs[0], xs[2]), std::swap(ys[0], ys[2]);
    if (ys[0] > ys[1]) std::swap(xs[0], xs[1]), std::swap(ys[0], ys[1]);
    auto slope = [](int dx, int dy) { return dy != 0 ? static_cast<float>(dx) / static_cast<float>(dy) : 0.0f; };
    const float s01 = slope(xs[1] - xs[0], ys[1] - ys[0]);
    const float s12 = slope(xs[2] - xs[1], ys[2] - ys[1]);
    const float s20 = slope(xs[0] - xs[2], ys[0] - ys[2]);
    auto span = [&](float e1, float e2, int y) {
      if (y < 0 || y >= 200) return;
      auto column = [](float e) { return std::clamp(static_cast<int>(std::clamp(e, -1e9f, 1e9f)), 0, 320); };
      for (int x = std::min(column(e1), column(e2)); x < std::max(column(e1), column(e2)); ++x) {
        pixels[y * 320 + x] = colour;
      }
    };
    float a = 0.0f, b = 0.0f, c = 0.0f;
    for (int y = ys[0]; y < ys[1]; ++y, b = b + s01, a = a + s20) span(xs[0] + b, xs[0] + a, y);
    for (int y = ys[1]; y <= ys[2]; ++y, c = c + s12, a = a + s20) span(xs[1] + c, xs[0] + a, y);
  };
  const std::array<int, 3> cases[][2] = {
      {{-(1 << 29), 1 << 29, 160}, {-300000, 250, 100}},
      {{1 << 29, 170, -(1 << 29)}, {-5, 400000, 90}},
      {{5, 300, 150}, {-1000000, 1000000, 0}},
      {{-700, 1000, 160}, {199, -40, 260}},
      {{0, 320, 319}, {0, 199, 200}},
  };
  for (const auto& [xs, ys] : cases) {
    auto expected = Pixels();
    reference(expected, xs, ys, 0xFFFF);
    auto pixels = Pixels();
    SpringRingEffect::FillFlatTriangle(Frame(pixels), xs.data(), ys.data(), 0xFFFF);
    EXPECT_EQ(pixels, expected) << xs[0] << "," << ys[0] << " " << xs[1] << "," << ys[1] << " " << xs[2] << "," << ys[2];
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFFFF), 0) << xs[0] << "," << ys[0];
  }
}

}  // namespace
}  // namespace sv
