/*
 * Builds the one BenchShow that the benchmarks share. The first Show() call runs the set-up and
 * later calls return the same object, so effect state carries over from one benchmark to the next.
 */
#include "bench_support.h"

#include <cstdlib>

namespace sv::bench {

std::string DataFile(const char* name) {
  // An empty variable counts as unset.
  const char* folder = std::getenv("SOLVENTIA_BENCH_DATA");
  return std::string(folder != nullptr && folder[0] != '\0' ? folder : SOLVENTIA_BUILD_DIR) + "/" + name;
}

BenchShow& Show() {
  static BenchShow* show = [] {
    auto* s = new BenchShow;
    s->pictures.archive.path = DataFile("pvorn.qpk");
    s->pictures.console = &s->console;
    s->pictures.errors = nullptr;
    // The boot text's 155 draws come first in a normal run.
    for (int i = 0; i < 155; ++i) RandomBelow(s->random, 100);
    s->effects.SetupAll(SetupEnv{s->random, s->pictures});
    return s;
  }();
  return *show;
}

}  // namespace sv::bench
