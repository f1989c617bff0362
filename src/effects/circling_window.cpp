#include "effects/circling_window.h"

namespace sv {

// Not built yet: draws nothing.
void CirclingWindowEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void CirclingWindowEffect::Draw(FrameBuffer frame) { (void)frame; }

void CirclingWindowEffect::Release() {}

}  // namespace sv
