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

// The window's seeking over a run's pieces (ShowHooks::makeSeeker): nullptr
// when the song cannot be read.
std::unique_ptr<TimelineSeeks> MakeLiveSeeker(const SeekerParts& parts);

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
  // The plan and the second set of effects; false when the song cannot be
  // planned.
  bool Prepare();
  // Offers the track the replay's next frame and steps; false once the
  // show is over.
  bool MakeOne();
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
  SnapshotTrack track_{64};
  // What makes the snapshots: touched by the thread (or the slices) only.
  std::unique_ptr<ShowEffects> makerEffects_;
  std::vector<Pixel> makerPixels_;
  std::optional<ShowReplay> making_;
  std::thread maker_;
};

}  // namespace sv
