// Slot 8: Twin textured planes with spotlight. Owns the spotlight that slots
// 9 to 12 add to their pictures.
#pragma once

#include <vector>

#include "effects/effect.h"

namespace sv {

class TwinPlanesEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Brightness added at each pixel, 0..350, largest at the screen centre.
  const std::int32_t* SpotlightMap() const { return spotlight_.data(); }

 private:
  std::vector<std::int32_t> spotlight_;
};

}  // namespace sv
