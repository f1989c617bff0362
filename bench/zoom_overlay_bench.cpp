#include <benchmark/benchmark.h>

#include "bench_support.h"

// The overlay's sequence runs once and then draws nothing, so this one keeps
// an effect of its own and starts it afresh (untimed) before it runs out.
static void BM_Slot15_ZoomOverlay(benchmark::State& state) {
  auto& s = sv::bench::Show();
  const sv::SetupEnv env{s.random, s.pictures};
  sv::ZoomOverlayEffect overlay;
  overlay.Setup(env);
  int calls = 0;
  for (auto _ : state) {
    if (++calls > 400) {
      state.PauseTiming();
      overlay.Release();
      overlay = sv::ZoomOverlayEffect{};
      overlay.Setup(env);
      calls = 1;
      state.ResumeTiming();
    }
    overlay.Draw(s.Frame());
  }
  overlay.Release();
}
BENCHMARK(BM_Slot15_ZoomOverlay);
