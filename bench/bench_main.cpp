// solventia4-bench's entry: its own --help and --version, then Google
// Benchmark's usual main.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "common/version.h"

int main(int argc, char** argv) {
  // This must come before Initialize, which answers --help itself and exits. It matches only as
  // the sole argument.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: solventia4-bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] [OPTION...]\n"
        "Times every effect's draw step and the show's start-up over the generated data\n"
        "in the build folder (%s). Google Benchmark's options:\n\n",
        SOLVENTIA_BUILD_DIR);
    benchmark::PrintDefaultHelp();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("solventia4-bench %s\n", sv::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Initialize takes the options it knows out of argv and lowers argc, so the check after it sees
  // only leftovers. One misspelt option therefore ends the run with status 2 before anything is
  // timed.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
