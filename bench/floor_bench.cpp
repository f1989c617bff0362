/*
 * Times the floor's plain draw and its fade-in variant separately.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot09_Floor(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.floor.Draw(s.Frame());
}
BENCHMARK(BM_Slot09_Floor);

static void BM_Slot10_FloorFadeIn(benchmark::State& state) {
  auto& s = sv::bench::Show();
  // The level stays at 128, so iterations are comparable.
  for (auto _ : state) s.effects.floor.DrawFadeIn(s.Frame(), 128);
}
BENCHMARK(BM_Slot10_FloorFadeIn);
