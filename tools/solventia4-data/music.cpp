#include "music.h"

namespace sv::data {

std::vector<std::uint8_t> BuildMusicModule() { return {}; }

}  // namespace sv::data
