// The show's music, composed and written by our own code as an XM module.
#pragma once

#include <cstdint>
#include <vector>

namespace sv::data {

struct Music {
  std::vector<std::uint8_t> module;  // the bytes of "pump2.xm"
  // The chord under every row of every order, as the module's patterns
  // hold them: bit n set for pitch class n (C = 0).
  std::vector<std::vector<std::uint16_t>> chordTones;
};

Music ComposeMusic();

// The bytes of "pump2.xm".
inline std::vector<std::uint8_t> BuildMusicModule() { return ComposeMusic().module; }

}  // namespace sv::data
