#include "effects/corridor.h"

namespace sv {

// Not built yet: draws nothing.
void CorridorEffect::Setup(const SetupEnv& env, const TunnelEffect& tunnel) {
  (void)env;
  (void)tunnel;
}

void CorridorEffect::Draw(FrameBuffer frame) { (void)frame; }

void CorridorEffect::Release() {}

}  // namespace sv
