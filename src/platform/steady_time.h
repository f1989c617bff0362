// The one clock the platform reads: steady, in nanoseconds. The frame clock,
// the pointer's rest and the sound's position are counted in it.
#pragma once

#include <chrono>
#include <cstdint>

namespace sv {

inline std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace sv
