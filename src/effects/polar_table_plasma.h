// Slot 7: Polar table plasma.
#pragma once

#include "effects/effect.h"
#include "effects/polar_plasma.h"

namespace sv {

class PolarTablePlasmaEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
