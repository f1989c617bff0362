/*
 * Turns seeded noise pixels into JPEG bytes for effect-test archives.
 */
#include "support/effect_fixture.h"

namespace sv::test {

std::vector<std::uint8_t> NoiseJpeg(int width, int height, std::uint32_t seed) {
  return Jpeg(NoiseRgb(width, height, seed), width, height);
}

}  // namespace sv::test
