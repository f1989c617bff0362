/*
 * Times the tunnel's draw on the effects shared between benchmarks.
 */
#include <benchmark/benchmark.h>

#include "bench_support.h"

static void BM_Slot00_Tunnel(benchmark::State& state) {
  auto& s = sv::bench::Show();
  for (auto _ : state) s.effects.tunnel.Draw(s.Frame());
}
BENCHMARK(BM_Slot00_Tunnel);
