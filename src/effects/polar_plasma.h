// Slot 5: Polar plasma with bump light. Owns the polar maps that slots 7, 11
// and 12 read.
#pragma once

#include <array>
#include <vector>

#include "effects/effect.h"

namespace sv {

class PolarPlasmaEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Angle of each pixel about the screen centre in 256ths of a turn, plus 64.
  const std::uint8_t* PolarAngleMap() const { return angle_.data(); }
  // Whole-pixel distance of each pixel from the screen centre, 0..188.
  const std::uint8_t* PolarRadiusMap() const { return radius_.data(); }

  // Light added at cone coordinates (u, v), 0..255 each.
  int Cone(int u, int v) const { return cone_[v * 256 + u]; }
  int C1() const { return c1_; }
  int C2() const { return c2_; }

 private:
  std::vector<std::uint8_t> angle_;
  std::vector<std::uint8_t> radius_;
  std::vector<std::uint8_t> height_;  // this frame's bump heights
  std::vector<std::uint8_t> cone_;    // 256 x 256
  std::array<std::int32_t, 320> k1_{};
  std::array<std::int32_t, 320> k2_{};
  std::array<std::int32_t, 256> k3_{};
  int c1_ = 0;
  int c2_ = 0;
};

}  // namespace sv
