#include "driver/live_seek.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/console.h"
#include "common/files.h"
#include "driver/schedule.h"
#include "driver/show.h"
#include "platform/threads.h"

namespace sv {
namespace {

// How far Left and Right go, and how far into a chapter Page Up goes back
// to its start rather than to the chapter before, as media players do.
constexpr double kSeekStepSeconds = 5.0;
constexpr double kChapterRestartSeconds = 2.0;
// Without a thread, each pass makes snapshots for this long.
constexpr int kSliceMicroseconds = 4000;

int ChapterOfFrame(const ShowReplay& replay, std::int64_t frame) {
  const std::vector<SongPosition>& heard = replay.Heard();
  if (frame < 0) return 0;
  if (frame >= static_cast<std::int64_t>(heard.size())) return kChapterCount - 1;
  return ChapterAt(heard[static_cast<std::size_t>(frame)]);
}

// The chapter's first frame; the show's end for one it never reaches.
std::int64_t ChapterStart(const ShowReplay& replay, int chapter) {
  return replay.FrameAtPosition(kChapters[static_cast<std::size_t>(chapter)].Start()).value_or(replay.Frames());
}

}  // namespace

SeekTarget TargetOf(std::span<const SeekMove> moves, std::int64_t from, const ShowReplay& replay, double fps) {
  const std::int64_t end = replay.Frames();
  const std::int64_t step = FrameAtTime(kSeekStepSeconds, fps);
  std::int64_t f = std::clamp<std::int64_t>(from, 0, end);
  for (const SeekMove move : moves) {
    switch (move) {
      case SeekMove::kStart: f = 0; break;
      case SeekMove::kForward: f += step; break;
      case SeekMove::kBack: f -= step; break;
      case SeekMove::kFrameForward: ++f; break;
      case SeekMove::kFrameBack: --f; break;
      case SeekMove::kNextChapter: {
        const int chapter = ChapterOfFrame(replay, f);
        f = chapter + 1 < kChapterCount ? ChapterStart(replay, chapter + 1) : end;
        break;
      }
      case SeekMove::kPreviousChapter: {
        const int chapter = ChapterOfFrame(replay, f);
        const std::int64_t start = ChapterStart(replay, chapter);
        if (f - start > FrameAtTime(kChapterRestartSeconds, fps)) {
          f = start;
        } else {
          f = chapter > 0 ? ChapterStart(replay, chapter - 1) : 0;
        }
        break;
      }
    }
    f = std::clamp<std::int64_t>(f, 0, end);
  }
  if (f >= end) return {std::max<std::int64_t>(end - 1, 0), true};
  return {f, false};
}

std::unique_ptr<TimelineSeeks> MakeLiveSeeker(const SeekerParts& parts) {
  LiveSeeker::Setup setup;
  setup.random = parts.setupRandom;
  setup.archive = parts.archive;
  std::FILE* song = OpenRegularFile(parts.musicPath.c_str(), nullptr);
  if (song == nullptr) return nullptr;
  const bool read = ReadRestOfStream(song, setup.module);
  std::fclose(song);
  if (!read) return nullptr;
  setup.thread = parts.requests.Threads();
  return std::make_unique<LiveSeeker>(parts.requests, std::move(setup), parts.pictures, parts.effects);
}

LiveSeeker::LiveSeeker(SeekRequests& requests, Setup setup, const PictureTable& pictures, ShowEffects& live)
    : requests_(requests), setup_(std::move(setup)), pictures_(pictures), live_(live) {
  if (!setup_.thread) {
    // Before the music starts, so that its one long step holds up nothing.
    if (!Prepare()) Finish();
  } else if (!StartThread(maker_, [this] { MakeSnapshots(); })) {
    Finish();
  }
}

LiveSeeker::~LiveSeeker() {
  stop_ = true;
  if (maker_.joinable()) maker_.join();
  ReleaseMaker();
}

void LiveSeeker::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool LiveSeeker::Prepare() {
  OfflineMusic music;
  if (!music.Load(setup_.module, nullptr)) return false;
  ShowFrames plan = PlanShowFrames(music, setup_.fps);
  {
    std::lock_guard lock(mutex_);
    heard_ = std::move(plan.heard);
    planned_ = true;
  }
  changed_.notify_all();

  // The show's set-up again, quietly, from the same random numbers.
  makerEffects_ = std::make_unique<ShowEffects>();
  NullConsole console;
  Random random = setup_.random;
  SetupEffects(*makerEffects_, random, PictureSource{setup_.archive, nullptr, nullptr}, console);
  makerPixels_.assign(kScreenPixels, 0);
  making_.emplace(heard_, *makerEffects_, pictures_, FrameBuffer(makerPixels_.data(), kScreenPixels));
  return true;
}

bool LiveSeeker::MakeOne() {
  {
    std::lock_guard lock(mutex_);
    track_.Offer(*making_);
  }
  changed_.notify_all();
  if (making_->Step()) return true;
  ReleaseMaker();
  return false;
}

void LiveSeeker::ReleaseMaker() {
  making_.reset();
  if (makerEffects_) makerEffects_->ReleaseAll();
  makerEffects_.reset();
}

void LiveSeeker::MakeSnapshots() {
  try {
    if (Prepare()) {
      while (!stop_ && MakeOne()) {
      }
    }
  } catch (const std::bad_alloc&) {
    // Seeks go as far as the snapshots made so far take them.
  }
  Finish();
}

void LiveSeeker::MakeSlice() {
  if (finished_) return;
  // A few milliseconds of a pass: the whole show's snapshots take some
  // seconds, and the frame still comes in time.
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSliceMicroseconds);
  do {
    if (!MakeOne()) {
      Finish();
      return;
    }
  } while (std::chrono::steady_clock::now() < until);
}

bool LiveSeeker::WaitUntilReady() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_ || (planned_ && track_.Count() > 0); });
  return planned_ && track_.Count() > 0;
}

void LiveSeeker::WaitForSnapshots() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return finished_; });
}

std::size_t LiveSeeker::Snapshots() {
  std::lock_guard lock(mutex_);
  return track_.Count();
}

void LiveSeeker::Seek(std::int64_t target) {
  ShowReplay& replay = *replay_;
  const ShowSnapshot* nearest = nullptr;
  {
    std::lock_guard lock(mutex_);
    nearest = track_.Before(target);
  }
  // Snapshots stay where they are while the thread adds more.
  replay.Restore(*nearest);
  // Ahead of the snapshots made so far: only what the show can still show.
  if (target - replay.Point().next > track_.Interval()) replay.FastForward(target, replay.Frames());
  while (replay.Point().next < target && replay.Step()) {
  }
  replay.Step();
}

TimelineSeeks::Outcome LiveSeeker::Apply(Stage& stage, TimelineState& state, bool& ending) {
  if (!setup_.thread) MakeSlice();
  const std::int64_t asked = requests_.TakeFrame();
  requests_.TakeMoves(moves_);
  if (asked < 0 && moves_.empty()) {
    // The show played on: it no longer stands on a frame of the capture
    // clock.
    shown_.reset();
    return Outcome::kNone;
  }
  if (!WaitUntilReady()) return Outcome::kNone;
  if (!replay_) replay_.emplace(heard_, live_, pictures_, stage.frame);
  std::int64_t from = 0;
  if (asked >= 0) {
    from = asked;
  } else if (shown_) {
    from = *shown_;
  } else {
    from = replay_->FrameAtPosition(stage.sound.Position()).value_or(replay_->Frames());
  }
  const SeekTarget target = TargetOf(moves_, from, *replay_, setup_.fps);
  Seek(target.frame);
  const ReplayPoint& point = replay_->Point();
  stage.counters = point.counters;
  state = point.timeline;
  ending = point.ending;
  stage.sound.SeekTo(SampleAtFrame(target.frame, setup_.fps));
  shown_ = target.frame;
  requests_.Shown(target.frame);
  return target.pastEnd ? Outcome::kPastEnd : Outcome::kShown;
}

}  // namespace sv
