/*
 * Times the sectors' fade-out at a constant 128, with set-up left untimed.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot11_SectorsFadeOut(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.sectors.DrawFadeOut(s.Frame(), 128);
}
BENCHMARK(BM_Slot11_SectorsFadeOut);
