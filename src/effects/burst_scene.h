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

 private:
  GlowCanvas canvas_;
  std::vector<PointBurst> bursts_;
};

}  // namespace sv
