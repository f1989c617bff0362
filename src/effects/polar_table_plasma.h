// Slot 7: Polar table plasma.
#pragma once

#include <array>
#include <vector>

#include "effects/effect.h"
#include "effects/polar_plasma.h"

namespace sv {

class PolarTablePlasmaEffect {
 public:
  void Setup(const SetupEnv& env, const PolarPlasmaEffect& polarplasma);
  void Draw(FrameBuffer frame);
  void Release();

  int Ca() const { return ca_; }
  int Cb() const { return cb_; }

 private:
  // The polar maps are read at draw time from their owner.
  const PolarPlasmaEffect* polar_ = nullptr;
  std::array<std::int32_t, 320> t1_{};
  std::array<std::int32_t, 320> t2_{};
  std::array<std::int32_t, 256> t3_{};
  std::vector<std::int32_t> t4_;  // 10240 entries; only 0..382 are read
  std::int32_t multiplier_ = 0;
  int ca_ = 0;
  int cb_ = 0;
};

}  // namespace sv
