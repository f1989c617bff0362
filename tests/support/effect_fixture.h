// Set-up shared by the effect tests: what an effect's Setup is lent, noise
// textures for the archive, and a hash that pins a whole frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/effect.h"
#include "support/fixture.h"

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

// FNV-1a over the frame's bytes, low byte first.
std::uint32_t Fnv(const std::vector<Pixel>& pixels);

}  // namespace sv::test
