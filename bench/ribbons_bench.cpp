/*
 * Times the ribbons' draw, fetching the shared show before the loop.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot02_Ribbons(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.ribbons.Draw(s.Frame());
}
BENCHMARK(BM_Slot02_Ribbons);
