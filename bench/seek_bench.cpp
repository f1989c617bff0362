#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "driver/seek.h"
#include "driver/show.h"
#include "driver/live_seek.h"
#include "platform/music_seek.h"
#include "platform/xmp_sound.h"

namespace {

// The whole show on the capture clock (70 frames a second) with its
// snapshots made once, as the window makes them in the background, and a
// second set of effects that seeks over them.
struct SeekingShow {
  sv::Random random;
  sv::NullConsole console;
  sv::PictureSource pictures;
  std::unique_ptr<sv::ShowEffects> maker = std::make_unique<sv::ShowEffects>();
  std::unique_ptr<sv::ShowEffects> seeker = std::make_unique<sv::ShowEffects>();
  std::unique_ptr<sv::PictureTable> table = std::make_unique<sv::PictureTable>();
  std::vector<sv::Pixel> makerPixels = std::vector<sv::Pixel>(sv::kScreenPixels, 0);
  std::vector<sv::Pixel> seekerPixels = std::vector<sv::Pixel>(sv::kScreenPixels, 0);
  std::unique_ptr<sv::ShowReplay> replay;
  sv::SnapshotTrack track{64};

  SeekingShow() {
    pictures.archive.path = sv::bench::DataFile("pvorn.qpk");
    pictures.errors = nullptr;
    const sv::Random start = random;
    sv::SetupEffects(*maker, random, pictures, console);
    random = start;
    sv::SetupEffects(*seeker, random, pictures, console);
    sv::LoadPictureTable(*table, pictures, console);
    const std::vector<sv::SongPosition> heard = Heard();
    sv::ShowReplay making(heard, *maker, *table, sv::FrameBuffer(makerPixels.data(), sv::kScreenPixels));
    do {
      track.Offer(making);
    } while (making.Step());
    replay = std::make_unique<sv::ShowReplay>(heard, *seeker, *table,
                                              sv::FrameBuffer(seekerPixels.data(), sv::kScreenPixels));
  }

  // What each frame hears, as the capture tool plans a whole show.
  static std::vector<sv::SongPosition> Heard() {
    std::ifstream in(sv::bench::DataFile("pump2.xm"), std::ios::binary);
    const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    sv::OfflineMusic music;
    if (!music.Load(module, nullptr)) return {};
    return sv::PlanShowFrames(music, 70.0).heard;
  }
};

// The median of the times taken, in ms.
double MedianMs(std::vector<double> ms) {
  if (ms.empty()) return 0.0;
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  return ms[ms.size() / 2];
}

SeekingShow& Seeking() {
  static SeekingShow* show = new SeekingShow;
  return *show;
}

// One seek: from wherever the last one left the show to frame `target`,
// that frame drawn.
void SeekTo(benchmark::State& state, std::int64_t target) {
  SeekingShow& s = Seeking();
  const std::int64_t away = (target + s.replay->Frames() / 2) % s.replay->Frames();
  for (auto _ : state) {
    state.PauseTiming();
    sv::ReplayTo(*s.replay, s.track, away);
    state.ResumeTiming();
    sv::ReplayTo(*s.replay, s.track, target);
    s.replay->Step();
    benchmark::DoNotOptimize(s.seekerPixels.data());
  }
  state.counters["snapshots"] = static_cast<double>(s.track.Count());
  state.counters["snapshot_MB"] = static_cast<double>(s.track.Bytes()) / 1e6;
}

}  // namespace

// The worst place for each kind: a frame just before the next snapshot.
static void BM_SeekToStart(benchmark::State& state) { SeekTo(state, 0); }
static void BM_SeekToTheMiddle(benchmark::State& state) {
  // Inside the tunnel, the costliest effect to draw, on the last frame
  // before a snapshot: the longest way there.
  const std::int64_t tunnel = Seeking().replay->FrameAtPosition(10 * 256 + 1).value_or(0);
  const std::int64_t interval = Seeking().track.Interval();
  SeekTo(state, (tunnel / interval + 2) * interval - 1);
}
static void BM_SeekToTheClosingFade(benchmark::State& state) {
  SeekTo(state, Seeking().replay->Frames() - sv::kEndFadeFrames + 100);
}
// Frames spread over the whole show in turn, each sought from the last:
// the mean, and the median as a counter.
static void BM_SeekAnywhere(benchmark::State& state) {
  SeekingShow& s = Seeking();
  std::int64_t target = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    target = (target + 97 * 61) % s.replay->Frames();
    sv::ReplayTo(*s.replay, s.track, target);
    s.replay->Step();
    benchmark::DoNotOptimize(s.seekerPixels.data());
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["median_ms"] = MedianMs(ms);
}
// A fixed count: each timed seek has an untimed one away before it.
BENCHMARK(BM_SeekToStart)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekToTheClosingFade)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekAnywhere)->Unit(benchmark::kMillisecond);

namespace {

class NextMoves final : public sv::SeekRequests {
 public:
  void TakeMoves(std::vector<sv::SeekMove>& moves) override {
    moves.clear();
    moves.swap(next);
  }
  std::vector<sv::SeekMove> next;
};

// The window's seek as the show makes it, once the background has made its
// snapshots: the moves taken, the live effects brought to the target, the
// frame drawn, the music told (here a kit that does nothing with it).
struct LiveShow {
  sv::Random random;
  sv::NullConsole console;
  sv::PictureSource pictures;
  std::unique_ptr<sv::ShowEffects> live = std::make_unique<sv::ShowEffects>();
  std::unique_ptr<sv::PictureTable> table = std::make_unique<sv::PictureTable>();
  std::vector<sv::Pixel> pixels = std::vector<sv::Pixel>(sv::kScreenPixels, 0);
  NextMoves requests;
  std::unique_ptr<sv::LiveSeeker> seeker;
  double readyS = 0;  // from the seeker's start to its last snapshot

  LiveShow() {
    pictures.archive.path = sv::bench::DataFile("pvorn.qpk");
    pictures.errors = nullptr;
    sv::LiveSeeker::Setup setup;
    setup.random = random;
    setup.archive = pictures.archive;
    std::ifstream in(sv::bench::DataFile("pump2.xm"), std::ios::binary);
    setup.module.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    sv::SetupEffects(*live, random, pictures, console);
    sv::LoadPictureTable(*table, pictures, console);
    const auto start = std::chrono::steady_clock::now();
    seeker = std::make_unique<sv::LiveSeeker>(requests, std::move(setup), *table, *live);
    seeker->WaitForSnapshots();
    readyS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

}  // namespace

// Home and then 5 s on a varying number of times: targets all over the
// show, each sought from where the last one left it.
static void BM_LiveSeekAnywhere(benchmark::State& state) {
  static LiveShow* show = new LiveShow;
  sv::NullSoundKit sound;
  sv::NullKeyboard keyboard;
  sv::NullDisplay display;
  sv::FadeCounters counters;
  sv::TimelineState timeline;
  sv::Stage stage{sound, *show->live, *show->table, counters, sv::FrameBuffer(show->pixels.data(), sv::kScreenPixels),
                  keyboard, display, show->seeker.get()};
  std::vector<double> ms;
  int k = 0;
  for (auto _ : state) {
    k = (k + 13) % 34;
    show->requests.next.assign(1, sv::SeekMove::kStart);
    show->requests.next.insert(show->requests.next.end(), static_cast<std::size_t>(k), sv::SeekMove::kForward);
    bool ending = false;
    const auto start = std::chrono::steady_clock::now();
    show->seeker->Apply(stage, timeline, ending);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(show->pixels.data());
  }
  state.counters["median_ms"] = MedianMs(ms);
  state.counters["snapshots"] = static_cast<double>(show->seeker->Snapshots());
  state.counters["all_made_s"] = show->readyS;
}
BENCHMARK(BM_LiveSeekAnywhere)->Unit(benchmark::kMillisecond)->Iterations(100);

// The music's part of a seek: libxmp's player put at a sample anywhere in
// the song, its ticks played up to it.
static void BM_MusicSeekAnywhere(benchmark::State& state) {
  std::ifstream in(sv::bench::DataFile("pump2.xm"), std::ios::binary);
  const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sv::SongTicks ticks;
  const auto start = std::chrono::steady_clock::now();
  ticks.Scan(module, nullptr);
  // Made once, at the first seek.
  state.counters["scan_ms"] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  xmp_context player = xmp_create_context();
  xmp_load_module_from_memory(player, module.data(), static_cast<long>(module.size()));
  xmp_start_player(player, 44100, 0);
  std::int64_t sample = 0;
  for (auto _ : state) {
    sample = (sample + 1234567) % ticks.Samples();
    sv::PlayerSeek seek;
    benchmark::DoNotOptimize(sv::SeekPlayer(player, ticks, sample, 44100, 4, seek));
  }
  xmp_end_player(player);
  xmp_release_module(player);
  xmp_free_context(player);
}
BENCHMARK(BM_MusicSeekAnywhere)->Unit(benchmark::kMillisecond);

// The sound kit's whole seek: its mixer and output stopped and started
// again around SeekPlayer, the first seek's tick map made before the timing
// starts. Over "No sound" (SDL's dummy driver) unless
// SOLVENTIA_BENCH_SOUND names a real output, "pulse" (SDL's PulseAudio
// driver, the default output) or "alsa" (SDL's ALSA driver, ALSA's "pulse"
// device), as scripts/measure-sound-seek.sh runs it against a private
// server. Over a real output the seeks are 100 ms apart, as a viewer's are.
static void BM_SoundKitSeekAnywhere(benchmark::State& state) {
  const char* output = std::getenv("SOLVENTIA_BENCH_SOUND");
  const std::string kind = output != nullptr ? output : "";
  if (!kind.empty() && kind != "pulse" && kind != "alsa") {
    state.SkipWithError("SOLVENTIA_BENCH_SOUND is pulse, alsa or unset");
    return;
  }
  char folder[] = "/tmp/solventia4-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::filesystem::path config(folder);
  std::filesystem::create_directories(config / "solventia4");
  std::ofstream(config / "solventia4" / "sound.conf")
      << (kind == "alsa" ? "device=pulse\n" : kind == "pulse" ? "device=auto\n" : "device=none\n");
  // Put back afterwards: the other benchmarks read the same variables.
  struct Env {
    const char* name;
    std::optional<std::string> was;
  };
  std::vector<Env> changed;
  const char* driver = kind == "alsa" ? "alsa" : kind == "pulse" ? "pulseaudio" : "dummy";
  const std::pair<const char*, const char*> settings[] = {{"XDG_CONFIG_HOME", folder}, {"SDL_AUDIODRIVER", driver}};
  for (const auto& [name, value] : settings) {
    const char* was = std::getenv(name);
    changed.push_back({name, was ? std::optional<std::string>(was) : std::nullopt});
    ::setenv(name, value, 1);
  }
  {
    sv::XmpSoundKit kit;
    sv::SoundConfig soundConfig;
    soundConfig.bufferLength = 65536;
    soundConfig.minFree = 61440;
    soundConfig.setupScreen = false;
    std::FILE* song = std::fopen(sv::bench::DataFile("pump2.xm").c_str(), "rb");
    const bool playing = kit.Init(soundConfig) && song != nullptr && kit.LoadModule(song) && kit.UploadSamples() &&
                         kit.Play() && kit.SeekTo(0);
    if (song != nullptr) std::fclose(song);
    if (!playing) state.SkipWithError("the kit does not play");
    std::int64_t sample = 0;
    std::vector<double> ms;
    for (auto _ : state) {
      if (!playing) break;
      sample = (sample + 1234567) % (44100 * 160);
      const auto start = std::chrono::steady_clock::now();
      kit.SeekTo(sample);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (!kind.empty()) {
        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state.ResumeTiming();
      }
    }
    state.counters["median_ms"] = MedianMs(ms);
    if (!ms.empty()) state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    kit.Close();
  }
  for (const Env& env : changed) {
    if (env.was) {
      ::setenv(env.name, env.was->c_str(), 1);
    } else {
      ::unsetenv(env.name);
    }
  }
  std::filesystem::remove_all(config);
}
BENCHMARK(BM_SoundKitSeekAnywhere)->Unit(benchmark::kMillisecond)->Iterations(50);
