// The sixteen effect slots by name, and the draw steps the timeline calls:
// the show's effects (ShowEffects), a recording stand-in in tests.
#pragma once

#include "common/frame.h"
#include "effects/effect.h"

namespace sv {

// Slots are numbered as the schedule and the capture tool's --slot know
// them; slots 9 and 10 are one effect, drawn plainly or fading in.
enum class Slot : int {
  kTunnel = 0,
  kCirclingWindow = 1,
  kRibbons = 2,
  kSpringRing = 3,
  kFire = 4,
  kPolarPlasma = 5,
  kPicturePlasma = 6,
  kPolarTablePlasma = 7,
  kTwinPlanes = 8,
  kFloor = 9,
  kFloorFadeIn = 10,
  kSectors = 11,
  kPolarTextures = 12,
  kBurstScene = 13,
  kCorridor = 14,
  kZoomOverlay = 15,
};

// How many slots there are: 0 .. kEffectSlots - 1.
inline constexpr int kEffectSlots = static_cast<int>(Slot::kZoomOverlay) + 1;

constexpr int SlotNumber(Slot slot) { return static_cast<int>(slot); }

class DrawSteps {
 public:
  virtual ~DrawSteps() = default;
  // Draws the slot's next frame; the floor's fade-in reads the fade-in level.
  virtual void Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) = 0;
  // One step of the closing fade, at the end-fade level.
  virtual void DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) = 0;
};

}  // namespace sv
