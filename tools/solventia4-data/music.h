// The show's music, composed and written by our own code as an XM module.
#pragma once

#include <cstdint>
#include <vector>

namespace sv::data {

// The bytes of "pump2.xm".
std::vector<std::uint8_t> BuildMusicModule();

}  // namespace sv::data
