/*
 * Times the polar plasma's draw on the already set-up shared show.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot05_PolarPlasma(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.polarPlasma.Draw(s.Frame());
}
BENCHMARK(BM_Slot05_PolarPlasma);
