// All sixteen effect slots, their set-up and release orders, and the table
// of draw steps the timeline picks from.
#pragma once

#include <array>
#include <functional>
#include <memory>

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

inline constexpr int kEffectSlots = 16;

class ShowEffects {
 public:
  // Runs the fifteen set-up steps in the show's order (which is also the
  // order in which they draw random numbers); `afterEach` runs after every
  // step (the driver prints a dot there).
  void SetupAll(const SetupEnv& env, const std::function<void()>& afterEach = {});
  // The release steps, in slot order.
  void ReleaseAll();

  // Draw step of slot 0..15; slot 10 reads the fade-in level.
  void Draw(int slot, FrameBuffer frame, const FadeCounters& counters);
  // The closing sequence's step.
  void DrawSectorsFadeOut(FrameBuffer frame, const FadeCounters& counters);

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
