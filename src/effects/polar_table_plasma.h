// Slot 7: Polar table plasma.
#pragma once

#include <array>
#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"

namespace sv {

class PolarTablePlasmaEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma);
  void Draw(FrameBuffer frame);
  void Release();

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(slowPhase_);
    visit(fastPhase_);
  }

 private:
  // The plasma's sine tables, named as in its formula (T1 .. T4, built in
  // Setup).
  std::array<std::int32_t, 320> t1_{};
  std::array<std::int32_t, 320> t2_{};
  std::array<std::int32_t, 256> t3_{};
  // T4 is read at (T2 value * 8 * multiplier) >> 4, T2 values being 0..255;
  // no further entries are kept.
  static constexpr std::int32_t kMultiplier = 3;
  std::array<std::int32_t, (255 * 8 * kMultiplier >> 4) + 1> t4_{};
  // Per pixel, from the polar maps at set-up: the frame-independent parts of
  // the chain's indices, bytes (t3[d] + 2a - d, a - d, a, d) low to high.
  std::vector<std::uint32_t> pixelTerms_;
  // This frame's chain stages, each indexed by one byte (built per frame).
  std::array<std::uint8_t, 256> redOf_{};    // by t3[d] + 2a - d
  std::array<std::uint8_t, 256> green1Of_{};  // by red + d
  std::array<std::uint8_t, 256> green2Of_{};  // by red
  std::array<std::uint8_t, 256> green3Of_{};  // by a - d
  std::array<std::uint8_t, 256> blueOf_{};    // by green + a
  // The two phases the plasma moves by (ca and cb of its formula), 2 and 4
  // a frame.
  int slowPhase_ = 0;
  int fastPhase_ = 0;
};

}  // namespace sv
