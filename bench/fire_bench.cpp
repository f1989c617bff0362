/*
 * Times the fire's draw into the shared show's frame.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot04_Fire(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.fire.Draw(s.Frame());
}
BENCHMARK(BM_Slot04_Fire);
