// Slot N: Example rings. A template for a new effect: copy this pair to
// src/effects/<name>.h/.cpp, rename the class, and register it as
// docs/NEW_EFFECT.md describes.
//
// It shows the usual pieces: a picture loaded at set-up and made safe to
// read, a table computed once at set-up, a table read from the effect that
// owns it (slot 5's polar maps), and a counter that moves one fixed step per
// drawn frame.
#pragma once

#include <cstdint>
#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"

namespace sv {

class ExampleRingsEffect {
 public:
  // Runs once at start-up, after every effect before it in the set-up
  // order. Takes the owners of the shared tables it reads; they are set up
  // first, so their tables are ready here.
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma);
  // Writes every pixel of the frame and advances the animation one step.
  // Allocates nothing.
  void Draw(FrameBuffer frame);
  // Runs once at shutdown. Frees what Setup made.
  void Release();

  // Read-only views of the state, for tests.
  int Phase() const { return phase_; }

  // Calls visit(member) for everything Draw changes, in a fixed order: the
  // show's snapshots for seeking keep and restore exactly these
  // (driver/seek.h). Tables made at set-up stay out.
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(phase_);
  }

 private:
  // Borrowed: owned by slot 5, alive from its Setup to its Release.
  const PolarPlasmaEffect* polarPlasma_ = nullptr;
  PlanePicture texture_;             // the tunnel's texture, 256x256
  std::vector<std::uint8_t> shade_;  // brightness by distance from the centre, 256 entries
  int phase_ = 0;                    // 0..255, one step per frame
};

}  // namespace sv
