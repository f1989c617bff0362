#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/picture_table.h"
#include "bench_support.h"
#include "driver/pictures_ahead.h"
#include "driver/show.h"
#include "platform/sdl_display.h"
#include "platform/steady_time.h"
#include "platform/xmp_sound.h"

extern char** environ;

namespace {

// The environment the benchmark program was started with, before the
// headless surroundings below change it for the benchmarks that run the
// show in this process.
const std::vector<std::string> kStartingEnvironment = [] {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
  return variables;
}();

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

// The show's own start, from the moment it begins its run to the first
// presented frame, the way the show does it: the pictures decoded ahead on
// other threads, SDL's video started meanwhile, the sound output opened
// with "No sound", the set-up steps, the 35 pictures, the module loaded and
// uploaded, the window opened and one frame shown; then everything shut.
static void BM_StartupToFirstFrame(benchmark::State& state) {
  UseHeadlessSurroundings();
  for (auto _ : state) {
    BootState boot;
    sv::PicturesAhead ahead(boot.pictures.archive, sv::ShowPictureLoads(), sv::DecodeThreadsHere());
    boot.pictures.ahead = &ahead;
    sv::SdlDisplay display;
    display.Prepare();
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
    boot.pictures.ahead = nullptr;
    std::FILE* music = std::fopen(sv::bench::DataFile("pump2.xm").c_str(), "rb");
    const bool loaded = music != nullptr && sound.LoadModule(music);
    if (music != nullptr) std::fclose(music);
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

namespace {

// The show's program, started as a viewer starts it, for `waitMs`, then
// ended by SIGTERM; the time from the start to its first frame shown (from
// its frame log), or a negative number when it showed none.
double ProgramToFirstFrameMs(const std::filesystem::path& folder, int waitMs) {
  const std::string program = std::string(SOLVENTIA_BUILD_DIR) + "/solventia4";
  const std::string data = std::filesystem::path(sv::bench::DataFile("pvorn.qpk")).parent_path().string();
  const std::filesystem::path frameLog = folder / "frames";
  std::filesystem::remove(frameLog);
  std::vector<std::string> variables;
  bool display = false;
  for (const std::string& variable : kStartingEnvironment) {
    if (variable.rfind("XDG_CONFIG_HOME=", 0) == 0 || variable.rfind("SOLVENTIA_FRAME_LOG=", 0) == 0) continue;
    if (variable.rfind("DISPLAY=", 0) == 0 || variable.rfind("WAYLAND_DISPLAY=", 0) == 0) display = true;
    variables.push_back(variable);
  }
  variables.push_back("XDG_CONFIG_HOME=" + folder.string());
  variables.push_back("SOLVENTIA_FRAME_LOG=" + frameLog.string());
  // Without a display the show would refuse to run unseen.
  if (!display) variables.push_back("SDL_VIDEODRIVER=offscreen");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::string programArg = program, dataSwitch = "--data", dataArg = data, noBoot = "/n";
  char* argv[] = {programArg.data(), dataSwitch.data(), dataArg.data(), noBoot.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  const std::int64_t startNs = sv::NowNs();
  pid_t child = 0;
  const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  long long shownNs = 0;
  std::ifstream log(frameLog);
  if (!(log >> shownNs)) return -1;
  return static_cast<double>(shownNs - startNs) / 1e6;
}

}  // namespace

// What a viewer waits for: from starting the program ("/n", "No sound") to
// its first frame on the screen, the loading of its libraries included. In
// a window where DISPLAY names a display (run the benchmark under
// xvfb-run), else on SDL's invisible driver. Between runs the X server is
// given time to settle: Xvfb starts afresh when its last client has gone.
static void BM_ProgramToFirstFrame(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "solventia4-bench-program";
  std::filesystem::create_directories(folder / "solventia4");
  std::ofstream(folder / "solventia4" / "sound.conf") << "device=none\n";
  for (auto _ : state) {
    const double ms = ProgramToFirstFrameMs(folder, 1000);
    if (ms < 0) {
      state.SkipWithError("the program showed no frame within a second");
      break;
    }
    state.SetIterationTime(ms / 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  }
}
BENCHMARK(BM_ProgramToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
