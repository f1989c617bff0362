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

  // One pixel from the picture's channels and the plasma's three offsets:
  // red and blue saturate at 255, a negative green keeps its low bits.
  static Pixel Shade(int red, int green, int blue, int a1, int a2, int a3);

  int C1() const { return c1_; }
  int C2() const { return c2_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(c1_);
    visit(c2_);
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
    std::array<std::uint8_t, 256> magnitude_quarter;  // |W6[n]| >> 2
    std::array<std::uint8_t, 256> field;      // 128 - (W6[n + 64] >> 2)
  };
  WaveForms forms_{};
  // This frame's per-column terms, each taken & 255.
  struct ColumnTerms {
    std::array<std::uint8_t, kScreenWidth> q;           // W6[m]
    std::array<std::uint8_t, kScreenWidth> p_c;         // p + c
    std::array<std::uint8_t, kScreenWidth> p;           // p
    std::array<std::uint8_t, kScreenWidth> c1_q_c;      // 8 c1 + W6[q + c]
    std::array<std::uint8_t, kScreenWidth> q_k;         // q + k
    std::array<std::uint8_t, kScreenWidth> p_m;         // p - m
    std::array<std::uint8_t, kScreenWidth> c_k;         // c + k
  };
  ColumnTerms columns_{};
  // One row's plasma offsets: red and blue 0..63, green -64..63.
  std::array<std::uint8_t, kScreenWidth> addRed_{};
  std::array<std::int8_t, kScreenWidth> addGreen_{};
  std::array<std::uint8_t, kScreenWidth> addBlue_{};
  int c1_ = 0;  // the two phases the plasma moves by, 2 and -3 a frame
  int c2_ = 0;
};

}  // namespace sv
