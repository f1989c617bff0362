#include "effects/floor.h"

namespace sv {

// Not built yet: draws nothing.
void FloorEffect::Setup(const SetupEnv& env, const TwinPlanesEffect& twinplanes) {
  (void)env;
  (void)twinplanes;
}

void FloorEffect::Draw(FrameBuffer frame) { (void)frame; }
void FloorEffect::DrawFadeIn(FrameBuffer frame, std::int32_t fadeInLevel) { (void)frame; (void)fadeInLevel; }

void FloorEffect::Release() {}

}  // namespace sv
