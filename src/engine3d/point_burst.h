// A spinning point burst: a cloud of points, each tumbling on its own,
// around a centre that travels a looping path; drawn as gradient lines from
// the projected centre to every projected point.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry.h"
#include "common/random.h"
#include "engine3d/glow_canvas.h"

namespace sv {

// Rotation angles about y, x and z (radians) and their speeds per frame.
struct PointAngles {
  float a0 = 0.0f;
  float a1 = 0.0f;
  float a2 = 0.0f;
  float w0 = 0.0f;
  float w1 = 0.0f;
  float w2 = 0.0f;
};

// View space seen from the origin: x right, y up, z away from the viewer.
struct PointBurst {
  std::vector<Vec3> base;          // relative to the centre, fixed at creation
  std::vector<PointAngles> angles;  // per point
  std::vector<Vec3> transformed;   // this frame's rotated and moved points
  std::vector<ScreenPoint> projected;
  std::int32_t lastIndex = -1;
  Vec3 centre;
  Vec3 translation;
  ScreenPoint projectedCentre;
  float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f;  // drive the centre's path and the colour
  float S0 = 0.0f, S1 = 0.0f, S2 = 0.0f;  // added to A0, A1, A2 each frame

  int PointCount() const { return static_cast<int>(base.size()); }
};

// Calls visit(member) for everything UpdateBurst changes (the base points
// stay as created), for the show's snapshots.
template <class Visit>
void VisitBurstState(PointBurst& burst, Visit& visit) {
  visit(burst.angles);
  visit(burst.transformed);
  visit(burst.projected);
  visit(burst.lastIndex);
  visit(burst.centre);
  visit(burst.translation);
  visit(burst.projectedCentre);
  for (float* f : {&burst.A0, &burst.A1, &burst.A2, &burst.S0, &burst.S1, &burst.S2}) visit(*f);
}

// n points whose coordinates have magnitudes rmin .. rmax - 1, all three of
// a point sharing one sign. Draws 6 + 10 n numbers from the generator.
void CreateBurst(PointBurst& burst, Random& random, int n, int rmin, int rmax);

// One frame: moves the centre, turns every point and projects them.
void UpdateBurst(PointBurst& burst);

// Lines from the hub to every point, bright at the hub and dim at the tips;
// uses the projection of the last UpdateBurst.
void DrawBurst(const PointBurst& burst, GlowCanvas& canvas);

void FreeBurst(PointBurst& burst);

}  // namespace sv
