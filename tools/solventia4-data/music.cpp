// The show's music: a piece in A minor at 104 BPM, four rows to the beat,
// that lifts to B minor for its finale. The pictures change on row 1 of an
// order (the schedule's windows are open below), so the score is written on
// one continuous line of rows and cut into patterns one row later: every
// bar starts on row 1, and row 0 is the previous bar's last sixteenth.
// Orders pair up into eight-bar phrases, a question and its answer.
#include "music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "music_score.h"
#include "music_synth.h"
#include "music_xm.h"

namespace sv::data {
namespace {

using namespace music;

constexpr int kBpm = 104;
constexpr int kSpeed = 6;
constexpr int kOrderCount = 18;
constexpr int kOrderRowCount = 64;
constexpr int kTitleRows = 128;  // order 2: fade-in, then the title cards
constexpr int kFinaleKey = 2;    // orders 15-17 sound a whole tone higher
// The last chord's fade, in decibels at its end: a straight fall and a
// part that grows with the cube of the time.
constexpr double kEndSlope = 22.0;
constexpr double kEndCurve = 32.0;

int OrderRows(int order) { return order == 2 ? kTitleRows : kOrderRowCount; }
int OrderStart(int order) {
  int row = 0;
  for (int o = 0; o < order; ++o) row += OrderRows(o);
  return row;
}
int LineRows() { return OrderStart(kOrderCount); }
int BarOf(int order) { return OrderStart(order) / kStepsPerBar; }

// Chords of one order, one token a bar; "G+F#" splits a bar in halves.
void Progression(Score& s, int order, std::string_view bars, int transpose = 0) {
  int row = OrderStart(order);
  ForEachToken(bars, [&](std::string_view bar) {
    const std::size_t plus = bar.find('+');
    if (plus == std::string_view::npos) {
      s.SetChord(row, kStepsPerBar, ChordNamed(bar, transpose));
    } else {
      s.SetChord(row, kStepsPerBar / 2, ChordNamed(bar.substr(0, plus), transpose));
      s.SetChord(row + kStepsPerBar / 2, kStepsPerBar / 2, ChordNamed(bar.substr(plus + 1), transpose));
    }
    row += kStepsPerBar;
  });
}

using Bars = std::array<const char*, 4>;

std::string Join(const Bars& bars) {
  std::string s;
  for (const char* b : bars) {
    s += b;
    s += ' ';
  }
  return s;
}

// Melodies, one string of sixteen rows per bar, in questions and answers.
constexpr Bars kBellCall = {  // over Am F C G
    "E5 - - - - - - - A5 - - - - - - -",
    "C6 - - - - - - - A5 - - - F5 - - -",
    "G5 - - - - - - - E5 - - - C5 - - -",
    "D5 - - - - - - - B4 - - - D5 - G5 -",
};
constexpr Bars kBellReply = {  // over Am F Dm E
    "E5 - - - - - - - A5 - - - C6 - - -",
    "C6 - - - - - - - A5 - - - F5 - - -",
    "F5 - - - - - - - D5 - - - A4 - - -",
    "G#4 - - - - - - - B4 - - - E5 - - -",
};
// The main theme moves mostly by step: its leaps are filled with passing
// notes between the beats, so the line sings instead of spelling chords.
constexpr Bars kThemeA = {  // over Am F C G
    "E5 - . E5 A5 - G5 F5 E5 - D5 - C5 - D5 -",
    "C5 - . C5 F5 - E5 D5 C5 - B4 - A4 - C5 -",
    "G4 - . G4 E5 - D5 - C5 - D5 - E5 - G5 -",
    "D5 - - - ~ ~ C5 - B4 - A4 - B4 - D5 -",
};
constexpr Bars kThemeAReply = {  // over Am F G E
    "E5 - . E5 A5 - G5 F5 E5 - D5 - C5 - D5 -",
    "C5 - . C5 F5 - E5 D5 C5 - B4 - A4 - C5 -",
    "B4 - . B4 D5 - C5 - B4 - A4 - B4 - D5 -",
    "E5 - - - ~ ~ ~ ~ D5 - C5 - B4 - G#4 -",
};
// The second theme opens with the main theme's head, then walks down.
constexpr Bars kThemeB = {  // over Am G F E
    "E5 - . E5 A5 - G5 F5 E5 - D5 - C5 - B4 -",
    "D5 - - - C5 B4 - - A4 - B4 C5 D5 - - -",
    "C5 - - - A4 - B4 - C5 - D5 - E5 - F5 -",
    "E5 - - - D5 - C5 - B4 - ~ ~ ~ ~ . _",
};
constexpr Bars kThemeBReply = {  // over Am G F+E E
    "C6 - B5 - A5 - G5 - A5 - - - E5 - - -",
    "D5 - E5 - D5 - C5 - B4 - A4 - G4 - - -",
    "A4 - B4 - C5 - A4 - B4 - C5 - D5 - B4 -",
    "E5 - - - ~ ~ ~ ~ ~ ~ ~ ~ . _ _ _",
};
constexpr Bars kSoar = {  // over F G Am Am, long notes with slides
    "A5 - - - ~ ~ ~ ~ G5 - - - F5 - G5 -",
    "B5 - - - ~ ~ ~ ~ A5 - - - G5 - A5 -",
    "/C6 - - - ~ ~ ~ ~ B5 - A5 - G5 - A5 B5",
    "C6 - - - ~ ~ ~ ~ /A5 - - - ~ ~ . _",
};
constexpr Bars kSoarReply = {  // over F G E E
    "A5 - - - ~ ~ ~ ~ G5 - - - F5 - G5 -",
    "B5 - - - ~ ~ ~ ~ A5 - - - G5 - A5 -",
    "G#5 - - - ~ ~ ~ ~ B5 - A5 - G#5 - F5 -",
    "E5 - - - ~ ~ ~ ~ ~ ~ ~ ~ - - . _",
};
constexpr Bars kThemeC = {  // over Dm Am F G
    "F5 - - - E5 - D5 - A4 - - - D5 - F5 -",
    "E5 - - - ~ ~ C5 - A4 - - - C5 - E5 -",
    "F5 - - - A5 - G5 - F5 - E5 - C5 - - -",
    "D5 - - - ~ ~ ~ ~ B4 - D5 - G5 - - -",
};
// The beat's return brings the main theme's head back, a fourth up.
constexpr Bars kThemeCReply = {  // over Dm Am F E
    "A5 - . A5 D6 - C6 Bb5 A5 - G5 - F5 - E5 -",
    "E5 - - - ~ ~ D5 - C5 - B4 - C5 - D5 -",
    "F5 - G5 - A5 - - - C6 - B5 - A5 - G5 -",
    "G#5 - - - ~ ~ ~ ~ F5 - D5 - C5 - B4 -",
};
constexpr Bars kPluckTune = {  // over F C G Am
    "F5 . E5 . F5 . G5 . A5 - G5 - F5 - C5 -",
    "E5 . D5 . E5 . F5 . G5 - F5 - E5 - C5 -",
    "D5 . C5 . D5 . E5 . D5 - C5 - B4 - G4 -",
    "C5 . B4 . C5 . E5 - - - D5 - C5 - - -",
};
constexpr Bars kPluckReply = {  // over F C Dm E
    "F5 . E5 . F5 . G5 . A5 - G5 - F5 - C5 -",
    "E5 . D5 . E5 . F5 . G5 - F5 - E5 - C5 -",
    "D5 . C5 . D5 . E5 . F5 - E5 - D5 - A4 -",
    "B4 . C5 . D5 . E5 ~ ~ ~ ~ ~ . _ _ _",
};
// Towards the new key: the theme's head once more, then up to F#.
constexpr Bars kThemeD = {  // over Am Em F G+F#
    "E5 - . E5 A5 - G5 F5 E5 - F5 - G5 - A5 -",
    "B5 - - - ~ ~ A5 - G5 - A5 - B5 - - -",
    "C6 - - - ~ ~ B5 - A5 - G5 - A5 - F5 -",
    "G5 - - - A5 - B5 - C#6 - - - B5 - A#5 -",
};
constexpr Bars kCounter = {  // over F G Dm E, slow and soft
    "C5 - - - - - - - A4 - - - - - - -",
    "D5 - - - - - - - B4 - - - - - - -",
    "F5 - - - - - - - D5 - - - - - - -",
    "E5 - - - - - - - G#4 - - - B4 - . _",
};

constexpr Bars kSoarCounter = {  // over F G Am Am, under the soaring lead
    "C5 - - - - - - - A4 - - - - - - -",
    "D5 - - - - - - - B4 - - - - - - -",
    "E5 - - - - - - - C5 - - - - - - -",
    "A4 - - - - - - - E5 - - - C5 - . _",
};

struct DrumStyle {
  const char* kick;
  const char* snare;
  const char* hats;
  const char* perc;
  const char* fillKick;
  const char* fillSnare;
};

constexpr DrumStyle kFour = {"x...x...x...x...", "....x.......x...", "x.o.x.o.x.o.x.o.", "",
                             "x...x...x...x...", "....x.......xgxX"};
constexpr DrumStyle kDrive = {"x...x...x...x..x", "....x.......x...", "xgoxxgoxxgoxxgox", "....s.......s...",
                              "x...x...x...x.x.", "....x...x.x.xxxx"};
constexpr DrumStyle kBreak = {"x......x..x.....", "....x..g.g..x..g", "x.x.x.xox.x.x.xo", ".g.g.g.g.g.g.g.g",
                              "x......x..x.x...", "....x..g.gx.xgxx"};
constexpr DrumStyle kHalf = {"x.......x.x.....", "........x.......", "x.x.x.x.x.x.x.x.", "...g...g...g...g",
                             "x.......x.x.....", "........x...xxXX"};
constexpr DrumStyle kFinale = {"x...x...x...x...", "....X.......X...", "xgoxxgoxxgoxxgox", "....s.......s...",
                               "x...x...x.x.x.x.", "....X...x.xxXXXX"};

enum class Arp { kNone, kUp, kUpDown, kBroken, kEighths };

// The pluck's four notes over a chord: the pads' triad an octave up, and
// its root another octave above.
std::array<int, 4> ArpTones(const Chord& c) { return {c.pad[0] + 12, c.pad[1] + 12, c.pad[2] + 12, c.pad[0] + 24}; }

// A channel stopped dead on a row: released, and silent at once (the
// noise has no envelope to release).
void Silence(Score& s, int row, int ch) {
  s.KeyOff(row, ch);
  s.Volume(row, ch, 0);
}

// Pluck arpeggio over the chord, an octave above the pads, its notes
// thrown left and right.
void ArpBar(Score& s, int bar, Arp style, int vol) {
  if (style == Arp::kNone) return;
  static constexpr int kUp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  static constexpr int kUpDown[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
  static constexpr int kBroken[16] = {0, 2, 1, 3, 0, 2, 1, 3, 1, 3, 2, 0, 1, 3, 2, 3};
  const int* order = style == Arp::kUpDown ? kUpDown : style == Arp::kBroken ? kBroken : kUp;
  for (int i = 0; i < kStepsPerBar; ++i) {
    if (style == Arp::kEighths && i % 2 != 0) continue;
    const int row = bar * kStepsPerBar + i;
    const Chord& c = s.ChordAt(row);
    const std::array<int, 4> tones = ArpTones(c);
    const int tone = style == Arp::kEighths ? tones[std::size_t((i / 2) % 4)] : tones[std::size_t(order[i])];
    s.Note(row, kChArp, tone, kPluck, i % 4 == 0 ? vol : vol * 3 / 4);
    s.Pan(row, kChArp, (i / 2) % 2 ? 0xD0 : 0x30);
  }
}

void DrumBar(Score& s, int bar, const DrumStyle& d, bool fill, int scale) {
  s.Drums(bar, kChKick, fill ? d.fillKick : d.kick, scale);
  s.Drums(bar, kChSnare, fill ? d.fillSnare : d.snare, scale);
  s.Drums(bar, kChHats, d.hats, scale);
  s.Drums(bar, kChPerc, d.perc, scale);
}

// A noise rise over `rows` rows from `vol` to `top`: pitch up with 1xx,
// louder with A10 (five steps a row at speed 6).
void Riser(Score& s, int row, int rows, int vol, int top) {
  s.Note(row, kChFx, NoteNumber("C4"), kNoise, vol);
  s.Pan(row, kChFx, 0xA0);
  const int slides = std::max(1, (top - vol) / 5);
  const int every = std::max(1, (rows - 1) / slides);
  for (int i = 1; i < rows; ++i) {
    if (i % every == 0 && i / every <= slides) {
      s.Effect(row + i, kChFx, xm::kVolumeSlide, 0x10);
    } else {
      s.Effect(row + i, kChFx, xm::kPortaUp, 0x03);
    }
  }
  Silence(s, row + rows, kChFx);
}

// Everything stops for `rows` rows before `row`: the breath before a drop.
void Gap(Score& s, int row, int rows) {
  for (int r = row - rows; r < row; ++r) {
    for (int ch = 0; ch < kChannelCount; ++ch) Silence(s, r, ch);
  }
}

// The drums hold their breath on the sixteenth before a hit, so it stands
// out.
void Breath(Score& s, int row) {
  for (int ch : {kChKick, kChSnare, kChHats, kChPerc, kChArp}) {
    if (s.HasNote(row - 1, ch)) s.Clear(row - 1, ch);
  }
  for (int ch : {kChPad1, kChPad2, kChPad3, kChEcho, kChHarmony, kChBell}) s.Duck(row, ch, 45);
}

// The downbeat of a new picture: kick and crash, the bass stopping for the
// sixteenth before.
void Downbeat(Score& s, int row, int vol) {
  Breath(s, row);
  if (s.HasNote(row - 1, kChBass)) s.KeyOff(row - 1, kChBass);
  s.Note(row, kChKick, NoteNumber("C4"), kKick, std::min(xm::kMaxVolume, vol + 12));
  s.Note(row, kChCrash, NoteNumber("C4"), kCrash, vol);
  s.Pan(row, kChCrash, 0x60);
}

// A greeting or an overlay arrives: a chord stab and an open hat on top of
// whatever plays, and the kick where it has none.
void Accent(Score& s, int row, int vol) {
  Breath(s, row);
  s.Stab(row, vol);
  s.Note(row, kChPerc, NoteNumber("C4"), kOpenHat, 30);
  s.Pan(row, kChPerc, 0x40);
  s.Note(row, kChCrash, NoteNumber("C4"), kCrash, 26);
  s.Pan(row, kChCrash, 0xB0);
}

// The lead, and what answers it: an echo three rows later on the other
// side, or a harmony on chord tones under it.
enum class Second { kEcho, kHarmony, kBoth };

void Lead(Score& s, int order, const Bars& tune, int instrument, int vol, Second second, int transpose = 0) {
  const int row = OrderStart(order);
  const std::string line = Join(tune);
  s.Melody(kChLead, row, line, instrument, vol, transpose, false, true);
  s.Pan(row, kChLead, 0x68);
  if (second == Second::kEcho || second == Second::kBoth) {
    s.Melody(kChEcho, row + 3, line, instrument, vol * 2 / 5, transpose, false, true);
    s.Pan(row + 3, kChEcho, 0xD8);
  }
  if (second == Second::kHarmony || second == Second::kBoth) {
    s.Melody(kChHarmony, row, line, instrument, vol * 3 / 5, transpose, true, true);
    s.Pan(row, kChHarmony, 0xB0);
  }
}

// A lazy swing for an order: the off-beat eighths of the hats, the
// percussion and the tune come a tick late, and ghost notes on the snare,
// a tick late too, fill in between the backbeats. A hit (a chord stab)
// stays on its row, and keeps the breath before it.
void Swing(Score& s, int order) {
  for (int row = OrderStart(order); row < OrderStart(order + 1); ++row) {
    const int step = row % kStepsPerBar;
    if (s.HasNote(row, kChStab1)) continue;
    if (step % 4 == 2) {
      for (int ch : {kChHats, kChPerc, kChLead, kChEcho}) s.Delay(row, ch, 1);
    }
    const bool beforeHit = s.HasNote(row + 1, kChStab1) || s.HasNote(row + 1, kChCrash);
    if ((step == 3 || step == 6 || step == 11 || step == 14) && !beforeHit && !s.HasNote(row, kChSnare)) {
      s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 12);
      s.Delay(row, kChSnare, 1);
    }
  }
}

// Long bass notes that slide from chord to chord, with a little pulse.
void LongBass(Score& s, int order, int vol) {
  for (int bar = BarOf(order); bar < BarOf(order) + 4; ++bar) {
    const int row = bar * kStepsPerBar;
    const int prev = s.ChordAt(row - 1).bass, now = s.ChordAt(row).bass;
    if (bar > BarOf(order) && prev != now) {
      s.Note(row, kChBass, now, 0, vol);
      s.Effect(row, kChBass, xm::kTonePorta, 0x10);
      s.Effect(row + 1, kChBass, xm::kTonePorta, 0x00);
    } else {
      s.Note(row, kChBass, now, kBass, vol);
    }
    s.Note(row + 10, kChBass, s.ChordAt(row + 10).bass + 12, kBass, vol - 12);
    s.Note(row + 12, kChBass, s.ChordAt(row + 12).bass, kBass, vol - 6);
  }
}

// What plays under an order's tune; a part left out is silent.
struct Groove {
  const DrumStyle* drums = nullptr;
  int drumScale = 100;         // percent
  const char* bass = nullptr;  // 16 steps, or nullptr for long notes
  int bassVol = 0;             // 0 with no steps: no bass at all
  Arp arp = Arp::kNone;
  int arpVol = 0;
  int padVol = 0;
  const char* stabs = nullptr;  // 16 steps
  int stabVol = 0;
  bool crashEveryBar = false;
  bool fill = false;  // a drum fill in the last bar
};

void WriteGroove(Score& s, int order, const Groove& g) { for (int bar = BarOf(order); bar < BarOf(order) + 4; ++bar) {
    const int row = bar * kStepsPerBar;
    const bool last = bar == BarOf(order) + 3;
    if (g.drums) DrumBar(s, bar, *g.drums, last && g.fill, g.drumScale);
    if (g.crashEveryBar && !last) s.Drums(bar, kChCrash, "x");
    if (g.bass) s.BassBar(bar, g.bass, g.bassVol);
    ArpBar(s, bar, g.arp, g.arpVol);
    s.PadChord(row, g.padVol);
    if (s.ChordAt(row + 8).root != s.ChordAt(row).root) s.PadChord(row + 8, g.padVol);
    if (g.stabs) s.StabBar(bar, g.stabs, g.stabVol);
  }
  if (g.bass == nullptr && g.bassVol > 0) LongBass(s, order, g.bassVol);
}

constexpr const char* kOffbeat = "..r.k.r.k.r.k.o.";
constexpr const char* kRolling = "r.rr.rr.r.rr.ro.";
constexpr const char* kPulseBass = "r.r.r.r.r.r.r.o.";
constexpr const char* kOctave = "r.o.r.o.r.o.r.o.";
constexpr const char* kSynco = "r..r..r...r..o..";
constexpr const char* kDriveBass = "R.rrr.rrR.rrr.ro";
constexpr const char* kOffStabs = "..x...x...x...x.";

// Orders 0 and 1: the black screen and the fog picture. A bell calls over
// swelling pads from the first bar; the answer brings hats and a pulse.
void Intro(Score& s) {
  const int o0 = OrderStart(0), o1 = OrderStart(1);
  for (int bar = BarOf(0); bar < BarOf(2); ++bar) s.PadChord(bar * kStepsPerBar, 16);
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, o0, o0 + 15, 4, 16);
  s.Melody(kChBell, o0, Join(kBellCall), kBell, 38);
  s.Pan(o0, kChBell, 0x50);
  s.Melody(kChEcho, o0 + 6, Join(kBellCall), kBell, 18);
  s.Pan(o0 + 6, kChEcho, 0xC8);
  // The first phrase sinks back a little, so the fog picture's downbeat
  // lifts it.
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, o0 + 49, o0 + 63, 16, 10);
  s.Note(o0, kChFx, NoteNumber("G3"), kNoise, 0);
  s.Ramp(kChFx, o0, o0 + 24, 0, 10);
  s.Ramp(kChFx, o0 + 25, o0 + 63, 10, 3);
  for (int bar = BarOf(0); bar < BarOf(0) + 4; ++bar) ArpBar(s, bar, Arp::kEighths, 10);
  for (int bar = BarOf(0) + 2; bar < BarOf(0) + 4; ++bar) s.Note(bar * kStepsPerBar, kChBass, s.ChordAt(bar * kStepsPerBar).bass, kBass, 28);

  Downbeat(s, o1, 44);
  s.Melody(kChBell, o1, Join(kBellReply), kBell, 36);
  s.Melody(kChEcho, o1 + 6, Join(kBellReply), kBell, 18);
  for (int bar = BarOf(1); bar < BarOf(2); ++bar) {
    const int i = bar - BarOf(1);
    s.BassBar(bar, i < 2 ? "r.......r...o..." : kPulseBass, 28);
    ArpBar(s, bar, Arp::kUp, 12 + 3 * i);
    s.Drums(bar, kChHats, i < 2 ? "..x...x...x...x." : "x.x.x.x.x.x.x.x.", 70 + 10 * i);
    if (i >= 2) s.Drums(bar, kChKick, "x...x...x...x...", 60);
  }
  // Eighths, then sixteenths, growing louder into the title music.
  for (int row = o1 + 48; row < o1 + 64; ++row) {
    if (row < o1 + 56 && row % 2) continue;
    s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 12 + (row - o1 - 48) * 2);
  }
  Riser(s, o1 + 32, 31, 3, 24);
}

// Order 2: the picture fades in over the first five bars, then the title
// cards come on pattern rows 81, 97, 99, 101, 104 and 106, each with a hit.
void Titles(Score& s) {
  const int o = OrderStart(2);
  for (int bar = BarOf(2); bar < BarOf(2) + 4; ++bar) {
    s.PadChord(bar * kStepsPerBar, 22);
    s.BassBar(bar, kOffbeat, 40);
    ArpBar(s, bar, Arp::kUp, 20);
    s.Drums(bar, kChKick, "x...x...x...x...", 80);
    s.Drums(bar, kChHats, "..o...o...o...o.", 80);
    s.Drums(bar, kChPerc, "....s.......s...", 90);
  }
  Downbeat(s, o, 40);
  Lead(s, 2, kThemeA, kPulse, 40, Second::kEcho);

  // Bar 4: the dominant, with a snare roll and a riser into the gap.
  const int e = o + 64;
  s.PadChord(e, 24);
  s.BassBar(BarOf(2) + 4, "rrrrrrrrrrrrrrr.", 38);
  ArpBar(s, BarOf(2) + 4, Arp::kUpDown, 22);
  s.Drums(BarOf(2) + 4, kChKick, "x...x...x.x.x.x.", 80);
  s.Drums(BarOf(2) + 4, kChHats, "xxxxxxxxxxxxxxxx", 80);
  for (int row = e; row < e + 15; ++row) s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 14 + (row - e) * 2);
  s.Melody(kChLead, e, "B4 - - - ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ .", kPulse, 40);
  Riser(s, e, 15, 6, 30);

  // One row of silence before the first card.
  Gap(s, o + 80, 1);

  struct Hit {
    int row;  // pattern row
    bool big;
  };
  static constexpr Hit kHits[] = {{81, true}, {97, false}, {99, false}, {101, false}, {104, false}, {106, true}};
  for (const Hit& h : kHits) {
    const int row = o + h.row - 1;
    s.Stab(row, h.big ? 46 : 40);
    s.Note(row, kChKick, NoteNumber("C4"), kKick, 64);
    s.Note(row, kChBass, s.ChordAt(row).bass, kBass, 52);
    if (h.big) {
      s.Note(row, kChCrash, NoteNumber("C4"), kCrash, 48);
    } else {
      s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 56);
      s.Note(row, kChHats, NoteNumber("C4"), kOpenHat, 30);
    }
    if (h.row != 106) s.KeyOff(row + 2, kChBass);
  }
  // A low drone holds the space between the first card and the next ones.
  const Chord& am = s.ChordAt(o + 83);
  s.Note(o + 83, kChPad1, am.pad[0], kPad, 14);
  s.Note(o + 83, kChPad3, am.pad[2], kPad, 14);
  s.Pan(o + 83, kChPad1, 0x28);
  s.Pan(o + 83, kChPad3, 0xD8);
  s.Volume(o + 95, kChPad1, 0);
  s.Volume(o + 95, kChPad3, 0);

  // From pattern row 106 the last card stays up: the chord swells, the lead
  // holds, a noise sweep falls away and the pluck carries on.
  const int hold = o + 105;
  s.PadChord(hold, 18);
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, hold + 1, o + 127, 18, 26);
  s.Melody(kChLead, hold, "A5 - - - ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ - - - - - - . _", kPulse, 36);
  s.Melody(kChBell, hold, "A5 - - - - - - - E5 - - - - - - - C5 - - - - - - -", kBell, 30);
  s.Pan(hold, kChBell, 0x40);
  s.Note(hold, kChFx, NoteNumber("C5"), kNoise, 24);
  for (int row = hold + 1; row < o + kTitleRows; ++row) s.Effect(row, kChFx, xm::kPortaDown, 0x04);
  s.Ramp(kChFx, hold + 1, o + 126, 24, 0);
  for (int row = o + 111; row < o + kTitleRows; row += 2) {
    const Chord& c = s.ChordAt(row);
    const std::array<int, 4> tones = ArpTones(c);
    s.Note(row, kChArp, tones[std::size_t((row / 2) % 4)], kPluck, 14 + (row - o - 111) / 2);
    s.Pan(row, kChArp, (row / 2) % 2 ? 0xD0 : 0x30);
  }
  s.Drums(BarOf(2) + 7, kChHats, "..g...g...g...x.");
}

// Order 3: the break under the last title card, then a build that stays
// below the drop and ends in a breath.
void Build(Score& s) {
  const int o = OrderStart(3);
  WriteGroove(s, 3, {.bassVol = 28, .arp = Arp::kUpDown, .arpVol = 16, .padVol = 17});
  for (int bar = BarOf(3); bar < BarOf(4); ++bar) {
    const int i = bar - BarOf(3);
    if (i >= 1) s.Drums(bar, kChHats, "..g...g...g...g.");
    if (i >= 2) s.Drums(bar, kChPerc, "g.g.g.g.g.g.g.g.");
  }
  s.Melody(kChBell, o, Join(kCounter), kBell, 30);
  s.Pan(o, kChBell, 0x48);
  s.Drums(BarOf(3) + 3, kChKick, "........x.x.x.x.", 70);
  for (int row = o + 52; row < o + 62; ++row) s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 12 + (row - o - 52) * 2);
  Riser(s, o + 48, 13, 3, 18);
  Gap(s, OrderStart(4), 2);
}

// Order 17: the last chord rings out while the show fades to black, and is
// gone before the fade ends.
void Ending(Score& s) {
  const int o = OrderStart(17);
  // The voices that have nothing to say in the last chord stop under it.
  for (int ch : {kChHarmony, kChHats, kChSnare, kChPerc, kChFx}) Silence(s, o, ch);
  Downbeat(s, o, 44);
  s.Stab(o, 40);
  s.PadChord(o, 30);
  s.Note(o, kChBass, s.ChordAt(o).bass, kBass, 48);
  s.Note(o, kChLead, NoteNumber("B4"), kLead, 40);
  s.Note(o, kChBell, NoteNumber("B5"), kBell, 40);
  s.Note(o + 3, kChEcho, NoteNumber("B4"), kLead, 16);
  s.Pan(o + 3, kChEcho, 0xD8);
  const Chord& c = s.ChordAt(o);
  for (int i = 0; i < 4; ++i) {
    const std::array<int, 4> tones = ArpTones(c);
    s.Note(o + 2 + 3 * i, kChArp, tones[std::size_t(3 - i)], kPluck, 22 - 4 * i);
    s.Pan(o + 2 + 3 * i, kChArp, i % 2 ? 0xD0 : 0x30);
  }
  // Everything dies away with the picture: the fall in decibels quickens
  // towards the end, shared between the voices' volumes and the global
  // volume so that neither runs out of steps, and the sound goes under
  // -60 dBFS only in the fade's last quarter second. The fade's 255 frames
  // end in pattern row 26.
  constexpr int kFrom = 2, kTo = 25;
  struct Held {
    int ch, vol;
  };
  static constexpr Held kHeld[] = {{kChPad1, 30}, {kChPad2, 30}, {kChPad3, 30}, {kChBass, 48}, {kChLead, 40},
                                   {kChEcho, 16}, {kChCrash, 44}, {kChBell, 40}};
  for (int k = 0; k <= kTo - kFrom; ++k) {
    const double x = double(k) / double(kTo - kFrom);
    const double db = kEndSlope * x + kEndCurve * x * x * x * x;
    for (const Held& h : kHeld) s.VolumeBelow(o + kFrom + k, h.ch, h.vol, db / 2.0);
    const double level = double(xm::kMaxVolume) * std::pow(10.0, -db / 40.0);
    const int global = std::clamp(int(std::lround(level)), 1, xm::kMaxVolume);
    s.Effect(o + kFrom + k, kChHats, xm::kSetGlobalVolume, global);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) Silence(s, o + kTo + 1, ch);
  // Full volume again once silent, for a player that goes round again.
  s.Effect(o + kTo + 2, kChHats, xm::kSetGlobalVolume, xm::kMaxVolume);
}

}  // namespace

Music ComposeMusic() {
  xm::Module m;
  m.name = "pump2";
  m.channels = kChannelCount;
  m.speed = kSpeed;
  m.bpm = kBpm;
  m.restart = 0;
  m.instruments = SynthesizeInstruments();

  xm::Pattern line(LineRows(), kChannelCount);
  Score s(line);

  Progression(s, 0, "Am F C G");
  Progression(s, 1, "Am F Dm E");
  Progression(s, 2, "Am F C G E Am Am Am");
  s.SetChord(OrderStart(2) + 96, 2, ChordNamed("F"));
  s.SetChord(OrderStart(2) + 98, 2, ChordNamed("G"));
  s.SetChord(OrderStart(2) + 103, 2, ChordNamed("G"));
  Progression(s, 3, "F G Dm E");
  Progression(s, 4, "Am F C G");
  Progression(s, 5, "Am F G E");
  Progression(s, 6, "Am G F E");
  Progression(s, 7, "Am G F+E E");
  Progression(s, 8, "F G Am Am");
  Progression(s, 9, "F G E E");
  Progression(s, 10, "Dm Am F G");
  Progression(s, 11, "Dm Am F E");
  Progression(s, 12, "F C G Am");
  Progression(s, 13, "F C Dm E");
  Progression(s, 14, "Am Em F G+F#");
  Progression(s, 15, "Am F C G", kFinaleKey);
  Progression(s, 16, "Am F G E", kFinaleKey);
  Progression(s, 17, "Am Am Am Am", kFinaleKey);

  Intro(s);
  Titles(s);
  Build(s);

  // 4-5: the drop, and the main theme answered.
  WriteGroove(s, 4, {.drums = &kFour, .bass = kOffbeat, .bassVol = 44, .arp = Arp::kUp, .arpVol = 24, .padVol = 22});
  Lead(s, 4, kThemeA, kLead, 46, Second::kEcho);
  WriteGroove(s, 5, {.drums = &kFour, .bass = kRolling, .bassVol = 42, .arp = Arp::kUp, .arpVol = 24, .padVol = 22,
                     .fill = true});
  Lead(s, 5, kThemeAReply, kLead, 46, Second::kHarmony);

  // 6-9 carry the numbered pictures.
  WriteGroove(s, 6, {.drums = &kDrive, .drumScale = 95, .bass = kRolling, .bassVol = 42, .arp = Arp::kUpDown,
                     .arpVol = 22, .padVol = 24});
  Lead(s, 6, kThemeB, kPulse, 46, Second::kEcho);
  WriteGroove(s, 7, {.drums = &kBreak, .bass = kOctave, .bassVol = 42, .padVol = 24, .stabs = kOffStabs,
                     .stabVol = 20, .fill = true});
  Lead(s, 7, kThemeBReply, kPulse, 46, Second::kHarmony);
  WriteGroove(s, 8, {.drums = &kFour, .drumScale = 95, .bassVol = 46, .arp = Arp::kBroken, .arpVol = 22, .padVol = 24});
  Lead(s, 8, kSoar, kLead, 44, Second::kEcho);
  s.Melody(kChBell, OrderStart(8), Join(kSoarCounter), kBell, 26);
  s.Pan(OrderStart(8), kChBell, 0x48);
  WriteGroove(s, 9, {.drums = &kDrive, .bass = kRolling, .bassVol = 42, .arp = Arp::kUp, .arpVol = 20, .padVol = 22,
                     .stabs = kOffStabs, .stabVol = 22});
  Lead(s, 9, kSoarReply, kLead, 44, Second::kHarmony);
  Gap(s, OrderStart(10), 2);

  // 10: the breakdown, no kick and no bass; 11 brings the beat back.
  s.Note(OrderStart(10), kChCrash, NoteNumber("C4"), kCrash, 44);
  s.Stab(OrderStart(10), 40);
  WriteGroove(s, 10, {.arp = Arp::kEighths, .arpVol = 9, .padVol = 12});
  for (int bar = BarOf(10) + 2; bar < BarOf(11); ++bar) s.Drums(bar, kChPerc, ".g.g.g.g.g.g.g.g", 60);
  s.Melody(kChBell, OrderStart(10), Join(kThemeC), kBell, 27);
  s.Pan(OrderStart(10), kChBell, 0x58);
  s.Melody(kChEcho, OrderStart(10) + 3, Join(kThemeC), kBell, 18);
  s.Pan(OrderStart(10) + 3, kChEcho, 0xC0);
  WriteGroove(s, 11, {.drums = &kHalf, .bassVol = 46, .arp = Arp::kUpDown, .arpVol = 22, .padVol = 24, .fill = true});
  Lead(s, 11, kThemeCReply, kLead, 44, Second::kEcho);

  // 12-13 under the greetings.
  WriteGroove(s, 12, {.drums = &kBreak, .bass = kSynco, .bassVol = 44, .arp = Arp::kEighths, .arpVol = 20,
                      .padVol = 22});
  Lead(s, 12, kPluckTune, kPluck, 48, Second::kEcho);
  WriteGroove(s, 13, {.drums = &kBreak, .bass = kSynco, .bassVol = 44, .arp = Arp::kUp, .arpVol = 20, .padVol = 22,
                      .fill = true});
  Lead(s, 13, kPluckReply, kPluck, 48, Second::kHarmony);

  // 14 turns towards the new key, below the finale it leads into.
  WriteGroove(s, 14, {.drums = &kDrive, .drumScale = 85, .bass = kPulseBass, .bassVol = 40, .arp = Arp::kUp,
                      .arpVol = 20, .padVol = 22, .fill = true});
  Lead(s, 14, kThemeD, kPulse, 42, Second::kHarmony);
  Riser(s, OrderStart(14) + 48, 14, 3, 20);
  Gap(s, OrderStart(15), 1);

  // 15-16: the finale, a whole tone up, with stabs, a bell an octave over
  // the lead and a crash on every bar.
  for (int order : {15, 16}) {
    WriteGroove(s, order, {.drums = &kFinale, .bass = order == 15 ? kDriveBass : kRolling, .bassVol = 46,
                           .arp = Arp::kUp, .arpVol = 24, .padVol = 28, .stabs = kOffStabs, .stabVol = 26,
                           .crashEveryBar = true, .fill = order == 16});
  }
  Lead(s, 15, kThemeA, kLead, 50, Second::kBoth, kFinaleKey);
  Lead(s, 16, kThemeAReply, kLead, 50, Second::kBoth, kFinaleKey);
  s.Melody(kChBell, OrderStart(15), Join(kThemeA), kBell, 26, kFinaleKey + 12);
  s.Melody(kChBell, OrderStart(16), Join(kThemeAReply), kBell, 26, kFinaleKey + 12);
  s.Pan(OrderStart(15), kChBell, 0x38);

  Ending(s);

  // Every new picture lands on a downbeat; the breakdown's is the crash
  // alone.
  for (int order = 4; order <= 16; ++order) {
    if (order != 10) Downbeat(s, OrderStart(order), order == 4 || order == 6 ? 52 : order >= 15 ? 50 : 46);
  }

  // Greetings and numbered pictures arrive with an accent.
  for (int row : {12, 24, 36, 48, 60}) Accent(s, OrderStart(5) + row, 30);
  for (int order : {6, 7, 8, 9}) {
    for (int row : {20, 40}) Accent(s, OrderStart(order) + row, 30);
  }
  for (int row : {12, 24, 36, 48, 60}) Accent(s, OrderStart(12) + row, 30);
  for (int row : {10, 22, 34, 46, 58}) Accent(s, OrderStart(13) + row, 30);

  // The greetings' stretch swings, around its hits.
  Swing(s, 12);
  Swing(s, 13);

  // The loudest orders before the finale sit a little back, so that the
  // finale lifts above every one of them, with its tonal voices a little
  // up (its drums stay, so the peaks do); the finale's first bar before the
  // second's, which answers it, sits back too.
  for (const auto& [order, percent] : {std::pair{5, 96}, {6, 93}, {7, 93}, {8, 97}, {9, 93}, {14, 96}}) {
    s.Fader(OrderStart(order), OrderStart(order + 1), percent);
  }
  s.Fader(OrderStart(15), OrderStart(17), 104, kChBass);
  s.Fader(OrderStart(16) - kStepsPerBar, OrderStart(16) - 1, 94);

  // Cut the line into patterns one row late: pattern row r of an order is
  // line row (order start + r - 1).
  Music out;
  for (int order = 0; order < kOrderCount; ++order) {
    const int rows = OrderRows(order);
    xm::Pattern pattern(rows, kChannelCount);
    std::vector<std::uint16_t> tones(std::size_t(rows), 0);
    for (int r = 0; r < rows; ++r) {
      const int at = OrderStart(order) + r - 1;
      if (at < 0) continue;
      for (int ch = 0; ch < kChannelCount; ++ch) pattern.At(r, ch) = line.At(at, ch);
      tones[std::size_t(r)] = s.ChordAt(at).Tones();
    }
    m.patterns.push_back(std::move(pattern));
    m.orders.push_back(std::uint8_t(order));
    out.chordTones.push_back(std::move(tones));
  }
  out.module = xm::Write(m);
  return out;
}

}  // namespace sv::data
