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

SnapshotMaker::SnapshotMaker(const std::vector<SongPosition>& heard, const Random& setupRandom, const Archive& archive,
                             const PictureTable& pictures)
    : effects_(std::make_unique<ShowEffects>()), pixels_(kScreenPixels, 0) {
  // The show's set-up again, quietly, from the same random numbers.
  NullConsole console;
  Random random = setupRandom;
  SetupEffects(*effects_, random, PictureSource{archive, nullptr, nullptr}, console);
  replay_.emplace(heard, *effects_, pictures, FrameBuffer(pixels_.data(), kScreenPixels));
}

SnapshotMaker::~SnapshotMaker() {
  replay_.reset();
  effects_->ReleaseAll();
}

std::optional<std::vector<std::uint8_t>> SnapshotMaker::NextBytes() {
  ShowReplay& replay = *replay_;
  while (replay.Point().next % kSnapshotInterval != 0 || (previous_ && previous_->point.next == replay.Point().next)) {
    if (!replay.Step()) return std::nullopt;
  }
  const ShowSnapshot* previous = previous_ ? &*previous_ : nullptr;
  ShowSnapshot snapshot = replay.Snapshot(previous);
  std::vector<std::uint8_t> bytes = SnapshotBytes(snapshot, previous);
  previous_ = std::move(snapshot);
  return bytes;
}

std::vector<std::uint8_t> SnapshotMaker::AheadBytes(std::int64_t frame) {
  ShowReplay& replay = *replay_;
  const ShowSnapshot start = replay.Snapshot();
  replay.FastForward(frame, replay.Frames());
  std::vector<std::uint8_t> bytes = SnapshotBytes(replay.Snapshot(), nullptr);
  replay.Restore(start);
  return bytes;
}

std::unique_ptr<TimelineSeeks> MakeLiveSeeker(const SeekerParts& parts) { return MakeLiveSeekerFrom(parts, nullptr); }

std::unique_ptr<TimelineSeeks> MakeLiveSeekerFrom(const SeekerParts& parts, SnapshotSource* source) {
  LiveSeeker::Setup setup;
  setup.random = parts.setupRandom;
  setup.archive = parts.archive;
  std::FILE* song = OpenRegularFile(parts.musicPath.c_str(), nullptr);
  if (song == nullptr) return nullptr;
  const bool read = ReadRestOfStream(song, setup.module);
  std::fclose(song);
  if (!read) return nullptr;
  setup.thread = parts.requests.Threads() && source == nullptr;
  setup.source = source;
  return std::make_unique<LiveSeeker>(parts.requests, std::move(setup), parts.pictures, parts.effects);
}

LiveSeeker::LiveSeeker(SeekRequests& requests, Setup setup, const PictureTable& pictures, ShowEffects& live)
    : requests_(requests), setup_(std::move(setup)), pictures_(pictures), live_(live) {
  if (setup_.source) {
    // Before the music starts, with every snapshot that has come so far.
    if (!Plan()) {
      Finish();
    } else {
      while (MakeOne()) {
      }
    }
  } else if (!setup_.thread) {
    // Before the music starts, so that its one long step holds up nothing.
    if (!Prepare()) Finish();
  } else if (!StartThread(thread_, [this] { MakeSnapshots(); })) {
    Finish();
  }
}

LiveSeeker::~LiveSeeker() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  ReleaseMaker();
}

void LiveSeeker::Finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

bool LiveSeeker::Plan() {
  OfflineMusic music;
  if (!music.Load(setup_.module, nullptr)) return false;
  ShowFrames plan = PlanShowFrames(music, setup_.fps);
  {
    std::lock_guard lock(mutex_);
    heard_ = std::move(plan.heard);
    planned_ = true;
  }
  changed_.notify_all();
  return true;
}

bool LiveSeeker::Prepare() {
  if (!Plan()) return false;
  maker_ = std::make_unique<SnapshotMaker>(heard_, setup_.random, setup_.archive, pictures_);
  return true;
}

bool LiveSeeker::MakeOne(bool wait) {
  if (setup_.source) return TakeOne(wait);
  if (!maker_) return false;
  ShowReplay& making = maker_->Replay();
  {
    std::lock_guard lock(mutex_);
    track_.Offer(making);
  }
  changed_.notify_all();
  if (making.Step()) return true;
  ReleaseMaker();
  Finish();
  return false;
}

bool LiveSeeker::TakeOne(bool wait) {
  SnapshotSource::Taken taken = SnapshotSource::Taken::kFailed;
  {
    std::lock_guard lock(mutex_);
    taken = setup_.source->TakeOne(track_, setup_.random, wait);
  }
  switch (taken) {
    case SnapshotSource::Taken::kOne:
      changed_.notify_all();
      return true;
    case SnapshotSource::Taken::kNone:
      return false;
    case SnapshotSource::Taken::kAll:
      Finish();
      return false;
    case SnapshotSource::Taken::kFailed:
      break;
  }
  // The rest made here, between frames, on from the last one that came.
  setup_.source = nullptr;
  maker_ = std::make_unique<SnapshotMaker>(heard_, setup_.random, setup_.archive, pictures_);
  if (const ShowSnapshot* last = track_.Last()) maker_->Replay().Restore(*last);
  return true;
}

void LiveSeeker::ReleaseMaker() { maker_.reset(); }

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
  while (MakeOne() && std::chrono::steady_clock::now() < until) {
  }
}

bool LiveSeeker::WaitUntilReady() {
  if (!setup_.thread) {
    // The first snapshot, made or waited for here.
    while (Snapshots() == 0 && !finished_ && MakeOne(true)) {
    }
    return planned_ && Snapshots() > 0;
  }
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
  // Far ahead of the snapshots come so far, where one was made ahead.
  if (setup_.source && target - nearest->point.next > track_.Interval()) {
    if (std::optional<ShowSnapshot> ahead = setup_.source->Ahead(target, setup_.random)) {
      replay.Restore(*ahead);
      replay.Step();
      return;
    }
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
  // Every snapshot up to the target that has come.
  while (setup_.source && track_.Last()->point.next + track_.Interval() <= target.frame && MakeOne()) {
  }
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
