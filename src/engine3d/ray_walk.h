// The ray walk of the two ray-cast slots (0, the tunnel; 14, the corridor):
// one ray per pixel pair through a turned view window, met with a surface,
// coloured from a 256x256 texture by depth and angle, washed towards white
// far away, and blurred into the frame. Also what the two slots share: the
// angle tables the view is turned by, the window itself and the colour
// planes of the latest ray-cast frame (RayCaster).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/code_path.h"
#include "common/frame.h"
#include "common/geometry.h"

namespace sv {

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
inline constexpr int kRayPairs = kScreenHeight / 2;
inline constexpr int kRayCount = kRayPairs * kScreenWidth;

// Everything of a ray's colour but the texture offset: the texel at depth
// row k & 255 and angle column u & 255, and how far the colour is washed
// towards white (255 for a white ray, whatever its texel). A skipped ray
// writes nothing.
struct RayHit {
  std::uint16_t texel = 0;  // (k & 255) << 8 | (u & 255)
  std::uint8_t wash = 0;
  bool skipped = false;
};

// The wash of a ray at depth k (|k| below 4048), at index k + 4047: beyond
// depth 512 it is (|k| - 512) * 0.03125 truncated, exact in integers.
inline constexpr auto kRayWash = [] {
  std::array<std::uint8_t, 2 * kRayWhiteDepth - 1> wash{};
  for (int k = 1 - kRayWhiteDepth; k < kRayWhiteDepth; ++k) {
    const int magnitude = k < 0 ? -k : k;
    wash[static_cast<std::size_t>(k + kRayWhiteDepth - 1)] =
        static_cast<std::uint8_t>(magnitude > 512 ? (magnitude - 512) >> 5 : 0);
  }
  return wash;
}();

// White far away, otherwise depth row trunc(depth) with its wash; the angle
// column is still to be added. `depth` is untruncated, so that values far
// outside int range are still white rather than undefined.
inline RayHit HitAtDepth(double depth) {
  if (!(std::fabs(depth) < kRayWhiteDepth)) return {0, 255, false};
  const int k = static_cast<int>(depth);
  return {static_cast<std::uint16_t>((k & 255) << 8), kRayWash[static_cast<std::size_t>(k + kRayWhiteDepth - 1)],
          false};
}

// Texture column trunc(atan2(Y, X) * 255), taken & 255.
inline int AngleColumn(float hitX, float hitY) {
  const float angle = static_cast<float>(std::atan2(static_cast<double>(hitY), static_cast<double>(hitX)) * 255.0);
  return static_cast<int>(angle) & 255;
}

// The walk's paths: the vector one casts the tunnel's rays four at a time,
// takes every walk's angles two at a time and blurs sixteen pixels at a
// time.
inline constexpr CodePath kRayWalkPaths[] = {CodePath::kPlain, CodePath::kSse2};
inline constexpr CodePath kRayWalkPath = kSse2OrPlain;

// AngleColumn of each of `count` rays into `columns`, by `path` (which
// must run here).
void AngleColumns(const float* hitX, const float* hitY, int count, std::uint8_t* columns, CodePath path);

// Where a hit reads the texture: its texel with the depth row moved on by
// the texture offset.
inline unsigned TexelIndex(const RayHit& hit, int offset) {
  return (hit.texel + (static_cast<unsigned>(offset) << 8)) & 0xFFFFu;
}

inline RayColour ShadeHit(const RayHit& hit, int offset, const RayTexture& texture) {
  const unsigned index = TexelIndex(hit, offset);
  const unsigned r = texture.red[index] + hit.wash, g = texture.green[index] + hit.wash,
                 b = texture.blue[index] + hit.wash;
  return {static_cast<std::uint8_t>(r > 255 ? 255 : r), static_cast<std::uint8_t>(g > 255 ? 255 : g),
          static_cast<std::uint8_t>(b > 255 ? 255 : b)};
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
              FrameBuffer frame, CodePath path = kRayWalkPath);

// The same walk in two halves, for a window that stays put: where the rays
// land depends on the window alone, so it can be kept from frame to frame.
// `hits` holds kRayCount rays, row pair by row pair.
template <class Surface>
void TraceRays(const ViewWindow& w, std::span<RayHit, kRayCount> hits, CodePath path = kRayWalkPath);
void ShadeRays(std::span<const RayHit, kRayCount> hits, int& textureOffset, const RayTexture& texture,
               RayPlanes& planes, FrameBuffer frame, CodePath path = kRayWalkPath);

// The state both ray-cast slots draw with: sine and cosine of 256 angle
// steps, the view window before turning (the eye at the origin, the window
// 80x50 at depth 32) and the colour planes. The tunnel owns it; the corridor
// is lent it at set-up.
class RayCaster {
 public:
  void Setup();
  // The planes go; the tables and the window stay.
  void Release();

  const ViewWindow& Window() const { return window_; }
  // Turns `v` about x by `a`, then about y by `b`, then about z by `c`, in
  // steps of 1/256 of a turn, with the tables' single-precision values.
  void RotateByAngles(Vec3& v, int a, int b, int c) const;
  // The window with its four corners turned; the eye stays.
  ViewWindow TurnViewWindow(int a, int b, int c) const;
  // The planes are scratch both ray-cast slots draw into, hence writable
  // through a const owner; nullptr before set-up and after release.
  RayPlanes* Planes() const { return planes_.get(); }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    if (planes_) {
      visit(planes_->red);
      visit(planes_->green);
      visit(planes_->blue);
    }
  }

 private:
  ViewWindow window_;
  std::array<float, 256> sine_{}, cosine_{};
  std::unique_ptr<RayPlanes> planes_;
};

}  // namespace sv
