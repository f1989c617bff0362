/*
 * Draws the tunnel through the shared ray walk, then turns the view for later frames.
 */
#include "effects/tunnel.h"

#include <limits>

namespace sv {

void TunnelEffect::Setup(const SetupEnv& env) {
  texture_ = LoadPlanePicture(env.pictures, kTunnelTexture);
  rays_.Setup();
}

void TunnelEffect::Draw(FrameBuffer frame) {
  RayPlanes* planes = rays_.Planes();
  if (!planes || texture_.Empty()) return;
  const ViewWindow w = rays_.TurnViewWindow(angleX_, angleY_, angleZ_);
  const std::int32_t n = delay_;
  // Counting on below zero changes nothing but would overflow one day.
  if (n > std::numeric_limits<std::int32_t>::min()) delay_ = n - 1;
  // Tests the count from before the decrement: eight draws pass unturned, and the ninth steps the
  // angles after its window is taken, so the tenth shows the first turn.
  if (n <= 0) {
    angleX_ = (angleX_ + 2) & 255;
    angleZ_ = (angleZ_ + 2) & 255;
  }
  const RayTexture texture{texture_.red.data(), texture_.green.data(), texture_.blue.data()};
  WalkRays<TunnelSurface>(w, offset_, texture, *planes, frame);
}

void TunnelEffect::Release() {
  texture_ = PlanePicture{};
  rays_.Release();
}

}  // namespace sv
