// Slot 14: Ray-cast corridor. The tunnel's ray walk against a flat wall,
// seen a quarter turn about x; shares the tunnel's tables and planes.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "effects/tunnel.h"

namespace sv {

class CorridorEffect {
 public:
  void Setup(const SetupEnv& env, const TunnelEffect& tunnel);
  void Draw(FrameBuffer frame);
  void Release();

  int TextureOffset() const { return offset_; }

 private:
  const TunnelEffect* tunnel_ = nullptr;
  PlanePicture texture_;
  int offset_ = 0;
  // Where the rays of `tracedWindow_` land; the window does not change, so
  // they are cast once.
  std::vector<RayHit> hits_;
  ViewWindow tracedWindow_;
  bool traced_ = false;
};

}  // namespace sv
