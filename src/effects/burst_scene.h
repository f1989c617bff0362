// Slot 13: Point-burst scene. Thirty spiky balls of glowing lines fly on
// looping paths; nothing is erased, the blur leaves their trails.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "engine3d/glow_canvas.h"
#include "engine3d/point_burst.h"

namespace sv {

class BurstSceneEffect {
 public:
  static constexpr int kBursts = 30;

  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  const GlowCanvas& Canvas() const { return canvas_; }
  const std::vector<PointBurst>& Bursts() const { return bursts_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(canvas_.red);
    visit(canvas_.green);
    visit(canvas_.blue);
    for (PointBurst& burst : bursts_) VisitBurstState(burst, visit);
  }

 private:
  GlowCanvas canvas_;
  std::vector<PointBurst> bursts_;
};

}  // namespace sv
