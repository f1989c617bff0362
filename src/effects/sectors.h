// Slot 11: Wobbling textured sectors and the closing fade.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"
#include "effects/texel_tables.h"
#include "effects/twin_planes.h"

namespace sv {

class SectorsEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma, const TwinPlanesEffect& twinPlanes);
  void Draw(FrameBuffer frame);  // slot 11
  void DrawFadeOut(FrameBuffer frame, std::int32_t endFadeLevel);
  void Release();

  // Read-only views for checks.
  const std::uint8_t* DepthTable() const { return depth_.data(); }
  const std::int32_t* WaveTable() const { return wave_.data(); }
  int DepthScroll() const { return depthScroll_; }
  int AngleScroll() const { return angleScroll_; }
  int FadeDepthScroll() const { return fadeDepthScroll_; }
  int FadeAngleScroll() const { return fadeAngleScroll_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(depthScroll_);
    visit(angleScroll_);
    visit(fadeDepthScroll_);
    visit(fadeAngleScroll_);
  }

 private:
  template <bool kFade>
  void DrawSectors(FrameBuffer frame, int p, int q, std::int32_t level);

  const TwinPlanesEffect* twinPlanes_ = nullptr;
  std::vector<std::uint8_t> depth_;  // non-zero only where y * (x + y) > 0
  std::vector<std::int32_t> wave_;   // the angle's wobble
  // "ranzig3.jpg", a copy of our own, repeated once across and once down,
  // so both scrolls are an offset.
  std::vector<std::uint8_t> texels_;
  // angle * 512 + depth per pixel, from the polar plasma's angle map as it
  // stands at set-up (made before ours, never changed).
  std::vector<std::uint32_t> texelIndex_;
  // A texel channel plus the spotlight.
  static constexpr int kChannelSums = 256 + TwinPlanesEffect::kSpotlightMax;
  PackTable<kChannelSums> pack_;      // channel sums to pixel parts
  PackTable<kChannelSums> fadePack_;  // the same less the closing fade's level
  int depthScroll_ = 0, angleScroll_ = 0;          // slot 11
  int fadeDepthScroll_ = 0, fadeAngleScroll_ = 0;  // the closing fade, independent of slot 11's
};

}  // namespace sv
