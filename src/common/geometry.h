// Small geometry types shared by the 3D effects.
#pragma once

#include <cstdint>

namespace sv {

// A point or direction in view space, single precision.
struct Vec3f {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

// A position on the screen in whole pixels (may lie off the screen).
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

}  // namespace sv
