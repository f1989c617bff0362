#include "effects/burst_scene.h"

namespace sv {

void BurstSceneEffect::Setup(const SetupEnv& env) {
  canvas_.Create();
  bursts_.assign(kBursts, PointBurst{});
  for (PointBurst& burst : bursts_) {
    // Each burst's three numbers come just before its own creation draws.
    const int rmax = 30 + RandomBelow(env.random, 50);
    const int rmin = 10 + RandomBelow(env.random, 10);
    const int n = 20 + RandomBelow(env.random, 30);
    CreateBurst(burst, env.random, n, rmin, rmax);
  }
}

void BurstSceneEffect::Draw(FrameBuffer frame) {
  // Everything moves first; then later bursts blend over earlier ones, and
  // the blur fades this frame's lines together with all earlier ones.
  for (PointBurst& burst : bursts_) UpdateBurst(burst);
  for (const PointBurst& burst : bursts_) DrawBurst(burst, canvas_);
  BlurToFrame(canvas_, frame);
}

void BurstSceneEffect::Release() {
  canvas_.Release();
  for (PointBurst& burst : bursts_) FreeBurst(burst);
  bursts_ = {};
}

}  // namespace sv
