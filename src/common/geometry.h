// The geometry types shared by the 3D effects and the engine: points and
// directions in single precision, and whole screen pixels.
#pragma once

#include <cstdint>

namespace sv {

// A point or direction on the plane.
struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const Vec2&) const = default;
};

// A point or direction in view space.
struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const Vec3&) const = default;
};

// A position on the screen in whole pixels (may lie off the screen).
struct ScreenPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

}  // namespace sv
