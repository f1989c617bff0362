/*
 * Checks a burst of 3D points from its creation out of random draws, through its motion, to the
 * lines drawn from hub to tips. An update places the centre from the burst angles, turns each
 * point by its own angles, moves it by the translation and projects it, and the angles step for
 * the next frame. Drawing then works from the projected points and the burst angles. Many
 * expectations are exact, so the order of draws and the choice of float or double are part of what
 * is kept.
 */
#include "engine3d/point_burst.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <tuple>

#include "common/random.h"

namespace sv {
namespace {

// Relies on a default Random starting from the same state each time, so two generators advanced by
// the same count give the same draws.
Random AdvancedBy(int draws) {
  Random random;
  for (int i = 0; i < draws; ++i) random.Next();
  return random;
}

TEST(PointBurst, CreationDrawsInItsOrder) {
  Random random = AdvancedBy(17);
  PointBurst burst;
  CreateBurst(burst, random, 2, 10, 30);

  // The same draws replayed by hand.
  Random replay = AdvancedBy(17);
  // Each call consumes one draw, so the calls below must stay in this order. The ranges are 0 to
  // 0.099 for small, -3.14 to 3.14 for angle and -0.157 to 0.157 for speed.
  auto small = [&] { return static_cast<float>(0.001 * RandomBelow(replay, 100)); };
  auto angle = [&] { return static_cast<float>(0.01 * (RandomBelow(replay, 629) - 314)); };
  auto speed = [&] { return static_cast<float>(0.0005 * (RandomBelow(replay, 629) - 314)); };
  EXPECT_EQ(burst.A2, small());
  EXPECT_EQ(burst.A1, small());
  EXPECT_EQ(burst.A0, small());
  EXPECT_EQ(burst.S2, small());
  EXPECT_EQ(burst.S1, small());
  EXPECT_EQ(burst.S0, small());
  ASSERT_EQ(burst.PointCount(), 2);
  EXPECT_EQ(burst.lastIndex, 1);
  for (int i = 0; i < 2; ++i) {
    // The sign is drawn once, before the coordinates, and serves all three. With the range 10 to
    // 30 each size is 10 plus 0 to 19, so 30 itself is not reached.
    const float sign = RandomBelow(replay, 2) == 0 ? -1.0f : 1.0f;
    EXPECT_EQ(burst.base[i].z, sign * static_cast<float>(10 + RandomBelow(replay, 20)));
    EXPECT_EQ(burst.base[i].y, sign * static_cast<float>(10 + RandomBelow(replay, 20)));
    EXPECT_EQ(burst.base[i].x, sign * static_cast<float>(10 + RandomBelow(replay, 20)));
    EXPECT_EQ(burst.angles[i].a2, angle());
    EXPECT_EQ(burst.angles[i].a1, angle());
    EXPECT_EQ(burst.angles[i].a0, angle());
    EXPECT_EQ(burst.angles[i].w2, speed());
    EXPECT_EQ(burst.angles[i].w1, speed());
    EXPECT_EQ(burst.angles[i].w0, speed());
    EXPECT_EQ(burst.projected[i].x, 0);
    EXPECT_EQ(burst.projected[i].y, 0);
  }
  // Equal states also catch a surplus draw that leaves no trace in the burst. The total is 6 for
  // the burst and 10 for each point: a sign, three coordinates, three angles and three speeds.
  EXPECT_EQ(random.State(), replay.State());
  EXPECT_EQ(random.State(), AdvancedBy(17 + 6 + 2 * 10).State());
}

TEST(PointBurst, PointsShareOneSignAndStayInTheirRange) {
  Random random;
  // The last case has a range one wide, so each of its coordinates is 10 or -10. The generator
  // runs on through the cases, which gives each burst different draws.
  for (const auto& [n, rmin, rmax] : {std::tuple{49, 19, 79}, std::tuple{20, 10, 30}, std::tuple{1, 10, 11}}) {
    PointBurst burst;
    CreateBurst(burst, random, n, rmin, rmax);
    ASSERT_EQ(burst.PointCount(), n);
    for (const Vec3& p : burst.base) {
      for (float c : {p.x, p.y, p.z}) {
        EXPECT_GE(std::abs(c), rmin);
        EXPECT_LE(std::abs(c), rmax - 1);
      }
      // The lower bound is above 0, so no coordinate can be 0 and comparing the signs is enough.
      EXPECT_TRUE((p.x > 0) == (p.y > 0) && (p.y > 0) == (p.z > 0));
    }
    for (const PointAngles& a : burst.angles) {
      for (float v : {a.a0, a.a1, a.a2}) EXPECT_LE(std::abs(v), 3.1400001f);
      for (float v : {a.w0, a.w1, a.w2}) EXPECT_LE(std::abs(v), 0.15700001f);
    }
  }
}

// A one-point burst whose burst angles are all 0, so its centre is known.
PointBurst StillBurst(Vec3 point, PointAngles angles) {
  PointBurst burst;
  // The four arrays run in parallel and need equal lengths; lastIndex is the point count less one.
  burst.base = {point};
  burst.angles = {angles};
  burst.transformed = {Vec3{}};
  burst.projected = {ScreenPoint{}};
  burst.lastIndex = 0;
  return burst;
}

TEST(PointBurst, ZeroAnglesPutTheCentreAtItsKnownPlace) {
  PointBurst burst = StillBurst({}, {});
  burst.S0 = 0.01f;
  burst.S1 = 0.02f;
  burst.S2 = 0.03f;
  UpdateBurst(burst);
  EXPECT_EQ(burst.centre.x, static_cast<float>(200 * std::sin(1.0)));
  EXPECT_EQ(burst.centre.y, static_cast<float>(200 * std::cos(1.0)));
  // With A0 at 0 the depth is 300 * 1 + 650 = 950.
  EXPECT_EQ(burst.centre.z, 950.0f);
  EXPECT_NEAR(burst.centre.x, 168.29, 0.01);
  EXPECT_NEAR(burst.centre.y, 108.06, 0.01);
  EXPECT_EQ(burst.projectedCentre.x, 205);
  EXPECT_EQ(burst.projectedCentre.y, 70);
  // The angles step only after the centre was placed.
  EXPECT_EQ(burst.A0, 0.01f);
  EXPECT_EQ(burst.A1, 0.02f);
  EXPECT_EQ(burst.A2, 0.03f);
  // A point at the centre projects where the centre does.
  EXPECT_EQ(burst.projected[0].x, 205);
  EXPECT_EQ(burst.projected[0].y, 70);

  UpdateBurst(burst);
  // This frame uses the angle stored by the first update. It is widened from float, because a
  // plain double 0.01 is a slightly different number.
  EXPECT_EQ(burst.centre.z, static_cast<float>(300 * std::cos(double{0.01f}) + 650));
}

TEST(PointBurst, RotationDirections) {
  const float quarter = static_cast<float>(std::numbers::pi / 2);
  struct Case {
    const char* axis;
    Vec3 point;
    PointAngles angles;  // speeds 0: the angles stand as given
    Vec3 turned;
  };
  // A positive a0 takes x towards z, a1 takes y towards -z, and a2 takes x towards y.
  for (const Case& c : {
           Case{"y", {10, 0, 0}, {quarter, 0, 0}, {0, 0, 10}},
           Case{"x", {0, 10, 0}, {0, quarter, 0}, {0, 0, -10}},
           Case{"z", {10, 0, 0}, {0, 0, quarter}, {0, 10, 0}},
       }) {
    PointBurst burst = StillBurst(c.point, c.angles);
    UpdateBurst(burst);
    const Vec3& t = burst.transformed[0];
    // Subtracting the translation leaves the turn alone. Near depth 950 neighbouring floats are
    // about 0.00006 apart, so the tolerance can hardly be tighter.
    EXPECT_NEAR(t.x - burst.translation.x, c.turned.x, 1e-4) << c.axis;
    EXPECT_NEAR(t.y - burst.translation.y, c.turned.y, 1e-4) << c.axis;
    EXPECT_NEAR(t.z - burst.translation.z, c.turned.z, 1e-4) << c.axis;
  }
}

TEST(PointBurst, CentrePathIsTakenInDouble) {
  // Angles where float sines and cosines would move the hub by a pixel.
  struct Case {
    float a0, a1, a2;
    ScreenPoint hub;
  };
  for (const Case& c : {
           Case{0.925f, 4.018f, 0.602f, {186, 65}},
           Case{1.11f, 0.492f, 3.526f, {97, 48}},
       }) {
    PointBurst burst = StillBurst({}, {});
    burst.A0 = c.a0;
    burst.A1 = c.a1;
    burst.A2 = c.a2;
    UpdateBurst(burst);
    EXPECT_EQ(burst.projectedCentre.x, c.hub.x) << c.a0;
    EXPECT_EQ(burst.projectedCentre.y, c.hub.y) << c.a0;
  }
}

TEST(PointBurst, TurnsInDoubleAndProjectsInFloat) {
  // Each case lands one pixel off if the turns multiply in float (first
  // two) or the projection is done in double (last two).
  auto angle = [](int hundredths) { return static_cast<float>(0.01 * hundredths); };
  struct Case {
    Vec3 point;
    // Kept as whole hundredths and converted the way creation does it, so the floats are ones a
    // real burst can hold.
    int a0, a1, a2;  // hundredths of a radian
    ScreenPoint pixel;
  };
  for (const Case& c : {
           Case{{-62, 52, 52}, 238, -89, -10, {210, 45}},
           Case{{-72, 0, -15}, -146, -96, -175, {189, 63}},
           Case{{-1, -29, 52}, -283, -141, 188, {194, 68}},
           Case{{48, 1, 47}, -61, -197, -178, {199, 87}},
       }) {
    PointBurst burst = StillBurst(c.point, {angle(c.a0), angle(c.a1), angle(c.a2), 0, 0, 0});
    UpdateBurst(burst);
    EXPECT_EQ(burst.projected[0].x, c.pixel.x) << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_EQ(burst.projected[0].y, c.pixel.y) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST(PointBurst, PointsAdvanceTheirOwnAnglesEveryFrame) {
  // These speeds are exact in binary, so four steps add up without rounding: 4 * 0.25 = 1.
  PointBurst burst = StillBurst({10, 0, 0}, {0, 0, 0, 0.25f, 0.5f, 0.125f});
  for (int frame = 0; frame < 4; ++frame) UpdateBurst(burst);
  EXPECT_EQ(burst.angles[0].a0, 1.0f);
  EXPECT_EQ(burst.angles[0].a1, 2.0f);
  EXPECT_EQ(burst.angles[0].a2, 0.5f);
}

TEST(PointBurst, PointTooNearKeepsItsLastProjection) {
  // The centre lies at depth 950; this point sits at depth 5.
  PointBurst burst = StillBurst({0, 0, -945}, {});
  // A marker that a projection would overwrite. The point is still transformed, to depth 950 - 945
  // = 5, but its old screen place stays.
  burst.projected[0] = {7, -3};
  UpdateBurst(burst);
  EXPECT_EQ(burst.transformed[0].z, 5.0f);
  EXPECT_EQ(burst.projected[0].x, 7);
  EXPECT_EQ(burst.projected[0].y, -3);
}

TEST(PointBurst, HubAndTipColoursFollowTheBurstAngles) {
  struct Case {
    float a0, a1, a2;
    LineColour hub, tip;
  };
  // cR = trunc(63 cos A1), cG = trunc(63 sin A0), cB = trunc(63 cos A2).
  for (const Case& c : {
           // The hub is 191 plus the colour term and the tip 65 plus it. In the second case 63 *
           // cos 2 = -26.2 is cut to -26, giving red 165 and 39.
           Case{0, 0, 0, {254, 191, 254}, {128, 65, 128}},
           Case{1, 2, -3, {165, 244, 129}, {39, 118, 3}},
       }) {
    PointBurst burst = StillBurst({}, {});
    burst.A0 = c.a0;
    burst.A1 = c.a1;
    burst.A2 = c.a2;
    // Two pixels apart, so the 126 between hub and tip steps exactly.
    burst.projectedCentre = {100, 50};
    burst.projected[0] = {102, 50};
    GlowCanvas canvas;
    canvas.Create();
    DrawBurst(burst, canvas);
    const int hub = 50 * 320 + 100, tip = hub + 2;
    // The canvas gets half of each line colour, rounded down: 165 becomes 82.
    EXPECT_EQ(canvas.red[hub], c.hub.red / 2);
    EXPECT_EQ(canvas.green[hub], c.hub.green / 2);
    EXPECT_EQ(canvas.blue[hub], c.hub.blue / 2);
    EXPECT_EQ(canvas.red[tip], c.tip.red / 2);
    EXPECT_EQ(canvas.green[tip], c.tip.green / 2);
    EXPECT_EQ(canvas.blue[tip], c.tip.blue / 2);
  }
}

TEST(PointBurst, FreeingEmptiesTheArrays) {
  Random random;
  PointBurst burst;
  CreateBurst(burst, random, 5, 10, 20);
  FreeBurst(burst);
  EXPECT_TRUE(burst.base.empty() && burst.angles.empty() && burst.transformed.empty() && burst.projected.empty());
  GlowCanvas canvas;
  canvas.Create();
  // A freed burst still updates and draws safely: it has no lines left.
  UpdateBurst(burst);
  DrawBurst(burst, canvas);
  // Red alone is enough here: a hub's red is at least 191 - 63 = 128, so a drawn line would leave
  // 64 or more.
  for (int i = 0; i < 64000; ++i) ASSERT_EQ(canvas.red[i], 0);
}

}  // namespace
}  // namespace sv
