// Set-up shared by the effect tests: what an effect's Setup is lent, noise
// textures for the archive, and (through frame_hash.h) the hash that pins a
// whole frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "support/fixture.h"
#include "support/frame_hash.h"

namespace sv::test {

// A random sequence and a picture source reading `archive` quietly (a
// missing archive gives every loader its stand-in).
struct EffectEnv {
  Random random;
  PictureSource pictures;
  explicit EffectEnv(const std::string& archive) {
    pictures.archive.path = archive;
    pictures.errors = nullptr;
  }
  SetupEnv Get() { return SetupEnv{random, pictures}; }
};

// JPEG bytes of a seeded noise texture.
std::vector<std::uint8_t> NoiseJpeg(int width, int height, std::uint32_t seed);

}  // namespace sv::test
