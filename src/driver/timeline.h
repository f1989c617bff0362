// The show itself: pass after pass, the song position decides what the
// frame shows. Also the single-picture mode.
#pragma once

#include <optional>

#include "assets/picture_table.h"
#include "common/frame.h"
#include "driver/draw_steps.h"
#include "driver/schedule.h"
#include "effects/effect.h"
#include "platform/platform.h"

namespace sv {

// Draw steps that tell a DrawWatch about each call of the steps they wrap.
class WatchedDrawSteps final : public DrawSteps {
 public:
  WatchedDrawSteps(DrawSteps& steps, DrawWatch& watch) : steps_(steps), watch_(watch) {}
  void Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) override;
  void DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) override;

 private:
  DrawSteps& steps_;
  DrawWatch& watch_;
};

struct Stage;

// What the timeline carries from pass to pass besides the fade counters.
struct TimelineState {
  // The slot being shown; none before the first effect and over the
  // pictures.
  std::optional<Slot> current;
};

// The viewer's seeks, asked at the start of every pass of the timeline.
class TimelineSeeks {
 public:
  enum class Outcome {
    kNone,     // nothing asked: the pass goes on as usual
    kShown,    // the frame sought is drawn, and the state set for the next pass
    kPastEnd,  // sought past the end: the show ends as with ESC
  };
  virtual ~TimelineSeeks() = default;
  // A seek draws its frame into the stage's frame and sets the state the
  // passes after it go on from: `state`, the stage's counters, and
  // `ending` (the closing fade runs).
  virtual Outcome Apply(Stage& stage, TimelineState& state, bool& ending) = 0;
};

// Everything one run of the timeline touches. Only the sound kit's
// Position() is used, and SeekTo after a seek.
struct Stage {
  SoundKit& sound;
  DrawSteps& effects;
  const PictureTable& pictures;
  FadeCounters& counters;
  FrameBuffer frame;
  Keyboard& keyboard;
  Display& display;
  TimelineSeeks* seeks = nullptr;  // nobody seeks
};

// One pass of the timeline up to the ESC test: every range test reads the
// position afresh and the frame is drawn (nothing is presented). False once
// the position has passed the schedule: nothing is drawn then, and the
// closing fade follows.
bool DrawScheduledFrame(Stage& stage, TimelineState& state);

// One step of the closing fade: raises the level and draws, or returns
// false (drawing nothing) once the fade is over.
bool DrawEndFadeFrame(DrawSteps& effects, FrameBuffer frame, FadeCounters& counters);

// The fade-in's raise of one pass, up to the full level.
void RaiseFadeIn(FadeCounters& counters);

// Runs until the closing fade is over or ESC is pressed (or a seek goes
// past the end).
void RunTimeline(Stage& stage);
// The same from a state a seek or a clip has set up.
void RunTimeline(Stage& stage, TimelineState& state);
// The closing fade alone, as the timeline ends: presents each frame until
// it is over or ESC is pressed.
void RunEndSequence(Stage& stage);

// Shows "brandt!.jpg" once and waits for ESC while the music plays.
void RunPictureMode(Stage& stage);

}  // namespace sv
