// Slot 0: Ray-cast tunnel. The ray walk against a tube around the z axis,
// the view turning about x and z after a short delay; owns the RayCaster
// (angle tables, view window, colour planes) the corridor (slot 14) shares.
#pragma once

#include <cstdint>

#include "effects/effect.h"
#include "engine3d/ray_walk.h"

namespace sv {

class TunnelEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Shared with the corridor.
  const RayCaster& Rays() const { return rays_; }

  // Read-only views of the animation state.
  int AngleX() const { return angleX_; }
  int AngleY() const { return angleY_; }
  int AngleZ() const { return angleZ_; }
  int TextureOffset() const { return offset_; }
  std::int32_t StartDelay() const { return delay_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    rays_.VisitState(visit);
    visit(angleX_);
    visit(angleY_);
    visit(angleZ_);
    visit(delay_);
    visit(offset_);
  }

 private:
  PlanePicture texture_;
  RayCaster rays_;
  int angleX_ = 0;
  int angleY_ = 0;  // never turns
  int angleZ_ = 0;
  std::int32_t delay_ = 8;  // frames before the view starts turning
  int offset_ = 0;          // the texture's depth offset, 8 more each frame
};

}  // namespace sv
