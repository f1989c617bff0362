// Slot 6: Plasma over a picture.
#pragma once

#include "effects/effect.h"

namespace sv {

class PicturePlasmaEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
