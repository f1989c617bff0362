/*
 * Times the spring ring's draw, leaving the show's set-up out.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot03_SpringRing(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.springRing.Draw(s.Frame());
}
BENCHMARK(BM_Slot03_SpringRing);
