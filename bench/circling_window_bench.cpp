/*
 * Times the circling window's draw, with the shared set-up left untimed.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot01_CirclingWindow(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.circlingWindow.Draw(s.Frame());
}
BENCHMARK(BM_Slot01_CirclingWindow);
