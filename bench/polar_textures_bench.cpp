/*
 * Times the polar textures' draw into the frame all slot benchmarks share.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot12_PolarTextures(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.polarTextures.Draw(s.Frame());
}
BENCHMARK(BM_Slot12_PolarTextures);
