// Slot 15: Zooming picture overlay.
#pragma once

#include "effects/effect.h"

namespace sv {

class ZoomOverlayEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
