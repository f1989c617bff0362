#include "effects/fire.h"

namespace sv {

// Not built yet: draws nothing.
void FireEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void FireEffect::Draw(FrameBuffer frame) { (void)frame; }

void FireEffect::Release() {}

}  // namespace sv
