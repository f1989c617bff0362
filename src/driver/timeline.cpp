/*
 * Turns the song position into frames. Each pass of RunTimeline first lets a pending seek act,
 * then has DrawScheduledFrame test the schedule's windows and draw, then asks for ESC and
 * presents. Once the position is past the schedule, the same loop runs the closing fade through
 * DrawEndFadeFrame. What lasts between passes is the current slot, the fade counters and the
 * frame's own pixels.
 */
#include "driver/timeline.h"

#include <optional>

#include "driver/overlays.h"

namespace sv {
namespace {

// The music moves on in the background, so every test asks afresh.
template <class What>
bool Holds(SoundKit& sound, const Window<What>& window) {
  return window.Holds(sound.Position());
}

// The first window that holds, each tested with a fresh position; nullptr
// when none does.
template <class What, std::size_t N>
const Window<What>* FirstHolding(SoundKit& sound, const std::array<Window<What>, N>& windows) {
  for (const Window<What>& w : windows) {
    // Where windows overlap, the earlier one in the array wins.
    if (Holds(sound, w)) return &w;
  }
  return nullptr;
}

}  // namespace

void WatchedDrawSteps::Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) {
  watch_.DrawStarted(SlotNumber(slot));
  steps_.Draw(slot, frame, counters);
  watch_.DrawEnded(SlotNumber(slot));
}

void WatchedDrawSteps::DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) {
  // The closing fade belongs to no slot, so the watch gets -1 for it.
  watch_.DrawStarted(-1);
  steps_.DrawFadeOut(frame, counters);
  watch_.DrawEnded(-1);
}

void RaiseFadeIn(FadeCounters& counters) {
  if (counters.fadeInLevel < kFullFadeInLevel) ++counters.fadeInLevel;
}

bool DrawScheduledFrame(Stage& stage, TimelineState& state) {
  SoundKit& sound = stage.sound;
  const PictureTable& pictures = stage.pictures;
  FadeCounters& counters = stage.counters;
  std::optional<Slot>& current = state.current;

  if (Holds(sound, kFogPicture)) {
    ShowFullScreenPicture(stage.frame, pictures[static_cast<std::size_t>(kFogPicture.what)]);
    current.reset();
  }
  if (Holds(sound, kFloorFadeIn)) {
    RaiseFadeIn(counters);
    // The level is raised before this test, so the pass that reaches kFullFadeInLevel already
    // draws kFloor.
    current = counters.fadeInLevel < kFullFadeInLevel ? Slot::kFloorFadeIn : Slot::kFloor;
  }
  if (Holds(sound, kTitleStretch)) {
    if (const auto* card = FirstHolding(sound, kTitleCards)) {
      ShowFullScreenPicture(stage.frame, pictures[static_cast<std::size_t>(card->what)]);
    }
    current.reset();
  }
  // Tested last, so it overrides the choices above. When no range holds, the slot chosen earlier
  // keeps running.
  if (const auto* range = FirstHolding(sound, kEffectRanges)) current = range->what;

  // The last scheduled position itself still draws; only a later one ends the schedule.
  if (sound.Position() > kLastScheduledPosition) return false;

  if (current) stage.effects.Draw(*current, stage.frame, counters);
  if (current == Slot::kSectors) stage.effects.Draw(Slot::kZoomOverlay, stage.frame, counters);

  if (current == Slot::kCorridor) {
    if (const auto* band = FirstHolding(sound, kGreetingStack)) {
      PlacePicture(stage.frame, pictures[static_cast<std::size_t>(kGreet01 + band->what)], GreetingBand(band->what));
    }
    // Drawn on every corridor frame, whether or not a greeting band holds.
    PlacePicture(stage.frame, pictures[kGreet11], kGreet11Place);
  }
  if (current == Slot::kCirclingWindow) {
    if (const auto* greeting = FirstHolding(sound, kWindowGreetings)) {
      const auto n = static_cast<std::size_t>(greeting->what);
      PlacePicture(stage.frame, pictures[kGreet12 + n], kWindowGreetingPlaces[n]);
    }
  }
  // Comes after all other drawing so that it lies on top, also when no slot is current.
  if (const auto* overlay = FirstHolding(sound, kNumberedOverlays)) {
    PlaceKeyedOverlay(stage.frame, pictures, overlay->what);
  }
  return true;
}

bool DrawEndFadeFrame(DrawSteps& effects, FrameBuffer frame, FadeCounters& counters) {
  const std::int32_t old = counters.endFadeLevel;
  counters.endFadeLevel = old + 1;
  // Tests the level before the raise, while the draw sees it after: from 0, the draws get levels 1
  // to kEndFadeFrames, and the next call returns false.
  if (old >= kEndFadeFrames) return false;
  effects.DrawFadeOut(frame, counters);
  return true;
}

namespace {

// One frame of the closing fade, presented; false once the fade is over or
// ESC was pressed.
bool PresentEndFadeFrame(Stage& stage) {
  if (!DrawEndFadeFrame(stage.effects, stage.frame, stage.counters)) return false;
  stage.display.Present();
  // ESC is asked after presenting here, so the fade frame is still shown; RunTimeline asks before
  // and drops its frame.
  return !stage.keyboard.EscPressed();
}

}  // namespace

void RunEndSequence(Stage& stage) {
  while (PresentEndFadeFrame(stage)) {
  }
}

void RunTimeline(Stage& stage) {
  TimelineState state;
  RunTimeline(stage, state);
}

void RunTimeline(Stage& stage, TimelineState& state) {
  bool ending = false;
  for (;;) {
    if (stage.seeks != nullptr) {
      // `ending` goes by reference, so a seek during the fade can return to the schedule.
      switch (stage.seeks->Apply(stage, state, ending)) {
        case TimelineSeeks::Outcome::kNone: break;
        case TimelineSeeks::Outcome::kShown:
          if (stage.keyboard.EscPressed()) return;
          stage.display.Present();
          continue;
        case TimelineSeeks::Outcome::kPastEnd: return;
      }
    }
    if (!ending) {
      if (DrawScheduledFrame(stage, state)) {
        if (stage.keyboard.EscPressed()) return;
        stage.display.Present();
        continue;
      }
      // Falls through to the first fade frame, so this pass presents one too.
      ending = true;
    }
    if (!PresentEndFadeFrame(stage)) return;
  }
}

void RunPictureMode(Stage& stage) {
  ShowFullScreenPicture(stage.frame, stage.pictures[kBrandt]);
  stage.display.Present();
  stage.keyboard.WaitForEsc();
}

}  // namespace sv
