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

 private:
  std::array<std::int32_t, 320> wave_{};
  PlanePicture picture_;  // silver.jpg, read as 320 x 200
  int c1_ = 0;
  int c2_ = 0;
};

}  // namespace sv
