// FNV-1a over bytes in memory order (low byte first): small and well known,
// for pinning whole draws in the tests and for the page's frame sums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sv {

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

using Fnv1a64 = Fnv1a<std::uint64_t, 0xcbf29ce484222325ull, 0x100000001b3ull>;
using Fnv1a32 = Fnv1a<std::uint32_t, 2166136261u, 16777619u>;

}  // namespace sv
