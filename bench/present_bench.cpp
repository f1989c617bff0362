#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "platform/enlarge.h"
#include "platform/sdl_display.h"

// The show's whole present step on each path, in a window of the given
// width (4:3), with no frame pacing: the upload or enlargement, the copy to
// the window and, on the GPU path, the renderer's work up to glFinish.
// Under an X server (DISPLAY set, e.g. xvfb-run -a -s "-screen 0
// 3840x2880x24") the window is real; otherwise it is SDL's offscreen one.
// CPU time is the whole process's, GL's worker threads included.
static void BM_Present_Path(benchmark::State& state) {
  const bool gpu = state.range(0) != 0;
  const int width = static_cast<int>(state.range(1));
  if (std::getenv("DISPLAY") == nullptr) ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SOLVENTIA_HZ", "0", 1);
  ::setenv("SOLVENTIA_PRESENT", gpu ? "gpu" : "cpu", 1);
  sv::SdlDisplay display;
  if (!display.Open()) {
    state.SkipWithError("no display");
    return;
  }
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 256 && window == nullptr; ++id) window = SDL_GetWindowFromID(id);
  if (window != nullptr) SDL_SetWindowSize(window, width, width * 3 / 4);
  const sv::FrameBuffer frame = display.Lock();
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<sv::Pixel>(i * 2654435761u >> 16);
  for (int i = 0; i < 10; ++i) display.Present();  // settles the new size
  for (auto _ : state) display.Present();
  state.SetLabel(display.Path() == sv::PresentPath::kSurface ? "surface" : "texture");
  display.Close();
  ::unsetenv("SOLVENTIA_PRESENT");
}
BENCHMARK(BM_Present_Path)
    ->ArgNames({"gpu", "width"})
    ->ArgsProduct({{0, 1}, {960, 1920, 3840}})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The frame handed to the window: the show's display on the invisible SDL
// driver with no frame pacing, so only the enlargement and the copy are
// timed.
static void BM_Present_OffscreenDisplay(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SOLVENTIA_HZ", "0", 1);
  sv::SdlDisplay display;
  if (!display.Open()) {
    state.SkipWithError("no offscreen display");
    return;
  }
  const sv::FrameBuffer frame = display.Lock();
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<sv::Pixel>(i * 2654435761u >> 16);
  for (auto _ : state) display.Present();
  display.Close();
}
BENCHMARK(BM_Present_OffscreenDisplay)->Unit(benchmark::kMicrosecond);

// The frame goes to the texture as RGB565 as it is, with no conversion of
// our own: this is the whole per-frame copy into SDL.
static void BM_Present_UpdateTextureRgb565(benchmark::State& state) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError("no video");
    return;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 960, 720, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, 320, 200) : nullptr;
  std::vector<sv::Pixel> pixels(sv::kScreenPixels, 0x1234);
  if (texture == nullptr) {
    state.SkipWithError("no texture");
  } else {
    for (auto _ : state) SDL_UpdateTexture(texture, nullptr, pixels.data(), 320 * 2);
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_Present_UpdateTextureRgb565)->Unit(benchmark::kMicrosecond);

// The CPU path's enlargement of one frame to the whole 4:3 picture, on as
// many threads as it chooses for that size (the second argument: 1 forces
// one thread).
static void BM_Present_Enlarge(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  std::vector<sv::Pixel> frame(sv::kScreenPixels);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<sv::Pixel>(i * 2654435761u >> 16);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  sv::Enlarger enlarger(static_cast<int>(state.range(1)));
  for (auto _ : state) {
    enlarger.Enlarge(frame.data(), sv::PixelRows{out.data(), width, width, height});
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["threads"] = enlarger.ThreadsUsed();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * height);
}
BENCHMARK(BM_Present_Enlarge)
    ->ArgNames({"width", "threads"})
    ->Args({960, 0})
    ->Args({1000, 0})
    ->Args({1920, 0})
    ->Args({3840, 0})
    ->Args({1920, 1})
    ->Args({3840, 2})
    ->Args({3840, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The scalings and the CRT look on one thread, in a window of width x
// (width * 3 / 4): style 0 sharp, 1 sharp with the look, 2 integer, 3
// smooth. The look's cost is the difference between 1 and 0.
static void BM_Present_EnlargeStyle(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = width * 3 / 4;
  const int style = static_cast<int>(state.range(1));
  const sv::ScaleMode mode = style == 2 ? sv::ScaleMode::kInteger : style == 3 ? sv::ScaleMode::kSmooth
                                                                               : sv::ScaleMode::kSharp;
  const sv::PictureLayout shown = sv::LayoutPicture(width, height, mode);
  std::vector<sv::Pixel> frame(sv::kScreenPixels);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<sv::Pixel>(i * 2654435761u >> 16);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(shown.width) * shown.height);
  sv::Enlarger enlarger(1);
  for (auto _ : state) {
    enlarger.Enlarge(frame.data(), sv::PixelRows{out.data(), shown.width, shown.width, shown.height},
                     sv::EnlargeStyleFor(shown, style == 1));
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pixels"] = static_cast<double>(out.size());
}
BENCHMARK(BM_Present_EnlargeStyle)
    ->ArgNames({"width", "style"})
    ->ArgsProduct({{960, 1920}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

static void BM_Present_Glow(benchmark::State& state) {
  std::vector<sv::Pixel> frame(sv::kScreenPixels);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<sv::Pixel>(i * 2654435761u >> 16);
  std::vector<std::uint32_t> out(sv::kScreenPixels);
  sv::FrameGlow glow;
  for (auto _ : state) {
    glow.Glow(frame.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Present_Glow)->Unit(benchmark::kMicrosecond)->UseRealTime();
