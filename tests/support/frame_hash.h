// FNV-1a over the bytes of frames, planes and tables, in memory order (low
// byte first), for pinning whole draws: 64 bits for the ray-cast slots and
// the ribbons, 32 bits for the others.
#pragma once

#include <cstdint>
#include <vector>

#include "common/fnv.h"
#include "common/frame.h"

namespace sv::test {

using FrameHash = Fnv1a64;
using FrameHash32 = Fnv1a32;

// The 32-bit hash of one frame's pixels.
inline std::uint32_t Fnv(const std::vector<Pixel>& pixels) { return FrameHash32().Add(pixels).Value(); }

}  // namespace sv::test
