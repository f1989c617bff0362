#include "effects/twin_planes.h"

#include <cmath>
#include <numbers>

namespace sv {

void TwinPlanesEffect::Setup(const SetupEnv& env) {
  (void)env;
  spotlight_.assign(kScreenPixels, 0);
  constexpr double pi = std::numbers::pi;
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      const double light = 350 * std::pow(std::cos(x * pi / 320), 8.0) * std::pow(std::cos(y * pi / 200), 8.0);
      spotlight_[i] = static_cast<std::int32_t>(light);
    }
  }
}

void TwinPlanesEffect::Draw(FrameBuffer frame) { (void)frame; }

void TwinPlanesEffect::Release() { spotlight_ = {}; }

}  // namespace sv
