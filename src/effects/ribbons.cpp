#include "effects/ribbons.h"

namespace sv {

// Not built yet: draws nothing.
void RibbonsEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void RibbonsEffect::Draw(FrameBuffer frame) { (void)frame; }

void RibbonsEffect::Release() {}

}  // namespace sv
