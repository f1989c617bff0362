// FNV-1a over the bytes of frames, planes and tables, in memory order (low
// byte first), for pinning whole draws: 64 bits for the ray-cast slots and
// the ribbons, 32 bits for the others.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/frame.h"

namespace sv::test {

template <class Word, Word kBasis, Word kPrime>
class Fnv1a {
 public:
  template <class T, std::size_t kExtent>
  Fnv1a& Add(std::span<const T, kExtent> values) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t i = 0; i < values.size_bytes(); ++i) {
      value_ ^= bytes[i];
      value_ *= kPrime;
    }
    return *this;
  }
  template <class T>
  Fnv1a& Add(const std::vector<T>& values) {
    return Add(std::span<const T>(values.data(), values.size()));
  }
  Word Value() const { return value_; }

 private:
  Word value_ = kBasis;
};

using FrameHash = Fnv1a<std::uint64_t, 0xcbf29ce484222325ull, 0x100000001b3ull>;
using FrameHash32 = Fnv1a<std::uint32_t, 2166136261u, 16777619u>;

// The 32-bit hash of one frame's pixels.
inline std::uint32_t Fnv(const std::vector<Pixel>& pixels) { return FrameHash32().Add(pixels).Value(); }

}  // namespace sv::test
