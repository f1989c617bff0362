// Slot 12: Two blended textures in polar coordinates.
#pragma once

#include <array>
#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"
#include "effects/texel_tables.h"
#include "effects/twin_planes.h"

namespace sv {

class PolarTexturesEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma, const TwinPlanesEffect& twinPlanes);
  void Draw(FrameBuffer frame);
  void Release();

  // Texel indices into the wobbling and the turning texture for a pixel at
  // angle a and distance d, with this frame's counters.
  struct Texels {
    int wobbling;
    int turning;
  };
  Texels TexelsAt(int a, int d) const {
    return {((d + wave_[wobble_]) & 255) * 256 + ((a + wave_[angleScroll_]) & 255),
            ((d - 15) & 255) * 256 + ((a + angleScroll_ - 15) & 255)};
  }
  int AngleScroll() const { return angleScroll_; }
  int Wobble() const { return wobble_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(angleScroll_);
    visit(wobble_);
  }

 private:
  // The spotlight enters the lane sums limited to -511..512 and raised by 511.
  static constexpr int kLightBias = 511;
  static constexpr int kLaneSums = 255 + 255 + 2 * kLightBias + 2;

  std::array<std::int32_t, 320> wave_{};
  // The textures' (ranzig3.jpg, ranzig2.jpg) texels with red, green and blue in the low three 16-bit
  // lanes of one word, so one add sums both textures in all three channels.
  std::vector<std::uint64_t> wobblingLanes_;
  std::vector<std::uint64_t> turningLanes_;
  // Per pixel: the spotlight, limited to -511..512 and raised by 511, in
  // each of the three low lanes; the angle in bits 48..55, the distance in
  // bits 56..63.
  std::vector<std::uint64_t> pixelTerms_;
  // Packed bits of each channel by the lane sum 0..1533 (spotlight + 511 +
  // both texels).
  PackTable<kLaneSums> pack_;
  int angleScroll_ = 0;  // turns both textures, the wobbling one along the wave
  int wobble_ = 0;       // the wave's phase for the wobbling texture's distance
};

}  // namespace sv
