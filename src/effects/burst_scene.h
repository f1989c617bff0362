// Slot 13: Point-burst scene.
#pragma once

#include "effects/effect.h"

namespace sv {

class BurstSceneEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
