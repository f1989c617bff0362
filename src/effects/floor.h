// Slot 9 and 10: Textured floor and its fade-in.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "effects/texel_tables.h"
#include "effects/twin_planes.h"

namespace sv {

class FloorEffect {
 public:
  void Setup(const SetupEnv& env, const TwinPlanesEffect& twinPlanes);
  void Draw(FrameBuffer frame);  // slot 9
  void DrawFadeIn(FrameBuffer frame, std::int32_t fadeInLevel);  // slot 10
  void Release();

  // Read-only views for checks.
  const std::uint8_t* AngleTable() const { return angle_.data(); }
  const std::uint8_t* DepthTable() const { return depth_.data(); }
  int Scroll() const { return scroll_; }
  int FadeInScroll() const { return fadeInScroll_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(scroll_);
    visit(fadeInScroll_);
  }

 private:
  template <bool kFade>
  void DrawFloor(FrameBuffer frame, int scroll, std::int32_t level);

  const TwinPlanesEffect* twinPlanes_ = nullptr;
  std::vector<std::uint8_t> angle_;  // angle about the centre, plus 128
  std::vector<std::uint8_t> depth_;  // non-zero only below the middle row
  // "ranzig2.jpg", a copy of our own, transposed (depth picks the row) with
  // its rows repeated once, so the scroll is a whole-row offset.
  std::vector<std::uint8_t> texels_;
  std::vector<std::uint16_t> texelIndex_;  // depth * 256 + angle per pixel
  // A texel channel plus the spotlight.
  static constexpr int kChannelSums = 256 + TwinPlanesEffect::kSpotlightMax;
  PackTable<kChannelSums> pack_;      // channel sums to pixel parts
  PackTable<kChannelSums> fadePack_;  // the same at the fade-in's level
  int scroll_ = 0;
  int fadeInScroll_ = 0;
};

}  // namespace sv
