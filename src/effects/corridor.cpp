#include "effects/corridor.h"

namespace sv {

void CorridorEffect::Setup(const SetupEnv& env, const TunnelEffect& tunnel) {
  tunnel_ = &tunnel;
  texture_ = LoadPlanePicture(env.pictures, "fdf.jpg");
  EnsurePlanePixels(texture_, 256, 256);
}

void CorridorEffect::Draw(FrameBuffer frame) {
  // Nothing to draw into once the tunnel has released its planes.
  RayPlanes* planes = tunnel_ ? tunnel_->SharedRayPlanes() : nullptr;
  if (!planes || texture_.Empty()) return;
  // The view never turns, but the window is turned afresh every frame.
  const ViewWindow w = tunnel_->TurnViewWindow(64, 0, 0);
  const RayTexture texture{texture_.red.data(), texture_.green.data(), texture_.blue.data()};
  WalkRays<WallSurface>(w, offset_, texture, *planes, frame);
}

void CorridorEffect::Release() { texture_ = PlanePicture{}; }

}  // namespace sv
