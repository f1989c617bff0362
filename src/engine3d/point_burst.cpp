/*
 * Keeps a cloud of points tumbling around a moving centre and draws it as lines into a glow
 * canvas. CreateBurst sizes four arrays that share one index per point and fills the fixed
 * offsets, angles and speeds from the generator. UpdateBurst then advances the angles and writes
 * the projected positions, which DrawBurst only reads, so an update has to come before each draw
 * that should show movement.
 */
#include "engine3d/point_burst.h"

#include <cmath>
#include <cstdint>

namespace sv {
namespace {

// Points at depth 10 or less are not projected; they keep last frame's
// screen position.
constexpr float kNearestDepth = 10.0f;

// Truncation toward zero that stays defined for any float; on-screen
// values are unchanged.
std::int32_t TruncToInt32(float value) {
  // NaN fails both range tests below and would reach the cast, where the conversion is undefined.
  if (value != value) return 0;
  if (value < -2147483648.0f) return INT32_MIN;
  // The bound is 2^31 because INT32_MAX itself has no exact float form.
  if (value >= 2147483648.0f) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

void Project(const Vec3& p, ScreenPoint& out) {
  // Written as a negation so that a NaN depth is rejected too.
  if (!(p.z > kNearestDepth)) return;
  // At depth 512 the scale is 0.5, so the point (100, 100) lands on column 210, row 50.
  const float scale = 256 / p.z;
  out.x = TruncToInt32(scale * p.x + 160);
  out.y = TruncToInt32(100 - scale * p.y);
}

// 0.001 * RandomBelow(100): 0 to 0.099.
float SmallAngle(Random& random) { return static_cast<float>(0.001 * RandomBelow(random, 100)); }

// Gives -314 to 314, which callers scale to angles of about -3.14 to 3.14 or speeds of about
// -0.157 to 0.157.
int SpreadDraw(Random& random) { return RandomBelow(random, 629) - 314; }

}  // namespace

void CreateBurst(PointBurst& burst, Random& random, int n, int rmin, int rmax) {
  const int count = n > 0 ? n : 0;
  burst.base.assign(count, Vec3{});
  burst.angles.assign(count, PointAngles{});
  burst.transformed.assign(count, Vec3{});
  burst.projected.assign(count, ScreenPoint{});

  // The order of the draws, here and in the loop, decides which burst a given generator state
  // produces.
  burst.A2 = SmallAngle(random);
  burst.A1 = SmallAngle(random);
  burst.A0 = SmallAngle(random);
  burst.S2 = SmallAngle(random);
  burst.S1 = SmallAngle(random);
  burst.S0 = SmallAngle(random);
  burst.lastIndex = count - 1;

  for (int i = 0; i < count; ++i) {
    const int sign = RandomBelow(random, 2) == 0 ? -1 : 1;
    Vec3& p = burst.base[i];
    p.z = static_cast<float>(sign * (rmin + RandomBelow(random, rmax - rmin)));
    p.y = static_cast<float>(sign * (rmin + RandomBelow(random, rmax - rmin)));
    p.x = static_cast<float>(sign * (rmin + RandomBelow(random, rmax - rmin)));
    PointAngles& a = burst.angles[i];
    a.a2 = static_cast<float>(0.01 * SpreadDraw(random));
    a.a1 = static_cast<float>(0.01 * SpreadDraw(random));
    a.a0 = static_cast<float>(0.01 * SpreadDraw(random));
    a.w2 = static_cast<float>(0.0005 * SpreadDraw(random));
    a.w1 = static_cast<float>(0.0005 * SpreadDraw(random));
    a.w0 = static_cast<float>(0.0005 * SpreadDraw(random));
  }
}

void UpdateBurst(PointBurst& burst) {
  // The centre comes from the angles before this frame's step.
  const double a0 = burst.A0, a1 = burst.A1, a2 = burst.A2;
  burst.centre.x = static_cast<float>(200 * std::sin(std::sin(a1) + std::cos(a0) + a2));
  burst.centre.y = static_cast<float>(200 * std::cos(a0 + std::sin(a1) + std::cos(a2)));
  // Depth stays within 350 to 950, beyond the near limit, so the centre is projected anew each
  // frame.
  burst.centre.z = static_cast<float>(300 * std::cos(a0) + 650);
  burst.translation = burst.centre;

  burst.A0 += burst.S0;
  burst.A1 += burst.S1;
  burst.A2 += burst.S2;

  Project(burst.translation, burst.projectedCentre);

  const Vec3 move = burst.translation;
  const int count = burst.PointCount();
  for (int i = 0; i < count; ++i) {
    // Starting from the fixed offset with accumulated angles keeps rounding from slowly deforming
    // the cloud.
    Vec3 t = burst.base[i];
    PointAngles& a = burst.angles[i];
    a.a0 += a.w0;
    a.a1 += a.w1;
    a.a2 += a.w2;

    // Each turn works on the float results of the one before.
    const double c0 = std::cos(double{a.a0}), s0 = std::sin(double{a.a0});
    const float x1 = static_cast<float>(t.x * c0 - t.z * s0);
    const float z1 = static_cast<float>(t.x * s0 + t.z * c0);

    const double c1 = std::cos(double{a.a1}), s1 = std::sin(double{a.a1});
    const float y2 = static_cast<float>(t.y * c1 + z1 * s1);
    const float z2 = static_cast<float>(z1 * c1 - t.y * s1);

    const double c2 = std::cos(double{a.a2}), s2 = std::sin(double{a.a2});
    const float x3 = static_cast<float>(x1 * c2 - y2 * s2);
    const float y3 = static_cast<float>(x1 * s2 + y2 * c2);

    t.x = x3 + move.x;
    t.y = y3 + move.y;
    t.z = z2 + move.z;
    burst.transformed[i] = t;
    Project(t, burst.projected[i]);
  }
}

void DrawBurst(const PointBurst& burst, GlowCanvas& canvas) {
  // The colour phase is 0 for every burst, so the offsets follow the burst
  // angles themselves.
  const int cR = static_cast<int>(63 * std::cos(double{burst.A1}));
  const int cG = static_cast<int>(63 * std::sin(double{burst.A0}));
  const int cB = static_cast<int>(63 * std::cos(double{burst.A2}));
  // The offsets lie in -63 to 63, so hub components span 128 to 254 and tip components 2 to 128,
  // and neither cast wraps.
  const LineColour hub{static_cast<std::uint8_t>(191 + cR), static_cast<std::uint8_t>(191 + cG),
                       static_cast<std::uint8_t>(191 + cB)};
  const LineColour tip{static_cast<std::uint8_t>(65 + cR), static_cast<std::uint8_t>(65 + cG),
                       static_cast<std::uint8_t>(65 + cB)};

  const ScreenPoint from = burst.projectedCentre;
  for (const ScreenPoint& to : burst.projected) DrawGradientLine(canvas, from.x, from.y, to.x, to.y, hub, tip);
}

void FreeBurst(PointBurst& burst) {
  // With the arrays empty, PointCount is 0: a later update moves only the centre and a later draw
  // adds no lines.
  burst.base = {};
  burst.angles = {};
  burst.transformed = {};
  burst.projected = {};
}

}  // namespace sv
