// The show's own run over doubles on the capture clock, with seeks asked
// for between frames: each seek shows the frame the capture tool's --from
// writes first, the show goes on from there as the capture does, and the
// music is sent to the same sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/live_seek.h"
#include "driver/show.h"
#include "platform/null_platform.h"
#include "platform/offline_music.h"
#include "support/fixture.h"
#include "support/frame_hash.h"
#include "support/subprocess.h"

namespace sv {
namespace {

constexpr double kFps = 70.0;
constexpr std::size_t kFrameBytes = kScreenPixels * 2;

// Keeps the hash of every frame presented.
class HashingDisplay final : public NullDisplay {
 public:
  void Present() override { hashes.push_back(test::Fnv(std::vector<Pixel>(Frame().begin(), Frame().end()))); }
  std::int64_t Presented() const { return static_cast<std::int64_t>(hashes.size()); }
  std::vector<std::uint32_t> hashes;
};

// The music on the capture clock: each pass hears what the capture's frame
// does; a seek moves the clock to the frame of the sample sought.
class CaptureClockSound final : public NullSoundKit {
 public:
  CaptureClockSound(const HashingDisplay& display, const std::vector<SongPosition>& heard)
      : display_(display), heard_(heard) {}
  SongPosition Position() override {
    const std::int64_t k = std::clamp<std::int64_t>(display_.Presented() + offset_, 0,
                                                    static_cast<std::int64_t>(heard_.size()) - 1);
    return heard_[static_cast<std::size_t>(k)];
  }
  bool SeekTo(std::int64_t sample) override {
    sought.push_back(sample);
    std::int64_t frame = 0;
    while (SampleAtFrame(frame, kFps) < sample) ++frame;
    // The frame sought is the next one presented.
    offset_ = frame - display_.Presented();
    return true;
  }
  std::vector<std::int64_t> sought;

 private:
  const HashingDisplay& display_;
  const std::vector<SongPosition>& heard_;
  std::int64_t offset_ = 0;
};

// The moves (and a frame asked for, as the page's timeline does) before the
// pass that presents frame k (counted over the run), and ESC after the last.
// Without threads, as in the page, the snapshots are made between frames.
class ScriptedSeeks final : public SeekRequests, public NullKeyboard {
 public:
  ScriptedSeeks(const HashingDisplay& display, bool threads) : display_(display), threads_(threads) {}
  std::int64_t TakeFrame() override {
    const auto at = frames.find(display_.Presented());
    if (at == frames.end() || framesTaken_[at->first]) return -1;
    framesTaken_[at->first] = true;
    return at->second;
  }
  void TakeMoves(std::vector<SeekMove>& moves) override {
    moves.clear();
    const auto at = script.find(display_.Presented());
    if (at != script.end() && !taken_[at->first]) {
      moves = at->second;
      taken_[at->first] = true;
    }
  }
  void Shown(std::int64_t frame) override { shown.push_back(frame); }
  bool Threads() const override { return threads_; }
  bool EscPressed() override { return display_.Presented() >= escAfter; }
  std::map<std::int64_t, std::vector<SeekMove>> script;
  std::map<std::int64_t, std::int64_t> frames;
  std::int64_t escAfter = 0;
  std::vector<std::int64_t> shown;

 private:
  const HashingDisplay& display_;
  bool threads_;
  std::map<std::int64_t, bool> taken_;
  std::map<std::int64_t, bool> framesTaken_;
};

// Snapshots as the page's worker makes them: a second copy of the show set
// up for a run kind hands them over as bytes, one at a time, and on every
// other pass none has come yet; it fails after `failAfter` of them. As for
// a start link, frame `ahead` is made first.
class MadeElsewhere final : public SnapshotSource {
 public:
  MadeElsewhere(const std::vector<SongPosition>& heard, RunMode kind, int failAfter, std::int64_t ahead)
      : random_(SetupRandom(kind)), failAfter_(failAfter), ahead_(ahead) {
    NullConsole console;
    LoadPictureTable(*pictures_, source_, console);
    maker_.emplace(heard, random_, source_.archive, *pictures_);
    aheadBytes_ = maker_->AheadBytes(ahead);
  }
  std::optional<ShowSnapshot> Ahead(std::int64_t frame, const Random& random) override {
    if (frame != ahead_ || random.State() != random_.State()) return std::nullopt;
    ++aheadTaken;
    return SnapshotFromBytes(aheadBytes_, nullptr);
  }
  ~MadeElsewhere() override { maker_.reset(); }
  Taken TakeOne(SnapshotTrack& track, const Random& random, bool wait) override {
    if (random.State() != random_.State() || taken == failAfter_) return Taken::kFailed;
    if (!wait && ++calls_ % 2 == 0) return Taken::kNone;
    std::optional<std::vector<std::uint8_t>> bytes = maker_->NextBytes();
    if (!bytes) return Taken::kAll;
    std::optional<ShowSnapshot> snapshot = SnapshotFromBytes(*bytes, track.Last());
    if (!snapshot || !track.Add(std::move(*snapshot))) return Taken::kFailed;
    ++taken;
    return Taken::kOne;
  }
  int taken = 0;
  int aheadTaken = 0;

 private:
  Random random_;
  int failAfter_;
  std::int64_t ahead_;
  std::vector<std::uint8_t> aheadBytes_;
  int calls_ = 0;
  PictureSource source_{Archive{(test::BuildDir() / kArchiveName).string()}, nullptr, nullptr};
  std::unique_ptr<PictureTable> pictures_ = std::make_unique<PictureTable>();
  std::optional<SnapshotMaker> maker_;
};

std::vector<SongPosition> ShowHeard() {
  OfflineMusic music;
  EXPECT_TRUE(music.Load(test::ReadFile((test::BuildDir() / "pump2.xm").string()), nullptr));
  return PlanShowFrames(music, kFps).heard;
}

// The capture tool's first `count` frames from frame `first`.
std::vector<std::uint32_t> CaptureFrames(std::int64_t first, int count, bool boot) {
  // A time just short of the frame's own picks exactly it.
  char from[32];
  std::snprintf(from, sizeof from, "%.6f", std::floor(static_cast<double>(first) / kFps * 1e6) / 1e6);
  std::vector<std::string> args = {(test::BuildDir() / "solventia4-capture").string(), "--from", from, "--frames",
                                   std::to_string(count), "--raw", "-"};
  if (!boot) args.push_back("--no-boot");
  const test::ProgramRun run = test::RunProgramIn(test::BuildDir(), args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::uint32_t> hashes;
  for (std::size_t at = 0; at + kFrameBytes <= run.out.size(); at += kFrameBytes) {
    std::vector<Pixel> frame(kScreenPixels);
    std::memcpy(frame.data(), run.out.data() + at, kFrameBytes);  // little-endian, as in memory here
    hashes.push_back(test::Fnv(frame));
  }
  return hashes;
}

// The first frame that hears `p` or later.
std::int64_t FirstHearing(const std::vector<SongPosition>& heard, SongPosition p) {
  return std::find_if(heard.begin(), heard.end(), [&](SongPosition h) { return h >= p; }) - heard.begin();
}
std::int64_t ChapterStart(const std::vector<SongPosition>& heard, int chapter) {
  return FirstHearing(heard, kChapters[static_cast<std::size_t>(chapter)].Start());
}

// From the first chapter (Page Up at its start stays there) to the last,
// past the end, and back to the last one's start.
std::vector<SeekMove> ToTheFade() {
  std::vector<SeekMove> moves = {SeekMove::kStart, SeekMove::kPreviousChapter};
  moves.insert(moves.end(), kChapterCount, SeekMove::kNextChapter);
  moves.push_back(SeekMove::kPreviousChapter);
  return moves;
}

TEST(LiveSeek, EachSeekShowsTheCapturesFrameAndTheShowGoesOnFromThere) {
  const std::vector<SongPosition> heard = ShowHeard();
  const auto frames = static_cast<std::int64_t>(heard.size());
  const std::int64_t effects = ChapterStart(heard, 4);
  const std::int64_t titles = ChapterStart(heard, 3);
  const std::int64_t bursts = ChapterStart(heard, 7);
  const std::int64_t fade = ChapterStart(heard, kChapterCount - 1);
  const std::int64_t step = 350;  // 5 s
  using M = SeekMove;
  // Before the pass that presents frame `at` of the run: the moves, and
  // the frame of the show they lead to. Seeks on consecutive passes go on
  // from the frame the last one showed.
  struct Case {
    std::int64_t at;
    std::vector<SeekMove> moves;
    std::int64_t frame;
    const char* what;
    std::int64_t asked = -1;  // a frame asked for before the moves
  };
  const std::vector<Case> cases = {
      {3, {M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter}, effects, "four chapters on, merged"},
      {4, {M::kForward}, effects + step, "5 s on, the middle of a stretch"},
      {5, {M::kFrameForward}, effects + step + 1, "a frame on"},
      {6, {M::kFrameBack, M::kFrameBack}, effects + step - 1, "two frames back"},
      {7, {M::kPreviousChapter}, effects, "back to the chapter's start, well into it"},
      {8, {M::kPreviousChapter}, titles, "the chapter before, at its start"},
      {9, {M::kStart}, 0, "the first frame"},
      // The bursts' draws depend on random numbers drawn at set-up.
      {10, std::vector<SeekMove>(7, M::kNextChapter), bursts, "the point bursts"},
      {11, {M::kForward}, bursts + step, "in the middle of the bursts"},
      {12, {}, effects + 1000, "a frame asked for", effects + 1000},
      {13, {M::kFrameForward}, titles + 1, "a frame asked for, and a move from it", titles},
      {14, {M::kStart, M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter,
            M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter,
            M::kNextChapter, M::kNextChapter, M::kNextChapter, M::kNextChapter},
       fade, "the closing fade"},
      {15, {M::kBack}, fade - step, "back into the last effect"},
      // Played on live, the show stands at the song's row: 5 s from its
      // first frame.
      {20, {M::kForward}, FirstHearing(heard, heard[static_cast<std::size_t>(fade - step + 5)]) + step,
       "on into the fade from a frame played live"},
      {21, ToTheFade(), fade, "to the end and back into the fade, more than 2 s from its start"},
      {22, std::vector<SeekMove>(kEndFadeFrames - 1, M::kFrameForward), frames - 1, "the last frame"},
  };
  ASSERT_EQ(fade + kEndFadeFrames, frames);

  // The capture's frames after each seek, with and without boot text.
  std::map<std::pair<bool, std::size_t>, std::vector<std::uint32_t>> captures;
  // Where the snapshots come from: a thread, the passes (as the page
  // without a worker), or elsewhere (the page's worker): made for the same
  // run kind, failing after five, or made for the other run kind (both of
  // which the seeker must notice and make the rest itself).
  enum class Elsewhere { kNo, kSameKind, kFailing, kOtherKind };
  struct Making {
    bool boot;
    bool threads;
    Elsewhere elsewhere;
    const char* what;
  };
  const std::vector<Making> makings = {
      {true, true, Elsewhere::kNo, "on a thread"},
      {false, true, Elsewhere::kNo, "on a thread"},
      {false, false, Elsewhere::kNo, "between frames"},
      {true, false, Elsewhere::kSameKind, "elsewhere"},
      {false, false, Elsewhere::kFailing, "elsewhere, failing after five"},
      {true, false, Elsewhere::kOtherKind, "elsewhere for the other run kind"},
  };
  for (const auto& [boot, threads, elsewhere, what] : makings) {
    SCOPED_TRACE(boot ? "boot text" : "no boot text");
    SCOPED_TRACE(std::string("snapshots made ") + what);
    const bool sameKind = elsewhere != Elsewhere::kOtherKind;
    const RunMode kind = boot == sameKind ? RunMode::kNormal : RunMode::kNoBoot;
    std::optional<MadeElsewhere> source;
    // The frame asked for far ahead is made ahead.
    if (elsewhere != Elsewhere::kNo) source.emplace(heard, kind, elsewhere == Elsewhere::kFailing ? 5 : -1, effects + 1000);
    HashingDisplay display;
    CaptureClockSound sound(display, heard);
    ScriptedSeeks seeks(display, threads);
    for (const Case& c : cases) {
      seeks.script[c.at] = c.moves;
      if (c.asked >= 0) seeks.frames[c.at] = c.asked;
    }
    // Past the end after the last: the show ends as with ESC.
    const std::int64_t last = cases.back().at;
    seeks.script[last + 1] = {M::kForward};
    seeks.escAfter = last + 100;
    StringConsole console;
    NullClock clock;
    Platform platform{console, display, seeks, sound, clock, &seeks};
    ShowHooks hooks;
    hooks.dataFolder = test::BuildDir().string();
    hooks.loaderErrors = nullptr;
    if (source) {
      hooks.makeSeeker = [&source](const SeekerParts& parts) { return MakeLiveSeekerFrom(parts, &*source); };
    } else {
      hooks.makeSeeker = &MakeLiveSeeker;
    }
    const char* args[] = {"solventia4", "/n", nullptr};
    EXPECT_EQ(RunShow(boot ? 1 : 2, args, platform, hooks), 1);
    EXPECT_EQ(display.Presented(), last + 1) << "the seek past the end presents nothing and ends the show";
    EXPECT_NE(console.Text().find("Never mind the VornMachine"), std::string::npos) << "with the closing texts";

    ASSERT_EQ(sound.sought.size(), cases.size() + 1);
    ASSERT_EQ(seeks.shown.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Case& c = cases[i];
      SCOPED_TRACE(c.what);
      EXPECT_EQ(sound.sought[i], SampleAtFrame(c.frame, kFps)) << "the music goes to the frame's sample";
      EXPECT_EQ(seeks.shown[i], c.frame) << "the requests are told the frame";
      // The frames the show goes on with live before the next seek.
      const std::int64_t next = i + 1 < cases.size() ? cases[i + 1].at : last + 1;
      const int count = static_cast<int>(std::min<std::int64_t>(next - c.at, frames - c.frame));
      std::vector<std::uint32_t>& captured = captures[{boot, i}];
      if (captured.empty()) captured = CaptureFrames(c.frame, count, boot);
      ASSERT_EQ(captured.size(), static_cast<std::size_t>(count));
      for (int k = 0; k < count; ++k) {
        EXPECT_EQ(display.hashes[static_cast<std::size_t>(c.at + k)], captured[static_cast<std::size_t>(k)])
            << "frame " << k << " after the seek";
      }
    }
    EXPECT_EQ(sound.sought.back(), SampleAtFrame(frames - 1, kFps));
    if (elsewhere == Elsewhere::kSameKind) {
      EXPECT_GT(source->taken, 5);
      EXPECT_EQ(source->aheadTaken, 1) << "the frame made ahead is the one far ahead of the others";
    } else if (elsewhere == Elsewhere::kFailing) {
      EXPECT_EQ(source->taken, 5);
    } else if (elsewhere == Elsewhere::kOtherKind) {
      EXPECT_EQ(source->taken, 0) << "none taken from a set-up the show's is not";
    }
  }
}

}  // namespace
}  // namespace sv
