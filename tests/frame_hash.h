// A 64-bit FNV-1a hash of frames and planes, for pinning whole draws.
#pragma once

#include <cstdint>
#include <span>

namespace sv::test {

class FrameHash {
 public:
  template <class T>
  FrameHash& Add(std::span<const T> values) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(values.data());
    for (std::size_t i = 0; i < values.size_bytes(); ++i) {
      value_ ^= bytes[i];
      value_ *= 0x100000001b3ull;
    }
    return *this;
  }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

}  // namespace sv::test
