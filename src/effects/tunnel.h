// Slot 0: Ray-cast tunnel.
#pragma once

#include "effects/effect.h"

namespace sv {

class TunnelEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
