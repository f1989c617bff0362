// The show itself: pass after pass, the song position decides what the
// frame shows. Also the single-picture mode.
#pragma once

#include "assets/picture_table.h"
#include "common/frame.h"
#include "driver/draw_steps.h"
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

// Everything one run of the timeline touches. Only the sound kit's
// Position() is used.
struct Stage {
  SoundKit& sound;
  DrawSteps& effects;
  const PictureTable& pictures;
  FadeCounters& counters;
  FrameBuffer frame;
  Keyboard& keyboard;
  Display& display;
};

// Where the schedule ends: positions above this start the closing fade.
inline constexpr SongPosition kLastScheduledPosition = 4352;
// The closing fade's length in frames.
inline constexpr int kEndFadeFrames = 255;

// Runs until the closing fade is over or ESC is pressed.
void RunTimeline(Stage& stage);

// Shows "brandt!.jpg" once and waits for ESC while the music plays.
void RunPictureMode(Stage& stage);

}  // namespace sv
