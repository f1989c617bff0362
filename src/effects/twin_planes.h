// Slot 8: Twin textured planes with spotlight. Owns the spotlight that slots
// 9 to 12 add to their pictures.
#pragma once

#include <vector>

#include "effects/effect.h"
#include "effects/texel_tables.h"

namespace sv {

class TwinPlanesEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Brightness added at each pixel, 0..kSpotlightMax, largest at the screen
  // centre.
  static constexpr int kSpotlightMax = 350;
  const std::int32_t* SpotlightMap() const { return spotlight_.data(); }

  // Read-only views for checks.
  const std::uint8_t* AngleTable() const { return angle_.data(); }
  const std::uint8_t* DepthAbove() const { return depthAbove_.data(); }
  const std::uint8_t* DepthBelow() const { return depthBelow_.data(); }
  int Scroll() const { return scroll_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(scroll_);
  }

 private:
  std::vector<std::int32_t> spotlight_;
  std::vector<std::uint8_t> angle_;       // angle about the centre, two turns of 0..255, plus 128
  std::vector<std::uint8_t> depthAbove_;  // non-zero only where x + y < 0
  std::vector<std::uint8_t> depthBelow_;  // non-zero only where x + y > 0
  // "ranzig3.jpg" and "ranzig2.jpg" with their rows repeated once, so the
  // scroll is a whole-row offset.
  std::vector<std::uint8_t> nearTexels_;
  std::vector<std::uint8_t> farTexels_;
  std::vector<std::uint16_t> nearIndex_;  // angle * 256 + depth above, per pixel
  std::vector<std::uint16_t> farIndex_;   // depth below * 256 + angle, per pixel
  // Two texel channels plus the spotlight.
  static constexpr int kChannelSums = 511 + kSpotlightMax;
  PackTable<kChannelSums> pack_;  // channel sums to halved, limited pixel parts
  int scroll_ = 0;
};

}  // namespace sv
