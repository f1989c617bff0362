/*
 * Times the table-driven polar plasma's draw, apart from the slot 5 plasma.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot07_PolarTablePlasma(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.polarTablePlasma.Draw(s.Frame());
}
BENCHMARK(BM_Slot07_PolarTablePlasma);
