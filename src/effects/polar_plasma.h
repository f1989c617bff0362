// Slot 5: Polar plasma with bump light. Owns the polar maps that slots 7, 11
// and 12 read.
#pragma once

#include <array>
#include <vector>

#include "common/code_path.h"
#include "effects/effect.h"

namespace sv {

// The plasma's pixels one by one, or sixteen at a time with the byte
// tables as SSSE3 shuffles where the processor has them.
inline constexpr CodePath kPolarPlasmaPaths[] = {CodePath::kPlain, CodePath::kSsse3};

class PolarPlasmaEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame) { Draw(frame, BestPath(kPolarPlasmaPaths)); }
  // `path` must run here (PathRuns).
  void Draw(FrameBuffer frame, CodePath path);
  void Release();

  // Angle of each pixel about the screen centre in 256ths of a turn, plus 64.
  const std::uint8_t* PolarAngleMap() const { return angle_.data(); }
  // Whole-pixel distance of each pixel from the screen centre, 0..188.
  const std::uint8_t* PolarRadiusMap() const { return radius_.data(); }

  // Light added at cone coordinates (u, v), 0..255 each.
  int Cone(int u, int v) const { return cone_[v * 256 + u]; }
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
  std::vector<std::uint8_t> angle_;
  std::vector<std::uint8_t> radius_;
  // This frame's bump heights, after one zero row that serves as the row
  // above the top of the screen.
  std::vector<std::uint8_t> height_;
  std::vector<std::uint8_t> cone_;    // 256 x 256
  // Per pixel, bytes low to high: the frame-independent parts of the chain's
  // indices (2a + K3[d - a] - d, d, a, a + K3[d - a]), all taken & 255.
  std::vector<std::uint32_t> pixelTerms_;
  // max(0, 127 - |k|) for k = -287..287 at k + 287, plain and times 256.
  std::array<std::uint8_t, 576> bump_{};
  std::array<std::uint16_t, 576> bumpRows_{};
  // Each channel's packed bits for a sum 0..381, saturated at 255.
  std::array<std::uint16_t, 384> redBits_{};
  std::array<std::uint16_t, 384> greenBits_{};
  std::array<std::uint16_t, 384> blueBits_{};
  void DrawPixels(FrameBuffer frame);
  void DrawPixelsSsse3(FrameBuffer frame);

  // This frame's chain stages, each indexed by one byte (aligned for the
  // shuffles, which take them sixteen bytes at a time).
  alignas(16) std::array<std::uint8_t, 256> redOf_{};
  alignas(16) std::array<std::uint8_t, 256> greenOf_{};
  alignas(16) std::array<std::uint8_t, 256> blueOf_{};
  alignas(16) std::array<std::uint8_t, 256> heightOf_{};
  alignas(16) std::array<std::uint8_t, 256> lightOf_{};
  // The plasma's sine tables, named as in its formula: K1 = |127 sin(2 pi k
  // / 128)|, K2 = |255 sin(pi k / 128)|, K3 = 64 sin(pi k / 512).
  std::array<std::int32_t, 320> k1_{};
  std::array<std::int32_t, 320> k2_{};
  std::array<std::int32_t, 256> k3_{};
  int c1_ = 0;  // the two phases the plasma moves by, 1 and 2 a frame
  int c2_ = 0;
};

}  // namespace sv
