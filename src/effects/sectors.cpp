#include "effects/sectors.h"

namespace sv {

// Not built yet: draws nothing.
void SectorsEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma, const TwinPlanesEffect& twinplanes) {
  (void)env;
  (void)polarplasma;
  (void)twinplanes;
}

void SectorsEffect::Draw(FrameBuffer frame) { (void)frame; }
void SectorsEffect::DrawSectorsFadeOut(FrameBuffer frame, std::int32_t endFadeLevel) { (void)frame; (void)endFadeLevel; }

void SectorsEffect::Release() {}

}  // namespace sv
