/*
 * Times the picture plasma's draw, with the shared set-up done beforehand.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot06_PicturePlasma(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.picturePlasma.Draw(s.Frame());
}
BENCHMARK(BM_Slot06_PicturePlasma);
