// Slot 6: Plasma over a picture.
#pragma once

#include <array>

#include "effects/effect.h"

namespace sv {

class PicturePlasmaEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(forwardPhase_);
    visit(backwardPhase_);
  }

 private:
  std::array<std::int32_t, 320> wave_{};
  PlanePicture picture_;  // silver.jpg, read as 320 x 200
  // Forms of the wave the draw reads, built at set-up; each is indexed by a
  // byte (an index taken & 255).
  struct WaveForms {
    std::array<std::uint8_t, 256> magnitude;  // |W6[n]|
    std::array<std::uint8_t, 256> low;        // W6[n], low eight bits
    std::array<std::int8_t, 256> sixteenth;   // W6[n] >> 4
    std::array<std::int8_t, 256> quarter;     // W6[n] >> 2
    std::array<std::uint8_t, 256> magnitudeQuarter;  // |W6[n]| >> 2
    std::array<std::uint8_t, 256> field;      // 128 - (W6[n + 64] >> 2)
  };
  WaveForms forms_{};
  // This frame's per-column terms, each taken & 255, named after the step
  // of the chain each starts (with k = c1 + 3c, m = c2 - c, p = W6[k + 64]
  // and q = W6[m] of the formula).
  struct ColumnTerms {
    std::array<std::uint8_t, kScreenWidth> echo;       // q: e = W6[row + q]
    std::array<std::uint8_t, kScreenWidth> inner;      // p + c, added to |e|
    std::array<std::uint8_t, kScreenWidth> swing;      // p: W6[p - row] for q2
    std::array<std::uint8_t, kScreenWidth> outer;      // 8 c1 + W6[q + c], E's index
    std::array<std::uint8_t, kScreenWidth> field;      // q + k, added to (E >> 4) + q2
    std::array<std::uint8_t, kScreenWidth> redShift;   // p - m, added to F for red
    std::array<std::uint8_t, kScreenWidth> blueShift;  // c + k, added to the row for blue
  };
  ColumnTerms columns_{};
  // One row's plasma offsets: red and blue 0..63, green -64..63.
  std::array<std::uint8_t, kScreenWidth> addRed_{};
  std::array<std::int8_t, kScreenWidth> addGreen_{};
  std::array<std::uint8_t, kScreenWidth> addBlue_{};
  // The two phases the plasma moves by (c1 and c2 of its formula): 2
  // forward and 3 back a frame.
  int forwardPhase_ = 0;
  int backwardPhase_ = 0;
};

}  // namespace sv
