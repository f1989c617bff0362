#include "effects/tunnel.h"

#include <limits>

namespace sv {

template <class Surface>
void WalkRays(const ViewWindow& w, int& textureOffset, const RayTexture& texture, RayPlanes& planes,
              FrameBuffer frame) {
  const Vec3 eye = w.eye;
  const Vec3 c1 = w.corner1, c2 = w.corner2, c4 = w.corner4;
  // The row step has no x part: rows are not turned with the window.
  const Vec3 h{static_cast<float>((c2.x - c1.x) * 0.003125), static_cast<float>((c2.y - c1.y) * 0.003125),
               static_cast<float>((c2.z - c1.z) * 0.003125)};
  const float vy = static_cast<float>((c4.y - c1.y) * 0.005);
  const float vz = static_cast<float>((c4.z - c1.z) * 0.005);

  textureOffset = (textureOffset + 8) & 255;
  const int o = textureOffset;

  std::uint8_t* const red = planes.red.data();
  std::uint8_t* const green = planes.green.data();
  std::uint8_t* const blue = planes.blue.data();

  // Steps are added, not recomputed, so rounding accumulates as it should.
  const float rowX = c1.x;
  float rowY = c1.y + 50 * vy;
  float rowZ = c1.z;
  for (int pair = 0; pair < 100; ++pair) {
    const int y = 2 * pair;
    float dx = rowX, dy = rowY, dz = rowZ;
    for (int x = 0; x < kScreenWidth; ++x, dx += h.x, dy += h.y, dz += h.z) {
      const Vec3 d{dx - eye.x, dy - eye.y, dz - eye.z};
      float t;
      if (!Surface::Scale(d, t)) continue;  // nothing written at all
      const float hitX = t * d.x + eye.x;
      const float hitY = t * d.y + eye.y;
      const RayColour c = ShadeRay(Surface::Depth(t, d, eye), hitX, hitY, o, texture);

      const int i = y * kScreenWidth + x;
      red[i] = red[i + kScreenWidth] = c.r;
      green[i] = green[i + kScreenWidth] = c.g;
      blue[i] = blue[i + kScreenWidth] = c.b;

      if (pair > 0) {
        // 2x2 box at linear offsets: column 0 takes the end of the row above.
        const unsigned br = (c.r + red[i - 1] + red[i - 320] + red[i - 321]) >> 2;
        const unsigned bg = (c.g + green[i - 1] + green[i - 320] + green[i - 321]) >> 2;
        const unsigned bb = (c.b + blue[i - 1] + blue[i - 320] + blue[i - 321]) >> 2;
        frame[i] = frame[i + kScreenWidth] = PackRgb565(br, bg, bb);
      }
      // The first row pair is never shown; its blur would read before the
      // planes, so it is not formed.
      frame[x] = frame[x + kScreenWidth] = 0;
    }
    rowY += vy;
    rowZ += vz;
  }
}

template void WalkRays<TunnelSurface>(const ViewWindow&, int&, const RayTexture&, RayPlanes&, FrameBuffer);
template void WalkRays<WallSurface>(const ViewWindow&, int&, const RayTexture&, RayPlanes&, FrameBuffer);

void TunnelEffect::Setup(const SetupEnv& env) {
  texture_ = LoadPlanePicture(env.pictures, "fdt.jpg");
  EnsurePlanePixels(texture_, 256, 256);

  window_.eye = {0, 0, 0};
  window_.corner1 = {-40, -25, 32};
  window_.corner2 = {40, -25, 32};
  window_.corner3 = {40, 25, 32};
  window_.corner4 = {-40, 25, 32};

  sine_.resize(256);
  cosine_.resize(256);
  for (int i = 0; i < 256; ++i) {
    sine_[i] = static_cast<float>(std::sin(i * 0.02454369260617026));
    cosine_[i] = static_cast<float>(std::cos(i * 0.02454369260617026));
  }

  planes_ = std::make_unique<RayPlanes>();
  planes_->red.assign(kScreenPixels, 0);
  planes_->green.assign(kScreenPixels, 0);
  planes_->blue.assign(kScreenPixels, 0);
}

void TunnelEffect::RotateByAngles(Vec3& v, int a, int b, int c) const {
  const float sa = sine_[a & 255], ca = cosine_[a & 255];
  const float sb = sine_[b & 255], cb = cosine_[b & 255];
  const float sc = sine_[c & 255], cc = cosine_[c & 255];
  float y = v.y * ca - v.z * sa;
  float z = v.y * sa + v.z * ca;
  v.y = y;
  v.z = z;
  float x = v.x * cb + v.z * sb;
  z = v.z * cb - v.x * sb;
  v.x = x;
  v.z = z;
  x = v.x * cc - v.y * sc;
  y = v.x * sc + v.y * cc;
  v.x = x;
  v.y = y;
}

ViewWindow TunnelEffect::TurnViewWindow(int a, int b, int c) const {
  ViewWindow w = window_;
  RotateByAngles(w.corner1, a, b, c);
  RotateByAngles(w.corner2, a, b, c);
  RotateByAngles(w.corner3, a, b, c);
  RotateByAngles(w.corner4, a, b, c);
  return w;
}

void TunnelEffect::Draw(FrameBuffer frame) {
  if (!planes_ || texture_.Empty()) return;
  const ViewWindow w = TurnViewWindow(a_, b_, c_);
  const std::int32_t n = delay_;
  // Counting on below zero changes nothing but would overflow one day.
  if (n > std::numeric_limits<std::int32_t>::min()) delay_ = n - 1;
  if (n <= 0) {
    a_ = (a_ + 2) & 255;
    c_ = (c_ + 2) & 255;
  }
  const RayTexture texture{texture_.red.data(), texture_.green.data(), texture_.blue.data()};
  WalkRays<TunnelSurface>(w, offset_, texture, *planes_, frame);
}

void TunnelEffect::Release() {
  texture_ = PlanePicture{};
  planes_.reset();
}

}  // namespace sv
