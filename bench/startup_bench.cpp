#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "assets/picture_table.h"
#include "bench_support.h"
#include "driver/show.h"
#include "platform/sdl_display.h"
#include "platform/xmp_sound.h"

namespace {

// What the show holds when its boot text is done: quiet loaders on the
// generated archive and the random sequence past the boot text's draws.
struct BootState {
  sv::NullConsole console;
  sv::PictureSource pictures;
  sv::Random random;
  BootState() {
    pictures.archive.path = sv::bench::DataFile("pvorn.qpk");
    pictures.console = &console;
    pictures.errors = nullptr;
    for (int i = 0; i < 155; ++i) sv::RandomBelow(random, 100);
  }
  BootState(const BootState&) = delete;
  BootState& operator=(const BootState&) = delete;
};

}  // namespace

// Everything the show prepares before its first frame: the set-up steps in
// their order and the driver's own pictures, then the release.
static void BM_Startup(benchmark::State& state) {
  for (auto _ : state) {
    BootState boot;
    auto effects = std::make_unique<sv::ShowEffects>();
    sv::SetupEffects(*effects, boot.random, boot.pictures, boot.console);
    auto table = std::make_unique<sv::PictureTable>();
    sv::LoadPictureTable(*table, boot.pictures, boot.console);
    benchmark::DoNotOptimize(table->data());
    effects->ReleaseAll();
  }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);

namespace {

// A headless run's surroundings: the invisible SDL video driver, no frame
// pacing, and a stored sound choice of "No sound".
void UseHeadlessSurroundings() {
  static const bool done = [] {
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "solventia4-bench-config";
    std::filesystem::create_directories(config / "solventia4");
    std::ofstream conf(config / "solventia4" / "sound.conf");
    conf << "device=none\n";
    conf.close();
    if (!conf) throw std::runtime_error("cannot write " + (config / "solventia4" / "sound.conf").string());
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SOLVENTIA_HZ", "0", 1);
    return true;
  }();
  (void)done;
}

}  // namespace

// From the end of the sound set-up screen to the first presented frame: the
// sound output opened, the set-up steps, the 35 pictures, the module loaded
// and uploaded, the window opened and one frame shown; then everything shut.
static void BM_StartupToFirstFrame(benchmark::State& state) {
  UseHeadlessSurroundings();
  for (auto _ : state) {
    BootState boot;
    sv::XmpSoundKit sound;
    sv::SoundConfig config;
    config.setupScreen = false;
    config.bufferLength = 65536;
    config.minFree = 61440;
    if (!sound.Init(config)) {
      state.SkipWithError("no sound kit");
      break;
    }
    auto effects = std::make_unique<sv::ShowEffects>();
    sv::SetupEffects(*effects, boot.random, boot.pictures, boot.console);
    auto table = std::make_unique<sv::PictureTable>();
    sv::LoadPictureTable(*table, boot.pictures, boot.console);
    std::FILE* music = std::fopen(sv::bench::DataFile("pump2.xm").c_str(), "rb");
    const bool loaded = music != nullptr && sound.LoadModule(music);
    if (music != nullptr) std::fclose(music);
    sv::SdlDisplay display;
    if (!loaded || !sound.UploadSamples() || !display.Open()) {
      state.SkipWithError("module or display failed");
      break;
    }
    sv::FadeCounters counters;
    effects->Draw(sv::Slot::kTunnel, display.Lock(), counters);
    display.Present();

    state.PauseTiming();
    display.Close();
    sound.FreeModule();
    sound.Close();
    effects->ReleaseAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);
