// The show in a web page: what the page's Start button runs. Besides the
// real run over the browser's services there is the capture clock, the
// capture tool's deterministic time (frame k is shown at k/70 s and the
// music's position is the one rendered offline for that moment), so that
// the page's frames can be checked against the native capture's.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture_platform.h"
#include "common/files.h"
#include "common/fnv.h"
#include "driver/live_seek.h"
#include "driver/schedule.h"
#include "driver/seek.h"
#include "driver/show.h"
#include "platform/offline_music.h"
#include "platform/web/web_platform.h"

namespace {

EM_JS(void, PageFrameSum, (double frame, std::uint32_t sum), { Module.page.frameSum(frame, sum >>> 0); });

// FNV-1a over the frame's bytes as the capture tool's --raw writes them
// (little-endian RGB565), which is also the order in memory here.
std::uint32_t FrameSum(const sv::Pixel* pixels) {
  return sv::Fnv1a32().Add(std::span<const sv::Pixel>(pixels, sv::kScreenPixels)).Value();
}

// The capture clock's time of the frame shown last.
double SecondsShown(const sv::web::CanvasDisplay& display) {
  return static_cast<double>(std::max<std::int64_t>(0, display.Presented() - 1)) / sv::kDefaultFrameRate;
}

// The chapters as the inspector lists them.
std::vector<sv::InspectorChapter> InspectorChapters() {
  std::vector<sv::InspectorChapter> chapters;
  for (const sv::Chapter& chapter : sv::kChapters) chapters.push_back({std::string(chapter.name), chapter.Start()});
  return chapters;
}

const char* RunArgument(int mode) {
  switch (mode) {
    case 1:
      return "/n";
    case 2:
      return "/h";
    default:
      return nullptr;
  }
}

class CaptureClockKeyboard final : public sv::Keyboard {
 public:
  CaptureClockKeyboard(const sv::web::CanvasDisplay& display, const sv::capture::MusicSound& sound, std::int64_t frames)
      : display_(display), sound_(sound), frames_(frames) {}
  bool EscPressed() override {
    return page_.EscPressed() || sound_.Looped() || (frames_ > 0 && display_.Presented() >= frames_);
  }
  void WaitForEsc() override {
    while (!EscPressed()) sv::web::Sleep(10);
  }

 private:
  const sv::web::CanvasDisplay& display_;
  const sv::capture::MusicSound& sound_;
  std::int64_t frames_;
  sv::web::PageKeyboard page_{nullptr};
};

// The show on the capture clock as the page's timeline needs it: the
// position each frame hears, up to the closing fade's last frame. Empty
// when the song cannot be read.
const sv::ShowFrames& ScanShow() {
  static sv::ShowFrames show;
  static bool scanned = false;
  if (scanned) return show;
  scanned = true;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(sv::OpenRegularFile(sv::kMusicFile, nullptr), &std::fclose);
  std::vector<std::uint8_t> bytes;
  sv::OfflineMusic music;
  if (file && sv::ReadRestOfStream(file.get(), bytes) && music.Load(bytes, nullptr)) {
    show = sv::PlanShowFrames(music, sv::kDefaultFrameRate);
  }
  return show;
}

// The first frame that hears `p` or a later position; -1 when none does.
std::int64_t FrameAtPosition(const sv::ShowFrames& show, sv::SongPosition p) {
  for (std::size_t k = 0; k < show.heard.size(); ++k) {
    if (show.heard[k] >= p) return static_cast<std::int64_t>(k);
  }
  return -1;
}

// ---- The seeker's snapshots made in a worker (solventia4-snapshots.js):
// the worker runs this same program and posts each snapshot's bytes; the
// page keeps them in Module.page.snapshots for every run to take in.
EM_JS(void, WorkerBegun, (double random), { postMessage({type : "begun", random : random}); });
EM_JS(void, WorkerSnapshot, (const std::uint8_t* bytes, int size), {
  const copy = HEAPU8.slice(bytes, bytes + size);
  postMessage({type : "snapshot", bytes : copy.buffer}, [copy.buffer]);
});
EM_JS(void, WorkerAhead, (double frame, const std::uint8_t* bytes, int size), {
  const copy = HEAPU8.slice(bytes, bytes + size);
  postMessage({type : "ahead", frame : frame, bytes : copy.buffer}, [copy.buffer]);
});
EM_JS(int, PageSnapshotsOffered, (), { return Module.page.snapshots ? 1 : 0; });
// The frame the worker makes a snapshot of ahead of the others; -1: none.
EM_JS(double, PageAheadFrame, (), { return Module.page.snapshots.aheadFrame; });
EM_JS(int, PageAheadSize, (), { const ahead = Module.page.snapshots.ahead; return ahead ? ahead.byteLength : -1; });
EM_JS(void, PageAheadCopy, (std::uint8_t* to), { HEAPU8.set(new Uint8Array(Module.page.snapshots.ahead), to); });
// -1 once the worker failed, 1 once it made all, else 0.
EM_JS(int, PageSnapshotsOver, (), { return Module.page.snapshots.over; });
// The set-up random state the worker made them from; -1 until it says.
EM_JS(double, PageSnapshotsRandom, (), { return Module.page.snapshots.random; });
EM_JS(int, PageSnapshotsCount, (), { return Module.page.snapshots.made.length; });
EM_JS(int, PageSnapshotSize, (int i), { return Module.page.snapshots.made[i].byteLength; });
// Counts what the show took, for the page's test.
EM_JS(void, PageSnapshotCopy, (int i, std::uint8_t* to), {
  HEAPU8.set(new Uint8Array(Module.page.snapshots.made[i]), to);
  Module.page.snapshots.taken++;
});

// The worker's snapshots, taken in by one run of the show from the first.
class WorkerSnapshots final : public sv::SnapshotSource {
 public:
  Taken TakeOne(sv::SnapshotTrack& track, const sv::Random& random, bool wait) override {
    // A seek with none taken yet waits for the first: the worker started
    // with the page's load, so it is there soon after the show's own
    // set-up; one that has not come by then never will.
    for (int waited = 0; wait && next_ >= PageSnapshotsCount() && PageSnapshotsOver() == 0; waited += 10) {
      if (waited >= kWaitMs) return Taken::kFailed;
      sv::web::Sleep(10);
    }
    if (PageSnapshotsOver() < 0) return Taken::kFailed;
    const double made = PageSnapshotsRandom();
    if (made >= 0 && made != static_cast<double>(random.State())) return Taken::kFailed;
    if (next_ >= PageSnapshotsCount()) return PageSnapshotsOver() > 0 ? Taken::kAll : Taken::kNone;
    bytes_.resize(static_cast<std::size_t>(PageSnapshotSize(next_)));
    PageSnapshotCopy(next_, bytes_.data());
    ++next_;
    std::optional<sv::ShowSnapshot> snapshot = sv::SnapshotFromBytes(bytes_, track.Last());
    if (!snapshot || !track.Add(std::move(*snapshot))) return Taken::kFailed;
    return Taken::kOne;
  }

  std::optional<sv::ShowSnapshot> Ahead(std::int64_t frame, const sv::Random& random) override {
    if (static_cast<double>(frame) != PageAheadFrame() || PageSnapshotsRandom() != static_cast<double>(random.State())) {
      return std::nullopt;
    }
    // Made first, from the page's load on: when it is not there yet, it
    // is on its way, and nearer than a fast-forward made here.
    for (int waited = 0; PageAheadSize() < 0 && PageSnapshotsOver() >= 0 && waited < kAheadWaitMs; waited += 10) {
      sv::web::Sleep(10);
    }
    if (PageAheadSize() < 0) return std::nullopt;
    bytes_.resize(static_cast<std::size_t>(PageAheadSize()));
    PageAheadCopy(bytes_.data());
    return sv::SnapshotFromBytes(bytes_, nullptr);
  }

 private:
  static constexpr int kWaitMs = 5000;
  static constexpr int kAheadWaitMs = 1000;
  int next_ = 0;
  std::vector<std::uint8_t> bytes_;
};

std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" {

// The timeline's map of the show, as JSON: the frame rate, the frames the
// show presents and where each chapter starts (its position and frame).
EMSCRIPTEN_KEEPALIVE const char* sv_show_map() {
  static std::string json;
  const sv::ShowFrames& show = ScanShow();
  json = "{\"fps\":" + std::to_string(static_cast<int>(sv::kDefaultFrameRate)) + ",\"frames\":" + std::to_string(show.heard.size()) +
         ",\"chapters\":[";
  for (const sv::Chapter& chapter : sv::kChapters) {
    if (&chapter != sv::kChapters.data()) json += ",";
    const std::int64_t frame = std::max<std::int64_t>(0, FrameAtPosition(show, chapter.Start()));
    json += "{\"name\":" + JsonText(chapter.name) + ",\"start\":" + std::to_string(chapter.Start()) +
            ",\"frame\":" + std::to_string(frame) + "}";
  }
  json += "]}";
  return json.c_str();
}

// The worker's whole work: the seeker's snapshots for a run of `mode` (0
// normal, 1 "/n"), made as the page's seeker would make them and posted
// one by one; first, for a start link (`position` ORDER * 256 + ROW, or
// `seconds`; -1 for none), the snapshot of the frame it starts at. 0 when
// the song or the pictures cannot be read.
EMSCRIPTEN_KEEPALIVE int sv_make_snapshots(int mode, int position, double seconds) {
  const sv::Random random = sv::SetupRandom(mode == 1 ? sv::RunMode::kNoBoot : sv::RunMode::kNormal);
  const sv::ShowFrames& show = ScanShow();
  if (show.heard.empty()) return 0;
  sv::PictureSource pictures{sv::Archive{sv::kArchiveName}, nullptr, nullptr};
  auto table = std::make_unique<sv::PictureTable>();
  sv::NullConsole console;
  sv::LoadPictureTable(*table, pictures, console);
  sv::SnapshotMaker maker(show.heard, random, pictures.archive, *table);
  WorkerBegun(static_cast<double>(random.State()));
  // As the page's start link takes it (startFrame in solventia4-page.js).
  const std::int64_t start = position >= 0 ? FrameAtPosition(show, static_cast<sv::SongPosition>(position))
                             : seconds >= 0 ? sv::FrameAtTime(seconds, sv::kDefaultFrameRate)
                                            : -1;
  if (start > 0 && start < maker.Replay().Frames()) {
    const std::vector<std::uint8_t> bytes = maker.AheadBytes(start);
    WorkerAhead(static_cast<double>(start), bytes.data(), static_cast<int>(bytes.size()));
  }
  while (std::optional<std::vector<std::uint8_t>> bytes = maker.NextBytes()) {
    WorkerSnapshot(bytes->data(), static_cast<int>(bytes->size()));
  }
  return 1;
}

// The first frame that hears position `p` or a later one; -1 past the show.
EMSCRIPTEN_KEEPALIVE double sv_frame_at_position(int p) {
  return static_cast<double>(FrameAtPosition(ScanShow(), static_cast<sv::SongPosition>(p)));
}

// One run of the show. `mode`: 0 normal, 1 "/n", 2 "/h"; `sound`: 0 for the
// "No sound" device; `captureFrames` >= 0 selects the capture clock and
// stops after that many frames (0: at the show's end).
EMSCRIPTEN_KEEPALIVE int sv_run_show(int mode, int sound, int captureFrames) {
  const char* argument = RunArgument(mode);
  const char* argv[] = {"solventia4", argument, nullptr};
  const int argc = argument ? 2 : 1;
  sv::ShowHooks hooks;
  if (captureFrames < 0) {
    sv::web::PagePlatform platform(sound != 0);
    platform.Inspector().SetChapters(InspectorChapters());
    platform.Inspector().SetSongTime([&platform] { return platform.Sound().HeardSeconds(); });
    hooks.drawWatch = &platform.Inspector();
    WorkerSnapshots worker;
    if (PageSnapshotsOffered() != 0) {
      hooks.makeSeeker = [&worker](const sv::SeekerParts& parts) { return sv::MakeLiveSeekerFrom(parts, &worker); };
    } else {
      hooks.makeSeeker = &sv::MakeLiveSeeker;
    }
    return sv::RunShow(argc, argv, platform.Services(), hooks);
  }
  sv::web::PageConsole console;
  sv::web::CanvasDisplay* shown = nullptr;
  const sv::capture::MusicSound* heard = nullptr;
  sv::web::PageInspector inspector([&heard] { return heard->Last(); });
  inspector.SetChapters(InspectorChapters());
  sv::web::CanvasDisplay display(
      0,
      [&shown, &heard] {
        PageFrameSum(static_cast<double>(shown->Presented() - 1), FrameSum(shown->Pixels()));
        sv::web::ReportStatus(*shown, heard->Last(), SecondsShown(*shown));
      },
      &inspector);
  shown = &display;
  inspector.SetSongTime([&display] { return SecondsShown(display); });
  // No sound: the positions of the music rendered offline for the time of
  // the frame about to be shown, as the capture tool has them.
  sv::OfflineMusic offline;
  sv::capture::MusicSound music(offline, [&display] { return display.Presented(); }, sv::kDefaultFrameRate, false);
  heard = &music;
  CaptureClockKeyboard keyboard(display, music, captureFrames);
  sv::NullClock clock;
  sv::Platform platform{console, display, keyboard, music, clock};
  hooks.drawWatch = &inspector;
  const int status = sv::RunShow(argc, argv, platform, hooks);
  sv::web::ReportStatus(display, music.Last(), SecondsShown(display));
  return status;
}

}  // extern "C"

int main() { return 0; }
