// The show's effects, set up once for all benchmarks the way the show does
// it, on the generated data in the build folder.
#pragma once

#include <string>
#include <vector>

#include "driver/show_effects.h"

namespace sv::bench {

struct BenchShow {
  Random random;
  NullConsole console;
  PictureSource pictures;
  ShowEffects effects;
  FadeCounters counters;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
};

// Set up on first use, never released (the process ends after the run).
BenchShow& Show();

// A data file (pvorn.qpk, pump2.xm) in the folder SOLVENTIA_BENCH_DATA
// names, or else in the build folder, where the build generates them.
std::string DataFile(const char* name);

}  // namespace sv::bench
