// Seeking while the show plays: the viewer's moves turned into the frame
// the capture tool shows there. The capture clock's positions come from a
// silent play of the module; a second set of effects, set up from the same
// random numbers as the show's, replays the show on a thread of its own and
// leaves snapshots behind, so that a seek only restores one and draws the
// few frames after it. The live show's state is only ever touched by the
// show's own thread, in Apply.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "assets/archive.h"
#include "assets/picture_table.h"
#include "common/random.h"
#include "driver/seek.h"
#include "driver/show.h"
#include "driver/show_effects.h"
#include "driver/timeline.h"
#include "platform/platform.h"

namespace sv {

// Where moves lead, on the capture clock: the frame to show, or past the
// end of the show.
struct SeekTarget {
  std::int64_t frame = 0;
  bool pastEnd = false;
};

// The moves one after another from frame `from` of the show `replay` plays
// (for its positions and length) at `fps`.
SeekTarget TargetOf(std::span<const SeekMove> moves, std::int64_t from, const ShowReplay& replay, double fps);

// How many frames apart the seeker's snapshots are.
inline constexpr std::int64_t kSnapshotInterval = 64;

// The show made again from its set-up, on the capture clock, for
// snapshots: a second set of effects set up from the same random numbers
// as the show's, drawing into a frame of its own.
class SnapshotMaker {
 public:
  // `setupRandom` as the show's set-up steps got it; `pictures` loaded,
  // and they must outlive the maker.
  SnapshotMaker(const std::vector<SongPosition>& heard, const Random& setupRandom, const Archive& archive,
                const PictureTable& pictures);
  ~SnapshotMaker();
  SnapshotMaker(const SnapshotMaker&) = delete;
  SnapshotMaker& operator=(const SnapshotMaker&) = delete;
  ShowReplay& Replay() { return *replay_; }
  // The next snapshot, every kSnapshotInterval frames from the first, as
  // SnapshotBytes has it; nullopt once the show is over.
  std::optional<std::vector<std::uint8_t>> NextBytes();
  // The snapshot of frame `frame` (0 < frame < the show's end), as a seek
  // there needs it for the rest of the show, before NextBytes is first
  // asked; the replay goes back to the start afterwards.
  std::vector<std::uint8_t> AheadBytes(std::int64_t frame);

 private:
  std::unique_ptr<ShowEffects> effects_;
  std::optional<ShowSnapshot> previous_;
  std::vector<Pixel> pixels_;
  std::optional<ShowReplay> replay_;
};

// Snapshots made by another copy of the program (the page's worker): every
// kSnapshotInterval frames from the first, in order.
class SnapshotSource {
 public:
  enum class Taken {
    kOne,     // the next one is in the track
    kNone,    // it has not come yet
    kAll,     // every one is in the track
    kFailed,  // no more will come, or they were made from other set-up random numbers
  };
  virtual ~SnapshotSource() = default;
  // The next snapshot into `track` once it has come; with `wait` it waits
  // a while for it first. `random` is the live show's set-up random
  // sequence, which the snapshots must have been made from.
  virtual Taken TakeOne(SnapshotTrack& track, const Random& random, bool wait) = 0;
  // A snapshot of exactly frame `frame` made ahead of the others (where a
  // start link goes), for a seek there before the others reach it;
  // nullopt when there is none.
  virtual std::optional<ShowSnapshot> Ahead(std::int64_t /*frame*/, const Random& /*random*/) { return std::nullopt; }
};

// The window's seeking over a run's pieces (ShowHooks::makeSeeker): nullptr
// when the song cannot be read.
std::unique_ptr<TimelineSeeks> MakeLiveSeeker(const SeekerParts& parts);
// The same with the snapshots from `source`, made between frames once it
// fails.
std::unique_ptr<TimelineSeeks> MakeLiveSeekerFrom(const SeekerParts& parts, SnapshotSource* source);
class LiveSeeker final : public TimelineSeeks {
 public:
  // What the second set of effects is set up from, as the show's was.
  struct Setup {
    std::vector<std::uint8_t> module;
    Random random;  // as the show's set-up steps got it
    Archive archive;
    double fps = 70.0;
    // Without a thread the plan and the second set-up are made at once,
    // and the snapshots a slice of each pass at a time.
    bool thread = true;
    // Where the snapshots come from instead (no thread then); nullptr:
    // they are made here. It must outlive the seeker.
    SnapshotSource* source = nullptr;
  };
  // `pictures` and `live` are the show's, and must outlive the seeker;
  // the pictures are read by both threads, so they are loaded already.
  LiveSeeker(SeekRequests& requests, Setup setup, const PictureTable& pictures, ShowEffects& live);
  ~LiveSeeker() override;
  LiveSeeker(const LiveSeeker&) = delete;
  LiveSeeker& operator=(const LiveSeeker&) = delete;

  // The moves asked for since the last pass, merged into one seek: the
  // live effects and the stage's frame are brought to the target frame,
  // which is drawn, and the music is sent there.
  Outcome Apply(Stage& stage, TimelineState& state, bool& ending) override;

  // Waits until every snapshot is made; for tests and the benchmark.
  void WaitForSnapshots();
  std::size_t Snapshots();

 private:
  void MakeSnapshots();
  // The plan; false when the song cannot be planned.
  bool Plan();
  // The plan and the second set of effects.
  bool Prepare();
  // Offers the track the maker's next frame and steps, or takes the
  // source's next snapshot (`wait` as for the source); false once the show
  // is over, or while the source's next one has not come.
  bool MakeOne(bool wait = false);
  bool TakeOne(bool wait);
  void ReleaseMaker();
  // The show's thread's share of the work when there is no thread.
  void MakeSlice();
  void Finish();
  // False when the thread could not plan the show.
  bool WaitUntilReady();
  void Seek(std::int64_t target);

  SeekRequests& requests_;
  Setup setup_;
  const PictureTable& pictures_;
  ShowEffects& live_;
  std::vector<SeekMove> moves_;
  // The frame the last seek showed, while the show stands on it: steps go
  // on from there exactly.
  std::optional<std::int64_t> shown_;
  std::optional<ShowReplay> replay_;  // over the live effects and frame

  // Shared with the thread, under mutex_: the plan once `planned_`, then
  // only read; the snapshots.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SongPosition> heard_;
  bool planned_ = false;
  bool finished_ = false;  // the thread is done, or gave up
  std::atomic<bool> stop_{false};
  SnapshotTrack track_{kSnapshotInterval};
  // What makes the snapshots: touched by the thread (or the slices) only.
  std::unique_ptr<SnapshotMaker> maker_;
  std::thread thread_;
};

}  // namespace sv
