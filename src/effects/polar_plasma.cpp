#include "effects/polar_plasma.h"

#include <cmath>
#include <numbers>

namespace sv {

void PolarPlasmaEffect::Setup(const SetupEnv& env) {
  (void)env;
  angle_.assign(kScreenPixels, 0);
  radius_.assign(kScreenPixels, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
      const double turn = static_cast<double>(theta) * 128.0 * (1.0 / std::numbers::pi) + 64.0;
      angle_[i] = static_cast<std::uint8_t>(static_cast<int>(turn) & 255);
      radius_[i] = static_cast<std::uint8_t>(static_cast<int>(std::sqrt(static_cast<double>(x * x + y * y))));
    }
  }
}

void PolarPlasmaEffect::Draw(FrameBuffer frame) { (void)frame; }

void PolarPlasmaEffect::Release() {
  angle_ = {};
  radius_ = {};
}

}  // namespace sv
