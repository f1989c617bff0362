#include "effects/spring_ring.h"

namespace sv {

// Not built yet: draws nothing.
void SpringRingEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void SpringRingEffect::Draw(FrameBuffer frame) { (void)frame; }

void SpringRingEffect::Release() {}

}  // namespace sv
