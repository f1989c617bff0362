// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/draw_steps.h"

namespace sv::capture {

inline constexpr int kFadeOutSlot = -2;  // "--slot fadeout"

struct Options {
  std::optional<int> slot;          // a Slot's number, or kFadeOutSlot
  std::optional<std::string> positions;
  std::optional<std::int64_t> frames;
  double fps = 70.0;
  std::string fpsText = "70";
  bool noBoot = false;
  std::optional<std::string> raw;
  std::optional<std::string> png;
  std::optional<std::string> video;
  int scale = 4;
  std::optional<std::string> wav;
  bool stats = false;  // a closing line with the speed, terminal or not
  bool help = false;
};

// Fills `options`, or returns false with a one-line reason.
bool ParseOptions(int argc, char** argv, Options& options, std::string& reason);

extern const char* const kUsage;

}  // namespace sv::capture
