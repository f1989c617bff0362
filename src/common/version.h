// The project's version, set once in the top CMakeLists.txt.
#pragma once

namespace sv {

inline constexpr const char* kVersion = SOLVENTIA_VERSION;

}  // namespace sv
