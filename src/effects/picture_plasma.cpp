#include "effects/picture_plasma.h"

namespace sv {

// Not built yet: draws nothing.
void PicturePlasmaEffect::Setup(const SetupEnv& env) {
  (void)env;
}

void PicturePlasmaEffect::Draw(FrameBuffer frame) { (void)frame; }

void PicturePlasmaEffect::Release() {}

}  // namespace sv
