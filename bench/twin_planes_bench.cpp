/*
 * Times the twin planes' draw, using the shared show's frame.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot08_TwinPlanes(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.twinPlanes.Draw(s.Frame());
}
BENCHMARK(BM_Slot08_TwinPlanes);
