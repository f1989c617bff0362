/*
 * Checks what the timeline draws at given song positions, using flat one-value pictures and fake
 * sound, keyboard, display and draw steps. Rig ties these together: its Run feeds in positions,
 * RunTimeline turns them into passes, and presented frames are kept, so that one pixel tells which
 * picture or slot drew there. The recorded draw calls also carry the fade counters as they stood
 * at that moment. Further tests cover both fades, the point at which ESC takes effect, and the
 * picture mode, which bypasses the schedule.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/timeline.h"
#include "support/driver_doubles.h"

namespace sv {
namespace {

using test::SlotMark;

// Fills the screen before a run, so a pixel that still holds it was not drawn on. Shows would
// return the same value only for entry 4404 (0x1234 - 0x0100).
constexpr Pixel kUntouched = 0x1234;

// Every table picture a solid block of its own value: the full-screen ones
// 320x200, greetings 40x15, numbered overlays 20x10.
Pixel Shows(int entry) { return static_cast<Pixel>(0x0100 + entry); }

// The sizes let probes check placement as well as choice: a 40x15 greeting drawn at (280, 185)
// must reach exactly to (319, 199).
PictureTable FixtureTable() {
  PictureTable table;
  for (int i = 0; i < kPictureCount; ++i) {
    const bool full = i <= kStreep || i == kQrbFog || i == kBrandt;
    const bool overlay = i >= kOverlay1;
    const int w = full ? 320 : overlay ? 20 : 40;
    const int h = full ? 200 : overlay ? 10 : 15;
    table[static_cast<std::size_t>(i)] = test::SolidPicture(w, h, Shows(i));
  }
  return table;
}

// The timeline over doubles; ESC counts once `escAfterFrames` frames are out.
struct Rig {
  // Members are initialised in the order written, and the doubles below are built from log and
  // display, so these two have to stay first.
  test::EventLog log;
  test::RecordingDisplay display{log};
  test::ScriptedSound sound{log, display};
  test::ScriptedKeyboard keyboard{display};
  test::RecordingSteps steps{display};
  PictureTable pictures = FixtureTable();
  FadeCounters counters;

  // Keeping frames is what lets At look back at them after the run.
  Rig() {
    display.keepFrames = true;
    std::fill(display.Pixels().begin(), display.Pixels().end(), kUntouched);
  }
  // Positions are used up one per pass, and the last one goes on being reported: {513} alone
  // serves 301 passes in the fade-in test. An escAfterFrames of -1 means no ESC, so the positions
  // must then lead past 4352 for the run to end.
  void Run(std::vector<SongPosition> positions, int escAfterFrames) {
    sound.positions = std::move(positions);
    keyboard.escAfterFrames = escAfterFrames;
    Stage stage{sound, steps, pictures, counters, FrameBuffer(display.Pixels().data(), kScreenPixels), keyboard,
                display};
    RunTimeline(stage);
  }
  // Frame 0 is the first one presented. The frame must exist, so tests assert the number presented
  // before they call this.
  Pixel At(int frame, int x, int y) const {
    return display.frames[static_cast<std::size_t>(frame)][static_cast<std::size_t>(y) * kScreenWidth + x];
  }
};

struct Probe {
  int x, y;
  Pixel value;
};

// (150, 199) is under no greeting and no overlay: it shows what the slot or
// the card left.
constexpr int kUnderX = 150, kUnderY = 199;

// Each case gets a new Rig, so its position is judged with no earlier pass behind it. This matters
// for 4097, which draws nothing here but carries on with the current slot in the next test.
TEST(Timeline, OnePassFromTheStartAtEachPosition) {
  using enum Slot;
  struct Case {
    SongPosition position;
    // Empty where the pass shows a plain picture, or nothing, without calling a draw step.
    std::vector<std::optional<Slot>> slots;  // draw steps called, in order
    // Some probes sit on the corners of a greeting or overlay to pin down its place and size. In
    // kCorridor the right-hand greetings move down 20 rows each: number 5 is at y = 100 and number
    // 9 at y = 180. Number 5 is still up at 3338, far longer than the 12 positions the first one
    // gets.
    std::vector<Probe> probes;
  };
  const auto under = [](Pixel v) { return Probe{kUnderX, kUnderY, v}; };
  // Rows sit on both sides of the range edges: 1280 still draws kSpringRing, 1281 already
  // kCirclingWindow. In that slot the greetings change every 12 positions (1281, 1293, 1305, 1317)
  // and are gone at 1341, which is 1281 + 5 * 12. Overlays change every 20 (1537, 1557, 1577), and
  // the third one stays until its slot ends; kRibbons has just two, and its second is gone at
  // 2345, which is 2305 + 2 * 20.
  const std::vector<Case> cases = {
      {0, {}, {under(kUntouched)}},
      {256, {}, {under(kUntouched)}},
      {257, {}, {under(Shows(kQrbFog))}},
      {512, {}, {under(Shows(kQrbFog))}},
      {513, {kFloorFadeIn}, {under(SlotMark(kFloorFadeIn))}},
      {592, {kFloorFadeIn}, {under(SlotMark(kFloorFadeIn))}},
      {593, {}, {under(Shows(kPlimsic))}},
      {608, {}, {under(Shows(kPlimsic))}},
      {609, {}, {under(Shows(kWe))}},
      {610, {}, {under(Shows(kWe))}},
      {611, {}, {under(Shows(kCall))}},
      {612, {}, {under(Shows(kCall))}},
      {613, {}, {under(Shows(kIt))}},
      {615, {}, {under(Shows(kIt))}},
      {616, {}, {under(Shows(kVmach))}},
      {617, {}, {under(Shows(kVmach))}},
      {618, {}, {under(Shows(kStreep))}},
      {1024, {}, {under(Shows(kStreep))}},
      {1025, {kSpringRing}, {under(SlotMark(kSpringRing))}},
      {1280, {kSpringRing}, {under(SlotMark(kSpringRing))}},
      {1281, {kCirclingWindow}, {under(SlotMark(kCirclingWindow)), {0, 0, Shows(kGreet12)}}},
      {1292, {kCirclingWindow}, {{0, 0, Shows(kGreet12)}}},
      {1293, {kCirclingWindow}, {{0, 0, SlotMark(kCirclingWindow)}, {280, 185, Shows(kGreet12 + 1)}, {319, 199, Shows(kGreet12 + 1)}}},
      {1305, {kCirclingWindow}, {{0, 100, Shows(kGreet12 + 2)}, {39, 114, Shows(kGreet12 + 2)}}},
      {1317, {kCirclingWindow}, {{319, 110, Shows(kGreet12 + 3)}}},
      {1340, {kCirclingWindow}, {{280, 50, Shows(kGreet12 + 4)}}},
      {1341, {kCirclingWindow}, {{0, 0, SlotMark(kCirclingWindow)}, {280, 50, SlotMark(kCirclingWindow)}}},
      {1536, {kCirclingWindow}, {{10, 10, SlotMark(kCirclingWindow)}}},
      {1537, {kPolarTablePlasma}, {under(SlotMark(kPolarTablePlasma)), {10, 10, Shows(kOverlay1)}, {29, 19, Shows(kOverlay1)}}},
      {1556, {kPolarTablePlasma}, {{10, 10, Shows(kOverlay1)}}},
      {1557, {kPolarTablePlasma}, {{10, 10, SlotMark(kPolarTablePlasma)}, {10, 30, Shows(kOverlay1 + 1)}}},
      {1577, {kPolarTablePlasma}, {{10, 50, Shows(kOverlay1 + 2)}}},
      {1792, {kPolarTablePlasma}, {{10, 50, Shows(kOverlay1 + 2)}}},
      {1793, {kBurstScene}, {under(SlotMark(kBurstScene)), {10, 70, Shows(kOverlay1 + 3)}}},
      {1813, {kBurstScene}, {{10, 90, Shows(kOverlay1 + 4)}}},
      {1833, {kBurstScene}, {{10, 110, Shows(kOverlay1 + 5)}}},
      {2048, {kBurstScene}, {{10, 110, Shows(kOverlay1 + 5)}}},
      {2049, {kPolarTextures}, {under(SlotMark(kPolarTextures)), {200, 10, Shows(kOverlay1 + 6)}}},
      {2069, {kPolarTextures}, {{200, 30, Shows(kOverlay1 + 7)}}},
      {2089, {kPolarTextures}, {{200, 50, Shows(kOverlay1 + 8)}}},
      {2304, {kPolarTextures}, {{200, 50, Shows(kOverlay1 + 8)}}},
      {2305, {kRibbons}, {under(SlotMark(kRibbons)), {200, 70, Shows(kOverlay1 + 9)}}},
      {2325, {kRibbons}, {{200, 90, Shows(kOverlay1 + 10)}}},
      {2344, {kRibbons}, {{200, 90, Shows(kOverlay1 + 10)}}},
      {2345, {kRibbons}, {{200, 90, SlotMark(kRibbons)}}},
      {2560, {kRibbons}, {under(SlotMark(kRibbons))}},
      {2561, {kTunnel}, {under(SlotMark(kTunnel))}},
      {2816, {kTunnel}, {under(SlotMark(kTunnel))}},
      {2817, {kTwinPlanes}, {under(SlotMark(kTwinPlanes))}},
      {3072, {kTwinPlanes}, {under(SlotMark(kTwinPlanes))}},
      {3073, {kCorridor}, {under(SlotMark(kCorridor)), {319, 0, Shows(kGreet01)}, {280, 14, Shows(kGreet01)}, {0, 0, Shows(kGreet11)}}},
      {3085, {kCorridor}, {{319, 20, Shows(kGreet01 + 1)}, {319, 0, SlotMark(kCorridor)}}},
      {3133, {kCorridor}, {{319, 100, Shows(kGreet01 + 5)}}},
      {3338, {kCorridor}, {{319, 100, Shows(kGreet01 + 5)}}},
      {3386, {kCorridor}, {{319, 180, Shows(kGreet01 + 9)}}},
      {3387, {kCorridor}, {{319, 180, SlotMark(kCorridor)}, {0, 0, Shows(kGreet11)}}},
      {3584, {kCorridor}, {{0, 0, Shows(kGreet11)}}},
      {3585, {kPolarPlasma}, {under(SlotMark(kPolarPlasma)), {0, 0, SlotMark(kPolarPlasma)}}},
      {3840, {kPolarPlasma}, {under(SlotMark(kPolarPlasma))}},
      {3841, {kSectors, kZoomOverlay}, {under(SlotMark(kSectors)), {0, 0, SlotMark(kZoomOverlay)}}},
      {4096, {kSectors, kZoomOverlay}, {under(SlotMark(kSectors))}},
      // Nothing has made a slot current yet.
      {4097, {}, {under(kUntouched)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Rig rig;
    // ESC counts after one frame, so the second pass ends the run before it is presented and
    // exactly one frame is left to probe.
    rig.Run({c.position, 0}, 1);
    EXPECT_EQ(rig.steps.SlotsOfPass(0), c.slots);
    ASSERT_EQ(rig.display.presented, 1);
    for (const Probe& p : c.probes) EXPECT_EQ(rig.At(0, p.x, p.y), p.value) << "at (" << p.x << ", " << p.y << ")";
  }
}

// The first three positions each give a pass with two draw calls, which makes the 6 calls ahead of
// the fade. 4352 is the last position that still draws the slot, and 4353 hands over to the fade.
TEST(Timeline, SlotElevenRunsOnPast4096AndTheClosingFadeFollows4352) {
  Rig rig;
  rig.Run({3841, 4097, 4352, 4353}, -1);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(rig.steps.SlotsOfPass(pass), (std::vector<std::optional<Slot>>{Slot::kSectors, Slot::kZoomOverlay}));
  ASSERT_EQ(rig.display.presented, 3 + kEndFadeFrames);
  ASSERT_EQ(rig.steps.calls.size(), 6u + kEndFadeFrames);
  for (int i = 0; i < kEndFadeFrames; ++i) {
    // Calls 0 to 5 belong to the schedule, so fade frame i is call 6 + i, drawn at level i + 1.
    const test::DrawCall& call = rig.steps.calls[6 + static_cast<std::size_t>(i)];
    EXPECT_EQ(call.slot, std::nullopt);
    EXPECT_EQ(call.counters.endFadeLevel, i + 1);
  }
  EXPECT_EQ(rig.At(3 + kEndFadeFrames - 1, 0, 0), test::kFadeOutMark);
  // The level goes up after each fade frame, so it ends one above the 255 used for the last frame.
  EXPECT_EQ(rig.counters.endFadeLevel, 256);
}

TEST(Timeline, FadeInUsesSlotTenUntilTheLevelReaches255) {
  Rig rig;
  rig.Run({513}, 300);
  // 300 presented passes, then one more that sees ESC.
  ASSERT_EQ(rig.steps.calls.size(), 301u);
  // The level goes up before the draw: pass 0 draws at 1, pass 253 at 254 and still with
  // kFloorFadeIn, pass 254 at 255 and with kFloor. From there on it stays at 255.
  for (int pass = 0; pass < 300; ++pass) {
    const test::DrawCall& call = rig.steps.calls[static_cast<std::size_t>(pass)];
    EXPECT_EQ(call.slot, pass < 254 ? Slot::kFloorFadeIn : Slot::kFloor) << pass;
    EXPECT_EQ(call.counters.fadeInLevel, std::min(pass + 1, 255)) << pass;
  }
  EXPECT_EQ(rig.counters.fadeInLevel, 255);
}

// During the schedule ESC is looked at between drawing and presenting, so the last pass drawn is
// dropped: 4 drawn, 3 shown. The closing fade looks after presenting, so 10 drawn means 10 shown.
TEST(Timeline, EscEndsTheRunBeforeTheFrameIsPresented) {
  struct Case {
    const char* name;
    std::vector<SongPosition> positions;
    int escAfterFrames;
    int drawCalls;
    int presented;
  };
  // Position 1025 calls one draw step per pass, so the number of calls equals the number of
  // passes; 3841, with its two steps, would count double.
  const Case cases[] = {
      {"during the schedule", {1025}, 0, 1, 0},
      {"after a few schedule frames", {1025}, 3, 4, 3},
      {"during the closing fade, after the frame being shown", {4353}, 10, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.Run(c.positions, c.escAfterFrames);
    EXPECT_EQ(static_cast<int>(rig.steps.calls.size()), c.drawCalls);
    EXPECT_EQ(rig.display.presented, c.presented);
  }
}

TEST(Timeline, EveryRangeTestSeesTheMusicAsItIsThen) {
  // The fog test sees 257, every later test sees the end: the fog is drawn
  // but that pass is left for the closing fade without being presented.
  Rig rig;
  // byCall answers one question at a time, not one pass at a time, which lets the music move on in
  // the middle of a pass.
  rig.sound.byCall = {257, 4353};
  rig.keyboard.escAfterFrames = -1;
  Stage stage{rig.sound, rig.steps, rig.pictures, rig.counters, FrameBuffer(rig.display.Pixels().data(), kScreenPixels),
              rig.keyboard, rig.display};
  RunTimeline(stage);
  EXPECT_EQ(rig.display.presented, kEndFadeFrames);
  // The first frame presented is already the fade's, and a fade draw call carries no slot. Showing
  // the fog picture calls no draw step, so it leaves no entry here.
  EXPECT_EQ(rig.steps.SlotsOfPass(0), std::vector<std::optional<Slot>>{std::nullopt});
}

// Opposite corners, (0, 0) and (319, 199), are probed to show that the picture spans the whole
// screen.
TEST(PictureMode, ShowsOnePictureDrawsNoEffectAndWaitsForEsc) {
  Rig rig;
  Stage stage{rig.sound, rig.steps, rig.pictures, rig.counters, FrameBuffer(rig.display.Pixels().data(), kScreenPixels),
              rig.keyboard, rig.display};
  RunPictureMode(stage);
  EXPECT_TRUE(rig.steps.calls.empty());
  ASSERT_EQ(rig.display.presented, 1);
  EXPECT_EQ(rig.At(0, 0, 0), Shows(kBrandt));
  EXPECT_EQ(rig.At(0, 319, 199), Shows(kBrandt));
  EXPECT_EQ(rig.keyboard.waits, 1);
  // No fade-in pass has run, so the level must still be at its starting 0.
  EXPECT_EQ(rig.counters.fadeInLevel, 0);
}

}  // namespace
}  // namespace sv
