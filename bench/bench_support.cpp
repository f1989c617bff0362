#include "bench_support.h"

namespace sv::bench {

BenchShow& Show() {
  static BenchShow* show = [] {
    auto* s = new BenchShow;
    s->pictures.archive.path = SOLVENTIA_BUILD_DIR "/pvorn.qpk";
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
