// The show's schedule: which song positions show what. The timeline draws
// by these tables; the chapters, the capture tool, the reports and the tests
// read the same ones, so the schedule is written down once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "assets/picture_table.h"
#include "common/frame.h"
#include "driver/draw_steps.h"

namespace sv {

// A schedule window (low, high]: holds for low < p <= high.
template <class What>
struct Window {
  SongPosition low;
  SongPosition high;
  What what;  // a slot, a picture entry or an overlay number

  constexpr bool Holds(SongPosition p) const { return p > low && p <= high; }
};

// The stretches before the first effect.
inline constexpr Window<int> kFogPicture = {256, 512, kQrbFog};
// The floor fades in (slot 10) until the level is full, then stays (slot 9).
inline constexpr Window<Slot> kFloorFadeIn = {512, 592, Slot::kFloorFadeIn};
inline constexpr Window<int> kTitleStretch = {592, 1024, kPlimsic};

inline constexpr std::array<Window<int>, 6> kTitleCards = {{
    {592, 608, kPlimsic},
    {608, 610, kWe},
    {610, 612, kCall},
    {612, 615, kIt},
    {615, 617, kVmach},
    {617, 1024, kStreep},
}};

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

// Where the schedule ends: positions above this start the closing fade.
inline constexpr SongPosition kLastScheduledPosition = 4352;
// The closing fade's length in frames.
inline constexpr int kEndFadeFrames = 255;
// The fade-in level at which the floor is fully shown.
inline constexpr std::int32_t kFullFadeInLevel = 255;

// The first position of a window, as order and row go.
constexpr SongPosition FirstPosition(SongPosition low) { return static_cast<SongPosition>(low + 1); }
constexpr int OrderOf(SongPosition p) { return p >> 8; }
constexpr int RowOf(SongPosition p) { return p & 0xFF; }

// What a chapter shows.
enum class ChapterKind { kNothing, kPicture, kFadeIn, kTitleCards, kEffect, kClosingFade };

// One stretch of the schedule, from the viewer's side: it starts at the
// first position after `low` (the opening at position 0) and lasts through
// `high`; the closing fade runs for kEndFadeFrames frames after the last.
struct Chapter {
  std::string_view name;
  ChapterKind kind;
  SongPosition low;
  SongPosition high;
  Slot slot;  // for kEffect

  constexpr SongPosition Start() const { return kind == ChapterKind::kNothing ? 0 : FirstPosition(low); }
};

// What an effect slot shows, for the chapters.
constexpr std::string_view EffectName(Slot slot) {
  switch (slot) {
    case Slot::kTunnel: return "Tunnel";
    case Slot::kCirclingWindow: return "Circling window";
    case Slot::kRibbons: return "Glowing ribbons";
    case Slot::kSpringRing: return "Spring ring";
    case Slot::kFire: return "Palette fire";
    case Slot::kPolarPlasma: return "Polar plasma";
    case Slot::kPicturePlasma: return "Picture plasma";
    case Slot::kPolarTablePlasma: return "Polar table plasma";
    case Slot::kTwinPlanes: return "Twin planes";
    case Slot::kFloor: return "Floor";
    case Slot::kFloorFadeIn: return "Floor fade-in";
    case Slot::kSectors: return "Sectors and zoom";
    case Slot::kPolarTextures: return "Polar textures";
    case Slot::kBurstScene: return "Point bursts";
    case Slot::kCorridor: return "Corridor";
    case Slot::kZoomOverlay: return "Zoom overlay";
  }
  return "";
}

inline constexpr int kChapterCount = 4 + static_cast<int>(kEffectRanges.size()) + 1;

// Every chapter in show order. No effect range covers the last stretch
// before the closing fade, so the last effect runs on to it.
constexpr std::array<Chapter, kChapterCount> MakeChapters() {
  std::array<Chapter, kChapterCount> c{};
  c[0] = {"Opening", ChapterKind::kNothing, 0, kFogPicture.low, Slot::kTunnel};
  c[1] = {"Fog picture", ChapterKind::kPicture, kFogPicture.low, kFogPicture.high, Slot::kTunnel};
  c[2] = {"Floor fade-in", ChapterKind::kFadeIn, kFloorFadeIn.low, kFloorFadeIn.high, Slot::kFloorFadeIn};
  c[3] = {"Title cards", ChapterKind::kTitleCards, kTitleStretch.low, kTitleStretch.high, Slot::kTunnel};
  std::size_t i = 4;
  for (const Window<Slot>& range : kEffectRanges) {
    c[i++] = {EffectName(range.what), ChapterKind::kEffect, range.low, range.high, range.what};
  }
  c[i - 1].high = kLastScheduledPosition;
  c[i] = {"Closing fade", ChapterKind::kClosingFade, kLastScheduledPosition, 0xFFFF, Slot::kSectors};
  return c;
}
inline constexpr std::array<Chapter, kChapterCount> kChapters = MakeChapters();

// The chapter position p lies in (the opening for p <= 256).
constexpr int ChapterAt(SongPosition p) {
  for (int i = kChapterCount - 1; i > 0; --i) {
    if (p > kChapters[static_cast<std::size_t>(i)].low) return i;
  }
  return 0;
}

// Where the picture changes: a chapter starts, a title card, a greeting or
// a numbered overlay comes or goes. For the music, which puts an accent on
// each.
struct Cut {
  enum Kind { kChapter, kTitleCard, kGreeting, kGreetingOff, kOverlay, kOverlayOff };
  SongPosition at;  // the first position that shows the change
  Kind kind;
  int chapter;      // the chapter it falls in
};

namespace schedule_detail {
// The cuts of one table of windows: each window's start, and an end where
// no window follows at once. Starts at a chapter's start are the chapter's.
template <std::size_t N, class What, class Add>
constexpr void TableCuts(const std::array<Window<What>, N>& windows, Cut::Kind on, Cut::Kind off, Add add) {
  for (std::size_t i = 0; i < N; ++i) {
    add(FirstPosition(windows[i].low), on);
    if (i + 1 == N || windows[i + 1].low != windows[i].high) add(FirstPosition(windows[i].high), off);
  }
}
}  // namespace schedule_detail

// Every cut in position order; each position once, the chapter's start
// first (the title cards' chapter starts with its first card).
constexpr int kCutCount = 43;
constexpr std::array<Cut, kCutCount> MakeCuts() {
  std::array<Cut, kCutCount> cuts{};
  int n = 0;
  auto taken = [&](SongPosition at) {
    for (int i = 0; i < n; ++i) {
      if (cuts[static_cast<std::size_t>(i)].at == at) return true;
    }
    return false;
  };
  auto add = [&](SongPosition at, Cut::Kind kind) {
    if (taken(at) || n == kCutCount) return;
    cuts[static_cast<std::size_t>(n++)] = {at, kind, ChapterAt(at)};
  };
  for (int c = 1; c < kChapterCount; ++c) {
    if (kChapters[static_cast<std::size_t>(c)].kind != ChapterKind::kTitleCards) {
      add(kChapters[static_cast<std::size_t>(c)].Start(), Cut::kChapter);
    }
  }
  for (const Window<int>& card : kTitleCards) add(FirstPosition(card.low), Cut::kTitleCard);
  schedule_detail::TableCuts(kWindowGreetings, Cut::kGreeting, Cut::kGreetingOff, add);
  schedule_detail::TableCuts(kGreetingStack, Cut::kGreeting, Cut::kGreetingOff, add);
  schedule_detail::TableCuts(kNumberedOverlays, Cut::kOverlay, Cut::kOverlayOff, add);
  // In position order (insertion sort: a constant expression).
  for (int i = 1; i < n; ++i) {
    for (int j = i; j > 0 && cuts[static_cast<std::size_t>(j)].at < cuts[static_cast<std::size_t>(j - 1)].at; --j) {
      const Cut t = cuts[static_cast<std::size_t>(j)];
      cuts[static_cast<std::size_t>(j)] = cuts[static_cast<std::size_t>(j - 1)];
      cuts[static_cast<std::size_t>(j - 1)] = t;
    }
  }
  return cuts;
}
inline constexpr std::array<Cut, kCutCount> kCuts = MakeCuts();
static_assert(kCuts.back().at == FirstPosition(kLastScheduledPosition), "kCutCount counts every cut");

}  // namespace sv
