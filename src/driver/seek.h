// The show on the capture clock, for seeking: frame k hears the song
// position the music has at k/fps seconds, so any frame of the show can be
// made again exactly by drawing the frames before it without presenting
// them. Snapshots of everything a frame changes (every effect's state, the
// frame itself, the fade counters and the timeline's state) make the way
// back short; a fast-forward that leaves out the draws nobody will see
// makes the way from the start short.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "assets/picture_table.h"
#include "common/frame.h"
#include "driver/show_effects.h"
#include "driver/timeline.h"
#include "platform/null_platform.h"
#include "platform/offline_music.h"

namespace sv {

// The first frame (counted from 0) at or after `seconds` on a clock of
// `fps` frames a second.
std::int64_t FrameAtTime(double seconds, double fps);

// What every frame of a whole show hears on the capture clock at `fps`:
// up to the end of the closing fade, or to where the song starts over.
struct ShowFrames {
  std::vector<SongPosition> heard;
  std::optional<std::int64_t> fade;  // the closing fade's first frame
};
// `music` loaded, not started: it is played silently here.
ShowFrames PlanShowFrames(OfflineMusic& music, double fps);

// Where the replay stands between two frames.
struct ReplayPoint {
  std::int64_t next = 0;  // the frame the next step draws
  FadeCounters counters;
  TimelineState timeline;
  bool ending = false;  // the schedule is over: the closing fade runs
  bool over = false;    // the show has ended
};

// Everything the frames after `point.next` depend on. Effect states that
// did not change since the snapshot before share its bytes.
struct ShowSnapshot {
  ReplayPoint point;
  std::array<std::shared_ptr<const std::vector<std::uint8_t>>, ShowEffects::kEffectObjects> effects;
  std::vector<Pixel> pixels;  // empty when the next frame covers them

  std::size_t OwnBytes(const ShowSnapshot* previous) const;
};

// A snapshot as bytes, for a copy of the program that did not make it
// (the page's worker makes them for the page): the effect states it
// shares with `previous` are left out.
std::vector<std::uint8_t> SnapshotBytes(const ShowSnapshot& snapshot, const ShowSnapshot* previous);
// The snapshot back, sharing with `previous` what it left out; nullopt
// when the bytes are not one made after `previous` by SnapshotBytes.
std::optional<ShowSnapshot> SnapshotFromBytes(std::span<const std::uint8_t> bytes, const ShowSnapshot* previous);

class ShowReplay {
 public:
  // `heard[k]` is the position frame k hears; the show ends with the
  // closing fade or, for a song that loops first, when the list does.
  ShowReplay(std::vector<SongPosition> heard, ShowEffects& effects, const PictureTable& pictures, FrameBuffer frame);

  // Draws frame Point().next into the frame (nothing is presented); false,
  // drawing nothing, once the show is over.
  bool Step();
  // The state as after every frame before `first`, drawing only what frames
  // first .. end - 1 can show: draws of effects that are not drawn again
  // and whose pixels a later frame covers are left out. `end` is where the
  // caller stops (the show's end when it plays on).
  void FastForward(std::int64_t first, std::int64_t end);

  // The frame's pixels are kept only where the next frame's first draw
  // leaves some of them as they are; a snapshot without them restores
  // everything else.
  ShowSnapshot Snapshot(const ShowSnapshot* previous = nullptr);
  void Restore(const ShowSnapshot& snapshot);

  const ReplayPoint& Point() const { return point_; }
  ReplayPoint& Point() { return point_; }
  const std::vector<SongPosition>& Heard() const { return heard_; }
  // The first frame that hears `p` or a later position; nullopt when none
  // before the schedule ends does.
  std::optional<std::int64_t> FrameAtPosition(SongPosition p) const;
  // How many frames the show presents: up to the end of the closing fade,
  // or the end of the list.
  std::int64_t Frames() const;

 private:
  // The positions of the frame being drawn.
  class FrameSound final : public NullSoundKit {
   public:
    explicit FrameSound(const ShowReplay& replay) : replay_(replay) {}
    SongPosition Position() override;

   private:
    const ShowReplay& replay_;
  };
  // One frame's pass with the given steps and pictures.
  bool StepWith(DrawSteps& steps, const PictureTable& pictures, ReplayPoint& point);
  // Whether the next step's first draw writes every pixel.
  bool NextFrameCovers();

  std::vector<SongPosition> heard_;
  ShowEffects& effects_;
  const PictureTable& pictures_;
  FrameBuffer frame_;
  ReplayPoint point_;
  std::int64_t drawing_ = 0;  // the frame FrameSound answers for
  FrameSound sound_{*this};
  NullKeyboard keyboard_;
  NullDisplay display_;
};

// Snapshots taken every `interval` frames of a replay, in frame order.
class SnapshotTrack {
 public:
  explicit SnapshotTrack(std::int64_t interval) : interval_(interval) {}
  // Takes one when the replay stands at a multiple of the interval.
  void Offer(ShowReplay& replay);
  // One made elsewhere, `interval` frames after the last (the first at
  // frame 0); false, taking nothing, otherwise.
  bool Add(ShowSnapshot snapshot);
  // The latest snapshot at or before `frame`; nullptr when none is.
  const ShowSnapshot* Before(std::int64_t frame) const;
  const ShowSnapshot* Last() const { return snapshots_.empty() ? nullptr : &snapshots_.back(); }
  std::size_t Count() const { return snapshots_.size(); }
  std::size_t Bytes() const { return bytes_; }
  std::int64_t Interval() const { return interval_; }

 private:
  std::int64_t interval_;
  // A snapshot stays where it is while later ones are added.
  std::deque<ShowSnapshot> snapshots_;
  std::size_t bytes_ = 0;
};

// Brings `replay` to just before frame `target` (its next step draws it),
// from the latest snapshot before it when that is nearer than where the
// replay stands or the replay stands past the target. The track holds the
// start (frame 0) once it has been offered the replay before its first
// step.
void ReplayTo(ShowReplay& replay, const SnapshotTrack& track, std::int64_t target);

}  // namespace sv
