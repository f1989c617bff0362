// Slot 9 and 10: Textured floor and its fade-in.
#pragma once

#include "effects/effect.h"
#include "effects/twin_planes.h"

namespace sv {

class FloorEffect {
 public:
  void Setup(const SetupEnv& env, const TwinPlanesEffect& twinplanes);
  void Draw(FrameBuffer frame);  // slot 9
  void DrawFadeIn(FrameBuffer frame, std::int32_t fadeInLevel);  // slot 10
  void Release();
};

}  // namespace sv
