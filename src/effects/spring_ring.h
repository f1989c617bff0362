// Slot 3: Spring ring over a picture.
#pragma once

#include "effects/effect.h"

namespace sv {

class SpringRingEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
