// Slot 14: Ray-cast corridor. The ray walk against a flat wall, seen a
// quarter turn about x; draws with the tunnel's RayCaster.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "engine3d/ray_walk.h"

namespace sv {

class CorridorEffect {
 public:
  void Setup(const SetupEnv& env, const RayCaster& rays);
  void Draw(FrameBuffer frame);
  void Release();

  int TextureOffset() const { return offset_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    // The traced rays are a cache of the window, kept valid by the draw.
    visit(offset_);
  }

 private:
  const RayCaster* rays_ = nullptr;
  PlanePicture texture_;
  int offset_ = 0;
  // Where the rays of `tracedWindow_` land; the window does not change, so
  // they are cast once.
  std::vector<RayHit> hits_;
  ViewWindow tracedWindow_;
  bool traced_ = false;
};

}  // namespace sv
