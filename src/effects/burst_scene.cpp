#include "effects/burst_scene.h"

namespace sv {

// Not built yet: draws nothing.
void BurstSceneEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void BurstSceneEffect::Draw(FrameBuffer frame) { (void)frame; }

void BurstSceneEffect::Release() {}

}  // namespace sv
