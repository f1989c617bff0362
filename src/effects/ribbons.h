// Slot 2: Additive glowing ribbons.
#pragma once

#include "effects/effect.h"

namespace sv {

class RibbonsEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
