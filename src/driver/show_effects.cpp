#include "driver/show_effects.h"

namespace sv {
namespace {

using DrawStep = void (*)(ShowEffects&, FrameBuffer, const FadeCounters&);

// The effect table: one draw step per slot.
constexpr std::array<DrawStep, kEffectSlots> kDrawSteps = {
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.tunnel.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.circlingWindow.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.ribbons.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.springRing.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.fire.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.polarPlasma.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.picturePlasma.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.polarTablePlasma.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.twinPlanes.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.floor.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters& c) { e.floor.DrawFadeIn(f, c.fadeInLevel); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.sectors.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.polarTextures.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.burstScene.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.corridor.Draw(f); },
    [](ShowEffects& e, FrameBuffer f, const FadeCounters&) { e.zoomOverlay.Draw(f); },
};

}  // namespace

void ShowEffects::SetupAll(const SetupEnv& env, const std::function<void()>& afterEach) {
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
  polarTablePlasma.Setup(env, polarPlasma), done();
  twinPlanes.Setup(env), done();
  floor.Setup(env, twinPlanes), done();
  sectors.Setup(env, polarPlasma, twinPlanes), done();
  polarTextures.Setup(env, polarPlasma, twinPlanes), done();
  burstScene.Setup(env), done();
  corridor.Setup(env, tunnel), done();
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

void ShowEffects::Draw(int slot, FrameBuffer frame, const FadeCounters& counters) {
  if (slot < 0 || slot >= kEffectSlots) return;
  kDrawSteps[static_cast<std::size_t>(slot)](*this, frame, counters);
}

void ShowEffects::DrawSectorsFadeOut(FrameBuffer frame, const FadeCounters& counters) {
  sectors.DrawSectorsFadeOut(frame, counters.endFadeLevel);
}

}  // namespace sv
