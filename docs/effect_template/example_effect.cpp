#include "example_effect.h"  // in src/effects: "effects/<name>.h"

#include <cmath>
#include <numbers>

namespace sv {

void ExampleRingsEffect::Setup(const SetupEnv& env, const PolarPlasmaEffect& polarPlasma) {
  polarPlasma_ = &polarPlasma;

  // Loaded by its member (src/assets/members.h), which knows the size Draw
  // reads: a picture that is missing or too small is reported by the
  // loader and replaced by a black one of that size, and the run goes on.
  texture_ = LoadPlanePicture(env.pictures, kTunnelTexture);

  // Trigonometry belongs here, not in the per-pixel loop. sin on a double,
  // the result truncated toward zero as the cast does.
  shade_.assign(256, 0);
  for (int d = 0; d < 256; ++d) {
    shade_[d] = static_cast<std::uint8_t>(127 + 127 * std::sin(d * std::numbers::pi / 32));
  }

  // Random numbers: env.random is the show's one sequence. Every number
  // drawn here shifts what all later set-up steps receive, so draw only
  // what the effect really needs (RandomBelow(env.random, n)).
}

void ExampleRingsEffect::Draw(FrameBuffer frame) {
  // Raw pointers and locals: the loop is the hot path.
  const std::uint8_t* angle = polarPlasma_->PolarAngleMap();
  const std::uint8_t* radius = polarPlasma_->PolarRadiusMap();
  const std::uint8_t* red = texture_.red.data();
  const std::uint8_t* green = texture_.green.data();
  const std::uint8_t* blue = texture_.blue.data();
  const std::uint8_t* shade = shade_.data();
  const int phase = phase_;

  for (int i = 0; i < kScreenPixels; ++i) {
    // Texture coordinates from the polar maps: the picture wrapped around
    // the centre, rings moving outwards as the phase grows.
    const int u = angle[i];
    const int v = (radius[i] * 2 - phase) & 255;
    const int t = v * 256 + u;
    const int k = shade[(radius[i] + phase) & 255];
    frame[i] = PackRgb565(static_cast<unsigned>(red[t] * k >> 8), static_cast<unsigned>(green[t] * k >> 8),
                          static_cast<unsigned>(blue[t] * k >> 8));
  }

  // One fixed step per drawn frame: the speed follows the frame rate, and
  // the state carries over to the next stretch of the schedule that picks
  // this slot.
  phase_ = (phase_ + 2) & 255;
}

void ExampleRingsEffect::Release() {
  texture_ = PlanePicture{};
  shade_ = std::vector<std::uint8_t>();
  polarPlasma_ = nullptr;
}

}  // namespace sv
