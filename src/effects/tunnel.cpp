#include "effects/tunnel.h"

namespace sv {

// Not built yet: draws nothing.
void TunnelEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void TunnelEffect::Draw(FrameBuffer frame) { (void)frame; }

void TunnelEffect::Release() {}

}  // namespace sv
