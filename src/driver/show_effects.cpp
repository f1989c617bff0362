/*
 * One object owns the effects and hands each draw call to the one its slot names. SetupAll must
 * come before drawing, and its order matters twice: the steps share the random sequence in env,
 * and some take an effect that an earlier step has set up. ReleaseAll follows another order, that
 * of the slots.
 */
#include "driver/show_effects.h"

namespace sv {
void ShowEffects::SetupAll(const SetupEnv& env, const std::function<void()>& afterEach) {
  // The default afterEach is an empty function, and calling that would throw, hence the test.
  auto done = [&] {
    if (afterEach) afterEach();
  };
  ribbons.Setup(env), done();
  tunnel.Setup(env), done();
  circlingWindow.Setup(env), done();
  springRing.Setup(env), done();
  fire.Setup(env), done();
  polarPlasma.Setup(env), done();
  picturePlasma.Setup(env), done();
  // This step reads polarPlasma, so it has to stay below that effect's set-up; the later steps
  // that take polarPlasma, twinPlanes or the tunnel's rays are bound in the same way.
  polarTablePlasma.Setup(env, polarPlasma), done();
  twinPlanes.Setup(env), done();
  floor.Setup(env, twinPlanes), done();
  sectors.Setup(env, polarPlasma, twinPlanes), done();
  polarTextures.Setup(env, polarPlasma, twinPlanes), done();
  burstScene.Setup(env), done();
  corridor.Setup(env, tunnel.Rays()), done();
  zoomOverlay.Setup(env), done();
}

void ShowEffects::ReleaseAll() {
  tunnel.Release();
  circlingWindow.Release();
  ribbons.Release();
  springRing.Release();
  fire.Release();
  polarPlasma.Release();
  picturePlasma.Release();
  polarTablePlasma.Release();
  twinPlanes.Release();
  floor.Release();
  sectors.Release();
  polarTextures.Release();
  burstScene.Release();
  corridor.Release();
  zoomOverlay.Release();
}

void ShowEffects::Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) {
  switch (slot) {
    case Slot::kTunnel: return tunnel.Draw(frame);
    case Slot::kCirclingWindow: return circlingWindow.Draw(frame);
    case Slot::kRibbons: return ribbons.Draw(frame);
    case Slot::kSpringRing: return springRing.Draw(frame);
    case Slot::kFire: return fire.Draw(frame);
    case Slot::kPolarPlasma: return polarPlasma.Draw(frame);
    case Slot::kPicturePlasma: return picturePlasma.Draw(frame);
    case Slot::kPolarTablePlasma: return polarTablePlasma.Draw(frame);
    case Slot::kTwinPlanes: return twinPlanes.Draw(frame);
    case Slot::kFloor: return floor.Draw(frame);
    // The floor effect serves two slots, and this is the one case that uses counters.
    case Slot::kFloorFadeIn: return floor.DrawFadeIn(frame, counters.fadeInLevel);
    case Slot::kSectors: return sectors.Draw(frame);
    case Slot::kPolarTextures: return polarTextures.Draw(frame);
    case Slot::kBurstScene: return burstScene.Draw(frame);
    case Slot::kCorridor: return corridor.Draw(frame);
    case Slot::kZoomOverlay: return zoomOverlay.Draw(frame);
  }
}

void ShowEffects::DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) {
  // The closing fade belongs to the sectors effect, which is also the last one the timeline shows.
  sectors.DrawFadeOut(frame, counters.endFadeLevel);
}

}  // namespace sv
