// Slot 4: Mesh-warped palette fire.
#pragma once

#include "effects/effect.h"

namespace sv {

class FireEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
