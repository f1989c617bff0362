// Slot 12: Two blended textures in polar coordinates.
#pragma once

#include "effects/effect.h"
#include "effects/polar_plasma.h"
#include "effects/twin_planes.h"

namespace sv {

class PolarTexturesEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma, const TwinPlanesEffect& twinplanes);
  void Draw(FrameBuffer frame);
  void Release();
};

}  // namespace sv
