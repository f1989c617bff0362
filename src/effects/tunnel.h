// Slot 0: Ray-cast tunnel. Owns the angle tables, the view window and the
// colour planes that the corridor (slot 14) shares, and the ray walk both
// slots run.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/effect.h"

namespace sv {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

// The eye and the four corners of the window the rays pass through.
struct ViewWindow {
  Vec3 eye;
  Vec3 corner1;  // top-left, start of row 0
  Vec3 corner2;  // top-right, gives the column step
  Vec3 corner3;  // bottom-right, turned along but never used
  Vec3 corner4;  // bottom-left, gives the row step
};

// The unblurred colour of the latest ray-cast frame, one byte plane per
// channel, indexed like the frame.
struct RayPlanes {
  std::vector<std::uint8_t> red, green, blue;
};

// A 256x256 texture read at v * 256 + u.
struct RayTexture {
  const std::uint8_t* red;
  const std::uint8_t* green;
  const std::uint8_t* blue;
};

struct RayColour {
  std::uint8_t r, g, b;
  bool operator==(const RayColour&) const = default;
};

inline constexpr int kRayWhiteDepth = 4048;

// Colour of one ray: white far away, otherwise the texel at depth row
// k + o and angle column trunc(atan2(Y, X) * 255), washed towards white
// beyond depth 512. `depth` is the untruncated depth, so that values far
// outside int range are still white rather than undefined.
inline RayColour ShadeRay(double depth, float hitX, float hitY, int offset, const RayTexture& texture) {
  if (!(std::fabs(depth) < kRayWhiteDepth)) return {255, 255, 255};
  const int k = static_cast<int>(depth);
  const float angle = static_cast<float>(std::atan2(static_cast<double>(hitY), static_cast<double>(hitX)) * 255.0);
  const int u = static_cast<int>(angle);
  const int v = k + offset;
  const int index = ((v & 255) << 8) + (u & 255);
  int r = texture.red[index], g = texture.green[index], b = texture.blue[index];
  const int magnitude = k < 0 ? -k : k;
  const float s = static_cast<float>(magnitude - 512.0);
  if (s > 0) {
    const int add = static_cast<int>(s * 0.03125);
    r = r + add > 255 ? 255 : r + add;
    g = g + add > 255 ? 255 : g + add;
    b = b + add > 255 ? 255 : b + add;
  }
  return {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
}

// The tunnel: rays meet a surface around the z axis.
struct TunnelSurface {
  static bool Scale(const Vec3& d, float& t) {
    const float r2 = d.x * d.x + d.y * d.y;
    if (r2 == 0.0f) return false;
    t = static_cast<float>(262144.0 / r2);
    return true;
  }
  static double Depth(float t, const Vec3& d, const Vec3& eye) {
    const float z = t * d.z + eye.z;
    return z * 0.0078125;
  }
};

// The corridor: rays meet the flat wall x = 512 (on either side of the eye).
struct WallSurface {
  static bool Scale(const Vec3& d, float& t) {
    if (d.x == 0.0f) return false;
    t = static_cast<float>(512.0 / d.x);
    return true;
  }
  static double Depth(float t, const Vec3& d, const Vec3& eye) {
    const float z = t * d.z + eye.z;
    return z;
  }
};

// Casts one ray per pixel pair through the turned window `w`, advancing the
// texture offset by 8 first, and writes the planes and the blurred frame.
// Skipped rays leave their pixels alone. Defined for the two surfaces above.
template <class Surface>
void WalkRays(const ViewWindow& w, int& textureOffset, const RayTexture& texture, RayPlanes& planes,
              FrameBuffer frame);

class TunnelEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Shared with the corridor.
  const float* SineTable256() const { return sine_.data(); }
  const float* CosineTable256() const { return cosine_.data(); }
  const ViewWindow& Window() const { return window_; }
  // The planes are scratch both ray-cast slots draw into, hence writable
  // through a const owner; nullptr before set-up and after release.
  RayPlanes* SharedRayPlanes() const { return planes_.get(); }

  void RotateByAngles(Vec3& v, int a, int b, int c) const;
  ViewWindow TurnViewWindow(int a, int b, int c) const;

  // Read-only views of the animation state.
  int AngleX() const { return a_; }
  int AngleY() const { return b_; }
  int AngleZ() const { return c_; }
  int TextureOffset() const { return offset_; }
  std::int32_t StartDelay() const { return delay_; }

 private:
  PlanePicture texture_;
  ViewWindow window_;
  std::vector<float> sine_, cosine_;
  std::unique_ptr<RayPlanes> planes_;
  int a_ = 0;
  int b_ = 0;
  int c_ = 0;
  std::int32_t delay_ = 8;
  int offset_ = 0;
};

}  // namespace sv
