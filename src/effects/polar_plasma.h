// Slot 5: Polar plasma with bump light. Owns the polar maps that slots 7, 11
// and 12 read.
#pragma once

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

 private:
  std::vector<std::uint8_t> angle_;
  std::vector<std::uint8_t> radius_;
};

}  // namespace sv
