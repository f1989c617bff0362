// Slot 1: Window circling over a large picture.
#pragma once

#include "effects/effect.h"

namespace sv {

class CirclingWindowEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
