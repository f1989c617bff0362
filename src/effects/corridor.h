// Slot 14: Ray-cast corridor.
#pragma once

#include "effects/effect.h"
#include "effects/tunnel.h"

namespace sv {

class CorridorEffect {
 public:
  void Setup(const SetupEnv& env, const TunnelEffect& tunnel);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
