// The show's one random sequence. Every user draws from the same generator in
// call order, so how many numbers an earlier step takes decides what a later
// step receives.
#pragma once

#include <cstdint>

namespace sv {

class Random {
 public:
  // A value 0..32767.
  int Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
  }
  std::uint32_t State() const { return state_; }

 private:
  std::uint32_t state_ = 1;
};

// floor(r * k * n) with k the float nearest 1/32767, the product in double;
// capped at n - 1.
int RandomBelow(Random& random, int n);

}  // namespace sv
