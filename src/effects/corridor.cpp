#include "effects/corridor.h"

#include <cstring>

namespace sv {

void CorridorEffect::Setup(const SetupEnv& env, const RayCaster& rays) {
  rays_ = &rays;
  texture_ = LoadPlanePicture(env.pictures, kCorridorTexture);
  hits_.assign(kRayCount, RayHit{});
  traced_ = false;
}

void CorridorEffect::Draw(FrameBuffer frame) {
  // Nothing to draw into once the tunnel has released its planes.
  RayPlanes* planes = rays_ ? rays_->Planes() : nullptr;
  if (!planes || texture_.Empty() || hits_.size() != kRayCount) return;
  // The view never turns. The window is still turned afresh every frame, and
  // cast again whenever that gives another window, bit for bit.
  const ViewWindow w = rays_->TurnViewWindow(64, 0, 0);
  static_assert(sizeof(ViewWindow) == 15 * sizeof(float), "compared as bytes");
  if (!traced_ || std::memcmp(&w, &tracedWindow_, sizeof w) != 0) {
    TraceRays<WallSurface>(w, std::span<RayHit, kRayCount>(hits_.data(), kRayCount));
    tracedWindow_ = w;
    traced_ = true;
  }
  const RayTexture texture{texture_.red.data(), texture_.green.data(), texture_.blue.data()};
  ShadeRays(std::span<const RayHit, kRayCount>(hits_.data(), kRayCount), offset_, texture, *planes, frame);
}

void CorridorEffect::Release() {
  texture_ = PlanePicture{};
  hits_ = {};
  traced_ = false;
}

}  // namespace sv
