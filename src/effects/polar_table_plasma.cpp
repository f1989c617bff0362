#include "effects/polar_table_plasma.h"

namespace sv {

// Not built yet: draws nothing.
void PolarTablePlasmaEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma) {
  (void)env;
  (void)polarplasma;
}

void PolarTablePlasmaEffect::Draw(FrameBuffer frame) { (void)frame; }

void PolarTablePlasmaEffect::Release() {}

}  // namespace sv
