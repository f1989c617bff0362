#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "driver/seek.h"
#include "driver/show.h"
#include "capture_platform.h"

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
    std::vector<sv::SongPosition> heard;
    if (!music.Load(module, nullptr) || !music.Start(false)) return heard;
    for (std::int64_t k = 0;; ++k) {
      const auto h = music.At(sv::SampleAtFrame(k, 70.0));
      if (h.looped || (heard.size() > 0 && heard.back() > sv::kLastScheduledPosition + 256)) break;
      heard.push_back(h.position);
    }
    return heard;
  }
};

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
  std::nth_element(ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(ms.size() / 2), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0.0 : ms[ms.size() / 2];
}
// A fixed count: each timed seek has an untimed one away before it.
BENCHMARK(BM_SeekToStart)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekToTheClosingFade)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_SeekAnywhere)->Unit(benchmark::kMillisecond);
