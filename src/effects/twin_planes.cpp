#include "effects/twin_planes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sv {
namespace {

// Truncated toward zero, then the low eight bits of the two's-complement value.
std::uint8_t LowByte(double value) { return static_cast<std::uint8_t>(static_cast<int>(value) & 255); }

}  // namespace

void TwinPlanesEffect::Setup(const SetupEnv& env) {
  constexpr double pi = std::numbers::pi;
  spotlight_.assign(kScreenPixels, 0);
  angle_.assign(kScreenPixels, 0);
  depthAbove_.assign(kScreenPixels, 0);
  depthBelow_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const int diagonal = x + y;
      if (diagonal < 0) depthAbove_[i] = LowByte(2000 / std::sqrt(static_cast<double>(-diagonal)));
      if (diagonal > 0) depthBelow_[i] = LowByte(2000 / std::sqrt(static_cast<double>(diagonal)));
      // The angle goes through single precision before it is scaled.
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
      angle_[i] = LowByte(static_cast<double>(theta) * 256 * (1.0 / pi) + 128);
      const double light = 350 * std::pow(std::cos(x * pi / 320), 8.0) * std::pow(std::cos(y * pi / 200), 8.0);
      spotlight_[i] = static_cast<std::int32_t>(light);
    }
  }
  near_ = LoadPlanePictureSized(env.pictures, "ranzig3.jpg");
  far_ = LoadPlanePictureSized(env.pictures, "ranzig2.jpg");
  EnsurePlanePixels(near_, 256, 256);
  EnsurePlanePixels(far_, 256, 256);
}

void TwinPlanesEffect::Draw(FrameBuffer frame) {
  if (angle_.empty()) return;
  const std::uint8_t* r3 = near_.red.data();
  const std::uint8_t* g3 = near_.green.data();
  const std::uint8_t* b3 = near_.blue.data();
  const std::uint8_t* r2 = far_.red.data();
  const std::uint8_t* g2 = far_.green.data();
  const std::uint8_t* b2 = far_.blue.data();
  for (int i = 0; i < kScreenPixels; ++i) {
    const int a = angle_[i];
    const int light = spotlight_[i];
    const int j1 = ((a + w_) & 255) * 256 + depthAbove_[i];
    const int j2 = ((depthBelow_[i] + w_) & 255) * 256 + a;
    const int red = std::min((r3[j1] + light + r2[j2]) / 2, 255);
    const int green = std::min((g3[j1] + light + g2[j2]) / 2, 255);
    const int blue = std::min((b3[j1] + light + b2[j2]) / 2, 255);
    frame[i] = PackRgb565(red, green, blue);
  }
  w_ = (w_ + 2) & 255;
}

void TwinPlanesEffect::Release() {
  spotlight_ = {};
  angle_ = {};
  depthAbove_ = {};
  depthBelow_ = {};
  near_ = {};
  far_ = {};
}

}  // namespace sv
