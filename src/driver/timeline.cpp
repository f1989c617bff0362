/*
 * Each pass of RunTimeline turns the song position into a slot or a picture, draws it into the
 * shared frame, lays greetings and overlays on top and presents the result. The chosen slot is
 * kept from pass to pass, so a position that no range covers goes on with the last one. Position
 * is read anew for each test and may move on within a pass, so two tests in one pass can disagree.
 * Past the end of the schedule RunEndSequence takes over, unless Esc has already ended the show.
 */
#include "driver/timeline.h"

#include <array>
#include <optional>

#include "driver/overlays.h"

namespace sv {
namespace {

// A schedule window (low, high]: holds for low < p <= high.
template <class What>
struct Window {
  // Exclusive, so neighbours can share a bound without overlapping: 608 still belongs to the first
  // title card, 609 to the second.
  SongPosition low;
  SongPosition high;
  What what;  // a slot, a picture entry or an overlay number
};

constexpr std::array<Window<int>, 6> kTitleCards = {{
    {592, 608, kPlimsic},
    {608, 610, kWe},
    {610, 612, kCall},
    {612, 615, kIt},
    {615, 617, kVmach},
    {617, 1024, kStreep},
}};

// The ranges join without gaps from 1025 to 4096. Above that none holds, and the sectors stay on
// until 4352.
constexpr std::array<Window<Slot>, 11> kEffectRanges = {{
    {1024, 1280, Slot::kSpringRing},
    {1280, 1536, Slot::kCirclingWindow},
    {1536, 1792, Slot::kPolarTablePlasma},
    {1792, 2048, Slot::kBurstScene},
    {2048, 2304, Slot::kPolarTextures},
    {2304, 2560, Slot::kRibbons},
    {2560, 2816, Slot::kTunnel},
    {2816, 3072, Slot::kTwinPlanes},
    {3072, 3584, Slot::kCorridor},
    {3584, 3840, Slot::kPolarPlasma},
    {3840, 4096, Slot::kSectors},
}};

// Over the corridor (slot 14): band n holds greeting n + 1.
constexpr std::array<Window<int>, 10> kGreetingStack = {{
    {3072, 3084, 0},
    {3084, 3096, 1},
    {3096, 3108, 2},
    {3108, 3120, 3},
    {3120, 3132, 4},
    {3132, 3338, 5},
    {3338, 3350, 6},
    {3350, 3362, 7},
    {3362, 3374, 8},
    {3374, 3386, 9},
}};

// Over the circling window (slot 1): the greeting's number in
// kWindowGreetingPlaces.
constexpr std::array<Window<int>, 5> kWindowGreetings = {{
    {1280, 1292, 0},
    {1292, 1304, 1},
    {1304, 1316, 2},
    {1316, 1328, 3},
    {1328, 1340, 4},
}};

// Numbers 0 to 2 fall in the polar table plasma's range, 3 to 5 in the burst scene's, 6 to 8 in
// the polar textures', and 9 and 10 in the first 40 positions of the ribbons.
constexpr std::array<Window<int>, 11> kNumberedOverlays = {{
    {1536, 1556, 0},
    {1556, 1576, 1},
    {1576, 1792, 2},
    {1792, 1812, 3},
    {1812, 1832, 4},
    {1832, 2048, 5},
    {2048, 2068, 6},
    {2068, 2088, 7},
    {2088, 2304, 8},
    {2304, 2324, 9},
    {2324, 2344, 10},
}};

// The music moves on in the background, so every test asks afresh.
bool Holds(SoundKit& sound, SongPosition low, SongPosition high) {
  // Read once, so that both bounds judge the same position.
  const SongPosition p = sound.Position();
  return p > low && p <= high;
}

// The first window that holds, each tested with a fresh position; nullptr
// when none does.
template <class What, std::size_t N>
const Window<What>* FirstHolding(SoundKit& sound, const std::array<Window<What>, N>& windows) {
  // The tables are in rising order, so a position that advances during the search can still be met
  // by a later window.
  for (const Window<What>& w : windows) {
    if (Holds(sound, w.low, w.high)) return &w;
  }
  return nullptr;
}

void RunEndSequence(Stage& stage) {
  for (;;) {
    const std::int32_t old = stage.counters.endFadeLevel;
    stage.counters.endFadeLevel = old + 1;
    // The old level is tested but the new one is drawn: starting from 0, the frames use levels 1
    // to 255, and the next round returns without drawing.
    if (old >= kEndFadeFrames) return;
    stage.effects.DrawFadeOut(stage.frame, stage.counters);
    stage.display.Present();
    if (stage.keyboard.EscPressed()) return;
  }
}

}  // namespace

void WatchedDrawSteps::Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) {
  watch_.DrawStarted(SlotNumber(slot));
  steps_.Draw(slot, frame, counters);
  watch_.DrawEnded(SlotNumber(slot));
}

void WatchedDrawSteps::DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) {
  // The fade is not a slot, so it reports -1, which no slot number uses.
  watch_.DrawStarted(-1);
  steps_.DrawFadeOut(frame, counters);
  watch_.DrawEnded(-1);
}

void RunTimeline(Stage& stage) {
  SoundKit& sound = stage.sound;
  const PictureTable& pictures = stage.pictures;
  FadeCounters& counters = stage.counters;
  // The slot being shown; none before the first effect and over the
  // pictures.
  std::optional<Slot> current;

  for (;;) {
    if (Holds(sound, 256, 512)) {
      ShowFullScreenPicture(stage.frame, pictures[kQrbFog]);
      current.reset();
    }
    if (Holds(sound, 512, 592)) {
      // The level rises once per pass, not per song position. From 0, the first 254 passes draw
      // the fade-in at levels 1 to 254; from level 255 on the plain floor is drawn.
      if (counters.fadeInLevel < 255) ++counters.fadeInLevel;
      current = counters.fadeInLevel < 255 ? Slot::kFloorFadeIn : Slot::kFloor;
    }
    if (Holds(sound, 592, 1024)) {
      // This can be null when the song passes 1024 after the outer test; the frame then keeps what
      // it had.
      if (const auto* card = FirstHolding(sound, kTitleCards)) {
        ShowFullScreenPicture(stage.frame, pictures[static_cast<std::size_t>(card->what)]);
      }
      // Without this the floor's slot would still be set and would draw over the card.
      current.reset();
    }
    if (const auto* range = FirstHolding(sound, kEffectRanges)) current = range->what;

    // Tested before drawing, so the pass that ends the schedule presents nothing itself.
    if (sound.Position() > kLastScheduledPosition) break;

    if (current) stage.effects.Draw(*current, stage.frame, counters);
    // The zoom overlay has no range of its own; it is drawn second so that it lies over the
    // sectors.
    if (current == Slot::kSectors) stage.effects.Draw(Slot::kZoomOverlay, stage.frame, counters);

    if (current == Slot::kCorridor) {
      if (const auto* band = FirstHolding(sound, kGreetingStack)) {
        PlacePicture(stage.frame, pictures[static_cast<std::size_t>(kGreet01 + band->what)], GreetingBand(band->what));
      }
      // Placed for the whole corridor range, also from 3387 on, when no band of the stack holds
      // any more.
      PlacePicture(stage.frame, pictures[kGreet11], kGreet11Place);
    }
    if (current == Slot::kCirclingWindow) {
      if (const auto* greeting = FirstHolding(sound, kWindowGreetings)) {
        const auto n = static_cast<std::size_t>(greeting->what);
        PlacePicture(stage.frame, pictures[kGreet12 + n], kWindowGreetingPlaces[n]);
      }
    }
    // Chosen by position alone, not by current, so at a range's edge it may lie over the previous
    // effect for one pass.
    if (const auto* overlay = FirstHolding(sound, kNumberedOverlays)) {
      PlaceKeyedOverlay(stage.frame, pictures, overlay->what);
    }

    // Esc leaves before Present, so the frame just drawn is not shown and the closing fade is
    // skipped.
    if (stage.keyboard.EscPressed()) return;
    stage.display.Present();
  }
  RunEndSequence(stage);
}

void RunPictureMode(Stage& stage) {
  ShowFullScreenPicture(stage.frame, stage.pictures[kBrandt]);
  stage.display.Present();
  // The position is not read in this mode, so the end of the schedule does not end it.
  stage.keyboard.WaitForEsc();
}

}  // namespace sv
