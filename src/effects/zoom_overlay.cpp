#include "effects/zoom_overlay.h"

namespace sv {

// Not built yet: draws nothing.
void ZoomOverlayEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void ZoomOverlayEffect::Draw(FrameBuffer frame) { (void)frame; }

void ZoomOverlayEffect::Release() {}

}  // namespace sv
