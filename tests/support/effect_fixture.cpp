#include "support/effect_fixture.h"

namespace sv::test {

std::vector<std::uint8_t> NoiseJpeg(int width, int height, std::uint32_t seed) {
  return Jpeg(NoiseRgb(width, height, seed), width, height);
}

std::uint32_t Fnv(const std::vector<Pixel>& pixels) {
  std::uint32_t h = 2166136261u;
  for (Pixel p : pixels) {
    h = (h ^ (p & 0xFFu)) * 16777619u;
    h = (h ^ (p >> 8)) * 16777619u;
  }
  return h;
}

}  // namespace sv::test
