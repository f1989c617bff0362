// Slot 11: Wobbling textured sectors and the closing fade.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"
#include "effects/twin_planes.h"

namespace sv {

class SectorsEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma, const TwinPlanesEffect& twinplanes);
  void Draw(FrameBuffer frame);  // slot 11
  void DrawSectorsFadeOut(FrameBuffer frame, std::int32_t endFadeLevel);
  void Release();

  // Read-only views for checks.
  const std::uint8_t* DepthTable() const { return depth_.data(); }
  const std::int32_t* WaveTable() const { return wave_.data(); }
  int DepthScroll() const { return p_; }
  int AngleScroll() const { return q_; }
  int FadeDepthScroll() const { return pf_; }
  int FadeAngleScroll() const { return qf_; }

 private:
  template <bool kFade>
  void DrawSectors(FrameBuffer frame, int p, int q, std::int32_t level);

  const PolarPlasmaEffect* polarPlasma_ = nullptr;
  const TwinPlanesEffect* twinPlanes_ = nullptr;
  std::vector<std::uint8_t> depth_;  // non-zero only where y * (x + y) > 0
  std::vector<std::int32_t> wave_;   // the angle's wobble
  PlanePicture texture_;             // "ranzig3.jpg", a copy of our own
  int p_ = 0, q_ = 0;                // slot 11
  int pf_ = 0, qf_ = 0;              // the closing fade, independent of slot 11's
};

}  // namespace sv
