#include "effects/polar_textures.h"

namespace sv {

// Not built yet: draws nothing.
void PolarTexturesEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma, const TwinPlanesEffect& twinplanes) {
  (void)env;
  (void)polarplasma;
  (void)twinplanes;
}

void PolarTexturesEffect::Draw(FrameBuffer frame) { (void)frame; }

void PolarTexturesEffect::Release() {}

}  // namespace sv
