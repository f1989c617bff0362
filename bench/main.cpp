// The benchmark program's entry: its own --help and --version; then the
// show's data must be there (timing
// black stand-ins for missing pictures would measure nothing), and a
// benchmark's failure (an unusable temporary folder, say) ends the run
// with a message and status 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "bench_support.h"
#include "common/files.h"
#include "common/version.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::printf(
        "usage: solventia4-bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N] [OPTION...]\n"
        "       solventia4-bench --help | --version\n"
        "Times every effect's draw step and the show's start-up over the generated data\n"
        "(the build folder's, or SOLVENTIA_BENCH_DATA's). Google Benchmark's options:\n\n");
    benchmark::PrintDefaultHelp();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("solventia4-bench %s\n", sv::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (const char* name : {"pvorn.qpk", "pump2.xm"}) {
    const std::string path = sv::bench::DataFile(name);
    std::string why;
    std::FILE* file = sv::OpenRegularFile(path.c_str(), &why);
    if (file == nullptr) {
      std::fprintf(stderr,
                   "solventia4-bench: cannot read %s: %s\n"
                   "(the build makes the data: cmake --build BUILD --target show-data; SOLVENTIA_BENCH_DATA names "
                   "another folder)\n",
                   path.c_str(), why.c_str());
      return 1;
    }
    std::fclose(file);
  }
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "solventia4-bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
