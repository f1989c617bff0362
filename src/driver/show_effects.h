// All sixteen effect slots, their set-up and release orders, and the draw
// steps the timeline picks from.
#pragma once

#include <functional>

#include "driver/draw_steps.h"
#include "effects/burst_scene.h"
#include "effects/circling_window.h"
#include "effects/corridor.h"
#include "effects/fire.h"
#include "effects/floor.h"
#include "effects/picture_plasma.h"
#include "effects/polar_plasma.h"
#include "effects/polar_table_plasma.h"
#include "effects/polar_textures.h"
#include "effects/ribbons.h"
#include "effects/sectors.h"
#include "effects/spring_ring.h"
#include "effects/tunnel.h"
#include "effects/twin_planes.h"
#include "effects/zoom_overlay.h"

namespace sv {

class ShowEffects final : public DrawSteps {
 public:
  // Runs the fifteen set-up steps in the show's order (which is also the
  // order in which they draw random numbers); `afterEach` runs after every
  // step (the driver prints a dot there).
  void SetupAll(const SetupEnv& env, const std::function<void()>& afterEach = {});
  // The release steps, in slot order.
  void ReleaseAll();

  // The slot's draw step; the floor's fade-in reads the fade-in level, and
  // a number outside the slots draws nothing.
  void Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) override;
  // The closing sequence's step.
  void DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) override;

  // Calls f(effect) for every effect object, in slot order.
  template <class F>
  void ForEachEffect(F&& f) {
    f(tunnel);
    f(circlingWindow);
    f(ribbons);
    f(springRing);
    f(fire);
    f(polarPlasma);
    f(picturePlasma);
    f(polarTablePlasma);
    f(twinPlanes);
    f(floor);
    f(sectors);
    f(polarTextures);
    f(burstScene);
    f(corridor);
    f(zoomOverlay);
  }
  static constexpr int kEffectObjects = 15;

  TunnelEffect tunnel;                    // slot 0
  CirclingWindowEffect circlingWindow;    // slot 1
  RibbonsEffect ribbons;                  // slot 2
  SpringRingEffect springRing;            // slot 3
  FireEffect fire;                        // slot 4
  PolarPlasmaEffect polarPlasma;          // slot 5
  PicturePlasmaEffect picturePlasma;      // slot 6
  PolarTablePlasmaEffect polarTablePlasma;  // slot 7
  TwinPlanesEffect twinPlanes;            // slot 8
  FloorEffect floor;                      // slots 9 and 10
  SectorsEffect sectors;                  // slot 11
  PolarTexturesEffect polarTextures;      // slot 12
  BurstSceneEffect burstScene;            // slot 13
  CorridorEffect corridor;                // slot 14
  ZoomOverlayEffect zoomOverlay;          // slot 15
};

}  // namespace sv
