/*
 * Times the corridor's draw on the show shared by all benchmarks.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot14_Corridor(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.corridor.Draw(s.Frame());
}
BENCHMARK(BM_Slot14_Corridor);
