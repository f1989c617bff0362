// Slot 11: Wobbling textured sectors and the closing fade.
#pragma once

#include "effects/effect.h"
#include "effects/polar_plasma.h"
#include "effects/twin_planes.h"

namespace sv {

class SectorsEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma, const TwinPlanesEffect& twinplanes);
  void Draw(FrameBuffer frame);  // slot 11
  void DrawSectorsFadeOut(FrameBuffer frame, std::int32_t endFadeLevel);
  void Release();
};

}  // namespace sv
