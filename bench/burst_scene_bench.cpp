/*
 * Times two steps on a GlowCanvas: blurring it into a 16-bit frame, and drawing a batch of 1000
 * gradient lines on it. Both benchmarks prepare their input before the timed loop, so filling the
 * canvas and choosing the endpoints cost nothing in the result.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "bench_support.h"
#include "common/random.h"
#include "engine3d/glow_canvas.h"

namespace {

void BM_BlurToFrame(benchmark::State& state) {
  sv::GlowCanvas canvas;
  canvas.Create();
  sv::Random random;
  for (int i = 0; i < sv::kScreenPixels; ++i) {
    canvas.red[i] = static_cast<std::uint8_t>(random.Next());
    canvas.green[i] = static_cast<std::uint8_t>(random.Next());
    canvas.blue[i] = static_cast<std::uint8_t>(random.Next());
  }
  std::vector<sv::Pixel> pixels(sv::kScreenPixels, 0);
  for (auto _ : state) {
    sv::BlurToFrame(canvas, sv::FrameBuffer(pixels.data(), sv::kScreenPixels));
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_BlurToFrame);

// 1000 lines with fixed endpoints: most from a hub on or near the screen to
// a tip around it, one in eight reaching far outside.
void BM_DrawGradientLine1000(benchmark::State& state) {
  struct Line {
    int x0, y0, x1, y1;
  };
  std::array<Line, 1000> lines;
  sv::Random random;
  for (Line& l : lines) {
    l.x0 = sv::RandomBelow(random, 400) - 40;
    l.y0 = sv::RandomBelow(random, 300) - 50;
    const int reach = sv::RandomBelow(random, 8) == 0 ? 20000 : 120;
    l.x1 = l.x0 + sv::RandomBelow(random, 2 * reach + 1) - reach;
    // With a reach of 120 the draw is from 241 values, 0 to 240, so the tip lies -120 to 120 from
    // the hub.
    l.y1 = l.y0 + sv::RandomBelow(random, 2 * reach + 1) - reach;
  }
  sv::GlowCanvas canvas;
  canvas.Create();
  for (auto _ : state) {
    // The canvas is not cleared between passes, so each starts on what the last one left.
    for (const Line& l : lines) sv::DrawGradientLine(canvas, l.x0, l.y0, l.x1, l.y1, {250, 190, 250}, {120, 60, 120});
    benchmark::DoNotOptimize(canvas.red.data());
  }
  // Counts lines, not passes: 50 iterations report 50000 items.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_DrawGradientLine1000);

}  // namespace
