// The show's music: a piece in A minor at 104 BPM, four rows to the beat,
// one pattern per order. The pictures change on order boundaries, so every
// order is written for what is on screen while it plays.
#include "music.h"

#include <algorithm>
#include <array>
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
constexpr int kTitleRows = 128;  // order 2: fade-in, then the title cards

using Bars = std::array<const char*, 4>;

// Melodies, one string of sixteen rows per bar.
constexpr Bars kThemeA = {  // over Am F C G
    "E5 - . E5 A5 - G5 - E5 - - - C5 - D5 -",
    "C5 - . C5 F5 - E5 - C5 - - - A4 - C5 -",
    "G4 - . G4 E5 - D5 - C5 - - - E5 - G5 -",
    "D5 - - - ~ ~ B4 - G4 - - - B4 - D5 -",
};
constexpr Bars kThemeB = {  // over Am G F E
    "A4 - C5 - E5 - A5 - G5 - E5 - C5 - E5 -",
    "D5 - - - B4 - D5 - G5 - - - F5 - D5 -",
    "C5 - - - A4 - C5 - F5 - E5 - C5 - A4 -",
    "B4 - - - G#4 - B4 - E5 - ~ ~ ~ ~ . _",
};
constexpr Bars kSoar = {  // over F G Am Am, long notes with slides
    "A5 - - - ~ ~ ~ ~ - - - - C6 - A5 -",
    "B5 - - - ~ ~ ~ ~ - - - - D6 - B5 -",
    "/C6 - - - ~ ~ ~ ~ B5 - A5 - /E6 - - -",
    "~ ~ ~ ~ - - - - /A5 - - - ~ ~ . _",
};
constexpr Bars kThemeC = {  // over Dm Am F G
    "F5 - - - E5 - D5 - A4 - - - D5 - F5 -",
    "E5 - - - ~ ~ C5 - A4 - - - C5 - E5 -",
    "F5 - - - A5 - G5 - F5 - E5 - C5 - - -",
    "D5 - - - ~ ~ ~ ~ B4 - D5 - G5 - F5 -",
};
constexpr Bars kPluckTune = {  // over F C G Am
    "A4 . C5 . F5 . A5 . G5 - F5 - C5 - A4 -",
    "G4 . C5 . E5 . G5 . F5 - E5 - C5 - G4 -",
    "B4 . D5 . G5 . B5 . A5 - G5 - D5 - B4 -",
    "C5 . E5 . A5 - - - G5 - E5 - C5 - - -",
};
constexpr Bars kThemeD = {  // over Am Em F G
    "E5 - - - A5 - - - C6 - B5 - A5 - E5 -",
    "G5 - - - ~ ~ B5 - - - G5 - E5 - - -",
    "F5 - - - A5 - - - C6 - - - A5 - F5 -",
    "G5 - - - B5 - D6 - - - B5 - G5 - - -",
};
constexpr Bars kCounter = {  // over F C G Am, slow and soft
    "C5 - - - - - - - A4 - - - - - - -",
    "E5 - - - - - - - G4 - - - - - - -",
    "D5 - - - - - - - B4 - - - - - - -",
    "C5 - - - - - - - E5 - - - ~ ~ . _",
};

std::string Join(const Bars& bars) {
  std::string s;
  for (const char* b : bars) {
    s += b;
    s += ' ';
  }
  return s;
}

struct DrumStyle {
  const char* kick;
  const char* snare;
  const char* hats;
  const char* perc;
  const char* fill_kick;
  const char* fill_snare;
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

// Pluck arpeggio over the chord, an octave above the pads.
void ArpBar(Score& s, int bar, const Chord& c, Arp style, int vol) {
  if (style == Arp::kNone) return;
  const int tones[4] = {c.pad[0] + 12, c.pad[1] + 12, c.pad[2] + 12, c.pad[0] + 24};
  static constexpr int kUp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
  static constexpr int kUpDown[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
  static constexpr int kBroken[16] = {0, 2, 1, 3, 0, 2, 1, 3, 1, 3, 2, 0, 1, 3, 2, 3};
  const int* order = style == Arp::kUpDown ? kUpDown : style == Arp::kBroken ? kBroken : kUp;
  for (int i = 0; i < kStepsPerBar; ++i) {
    if (style == Arp::kEighths && i % 2 != 0) continue;
    const int tone = style == Arp::kEighths ? tones[(i / 2) % 4] : tones[order[i]];
    s.Note(bar * kStepsPerBar + i, kChArp, tone, kPluck, i % 4 == 0 ? vol : vol * 3 / 4);
  }
}

// The chord's root between F-4 and E-5, run through its triad by the
// tracker's own arpeggio effect on every row.
void ChipArpBar(Score& s, int bar, const Chord& c, int ch, int vol) {
  const int row = bar * kStepsPerBar;
  int root = NoteNumber("C4") + (c.bass - NoteNumber("C0")) % 12;
  if (root < NoteNumber("F4")) root += 12;
  s.Note(row, ch, root, kLead, vol);
  const int param = c.minor ? 0x37 : 0x47;
  for (int i = 0; i < kStepsPerBar - 1; ++i) s.Effect(row + i, ch, xm::kArpeggio, param);
  s.KeyOff(row + kStepsPerBar - 1, ch);
}

void DrumBar(Score& s, int bar, const DrumStyle& d, bool fill) {
  s.Drums(bar, kChKick, fill ? d.fill_kick : d.kick);
  s.Drums(bar, kChSnare, fill ? d.fill_snare : d.snare);
  s.Drums(bar, kChHats, d.hats);
  s.Drums(bar, kChPerc, d.perc);
}

// A noise rise over `rows` rows from `vol` to about 40: pitch up with 1xx,
// louder with A10 (five steps a row at speed 6).
void Riser(Score& s, int row, int rows, int vol) {
  s.Note(row, kChFx, NoteNumber("C4"), kNoise, vol);
  const int slides = std::max(1, (40 - vol) / 5);
  const int every = std::max(1, (rows - 1) / slides);
  for (int i = 1; i < rows; ++i) {
    if (i % every == 0 && i / every <= slides) {
      s.Effect(row + i, kChFx, xm::kVolumeSlide, 0x10);
    } else {
      s.Effect(row + i, kChFx, xm::kPortaUp, 0x03);
    }
  }
}

// Held voices end where their order ends unless the next one plays on.
void ReleaseHeldVoices(Score& s) {
  for (int ch : {kChFx, kChBass, kChLead, kChLead2, kChPad1, kChPad2, kChPad3}) {
    if (!s.Busy(0, ch)) {
      s.KeyOff(0, ch);
      if (ch == kChFx) s.Volume(0, ch, 0);  // the noise has no envelope to release
    }
  }
}

enum class Second { kNone, kEcho, kHarmony, kChip };

struct Section {
  Progression chords;
  const DrumStyle* drums;
  const char* bass;  // 16 steps, or nullptr for long notes sliding bar to bar
  Arp arp;
  int pad_vol;
  const char* stabs;  // 16 steps, or nullptr
  const Bars* melody;
  int lead_instrument;
  int lead_vol;
  Second second;
  bool crash_every_bar;
  bool fill;
  bool overlay_accents;
  bool riser;
};

void LongBass(Score& s, const Progression& chords) {
  for (int bar = 0; bar < 4; ++bar) {
    const int row = bar * kStepsPerBar;
    if (bar > 0 && chords[std::size_t(bar)].bass != chords[std::size_t(bar - 1)].bass) {
      s.Note(row, kChBass, chords[std::size_t(bar)].bass, 0, 46);
      s.Effect(row, kChBass, xm::kTonePorta, 0x10);
      s.Effect(row + 1, kChBass, xm::kTonePorta, 0x00);
    } else {
      s.Note(row, kChBass, chords[std::size_t(bar)].bass, kBass, 46);
    }
    s.Note(row + 10, kChBass, chords[std::size_t(bar)].bass + 12, kBass, 34);
    s.Note(row + 12, kChBass, chords[std::size_t(bar)].bass, kBass, 40);
  }
}

void WriteSection(Score& s, const Section& sec) {
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = sec.chords[std::size_t(bar)];
    const int row = bar * kStepsPerBar;
    const bool last = bar == 3;
    DrumBar(s, bar, *sec.drums, last && sec.fill);
    if (bar == 0 || sec.crash_every_bar) s.Drums(bar, kChCrash, bar == 0 ? "X" : "x");
    if (sec.bass) s.BassBar(bar, c, sec.bass);
    ArpBar(s, bar, c, sec.arp, 28);
    s.PadChord(row, c, sec.pad_vol);
    if (sec.stabs) s.StabBar(bar, c, sec.stabs, 26);
    if (sec.second == Second::kChip) ChipArpBar(s, bar, c, kChLead2, 22);
  }
  if (!sec.bass) LongBass(s, sec.chords);
  if (sec.melody) {
    const std::string tune = Join(*sec.melody);
    s.Melody(kChLead, 0, tune, sec.lead_instrument, sec.lead_vol);
    s.Pan(0, kChLead, 0x70);
    if (sec.second == Second::kEcho) {
      // A quieter repeat three rows later on the other side.
      s.Melody(kChLead2, 3, tune, sec.lead_instrument, sec.lead_vol * 2 / 5);
      s.Pan(3, kChLead2, 0xC0);
    } else if (sec.second == Second::kHarmony) {
      s.Melody(kChLead2, 0, tune, sec.lead_instrument, sec.lead_vol * 3 / 5, true);
      s.Pan(0, kChLead2, 0xA0);
    }
  }
  if (sec.overlay_accents) {
    // The numbered pictures change on rows 21 and 41.
    for (int row : {21, 41}) {
      s.Stab(row, sec.chords[std::size_t(row / kStepsPerBar)], 34);
      s.Note(row, kChPerc, NoteNumber("C4"), kOpenHat, 30);
    }
  }
  if (sec.riser) Riser(s, 48, 16, 6);
}

// Order 0: black screen. The pads breathe in, a wash of noise, a few plucks.
void Intro(Score& s) {
  const Progression p = Chords("Am", "F", "C", "G");
  for (int bar = 0; bar < 4; ++bar) s.PadChord(bar * kStepsPerBar, p[std::size_t(bar)], bar == 0 ? 0 : 24);
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, 0, 15, 0, 24);
  s.Note(0, kChFx, NoteNumber("G3"), kNoise, 0);
  s.Ramp(kChFx, 0, 24, 0, 12);
  s.Ramp(kChFx, 25, 63, 12, 4);
  for (int bar = 1; bar < 4; ++bar) {
    const Chord& c = p[std::size_t(bar)];
    const int tones[4] = {c.pad[0] + 12, c.pad[1] + 12, c.pad[2] + 12, c.pad[0] + 24};
    for (int i = 0; i < 4; ++i) s.Note(bar * kStepsPerBar + 4 * i, kChArp, tones[i], kPluck, 16 + 2 * bar);
  }
  for (int bar = 2; bar < 4; ++bar) s.Note(bar * kStepsPerBar, kChBass, p[std::size_t(bar)].bass, kBass, 30);
  s.Melody(kChLead2, 48, "E5 - - - ~ ~ ~ ~ D5 - - - ~ ~ - -", kLead, 18);
}

// Order 1: the fog picture. Pulse, hats and a rising roll build up.
void BuildUp(Score& s) {
  const Progression p = Chords("Am", "F", "C", "G");
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = p[std::size_t(bar)];
    s.PadChord(bar * kStepsPerBar, c, 24);
    s.BassBar(bar, c, "r.r.r.r.r.r.r.o.");
    ArpBar(s, bar, c, Arp::kUp, 14 + 4 * bar);
    s.Drums(bar, kChHats, bar < 2 ? "..x...x...x...x." : "x.x.x.x.x.x.x.x.");
    if (bar >= 2) s.Drums(bar, kChKick, "x...x...x...x...");
  }
  // Eighths, then sixteenths, growing louder.
  for (int row = 48; row < 64; ++row) {
    if (row < 56 && row % 2) continue;
    s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 16 + (row - 48) * 3);
  }
  Riser(s, 32, 32, 4);
}

// Order 2: the picture fades in over rows 1-80, then the title cards come on
// rows 81, 97, 99, 101, 104 and 106, each with a hit.
void Titles(Score& s) {
  const Progression p = Chords("Am", "F", "C", "G");
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = p[std::size_t(bar)];
    s.PadChord(bar * kStepsPerBar, c, 24);
    s.BassBar(bar, c, "..r.k.r.k.r.k.o.");
    ArpBar(s, bar, c, Arp::kUp, 22);
    s.Drums(bar, kChKick, "x...x...x...x...");
    s.Drums(bar, kChHats, "..o...o...o...o.");
    s.Drums(bar, kChPerc, "....s.......s...");
  }
  s.Drums(0, kChCrash, "x");
  s.Melody(kChLead, 0, Join(kThemeA), kLead, 34);
  s.Pan(0, kChLead, 0x70);

  // Bar 4: the dominant, with a snare roll and a riser into the gap.
  const Chord e = ChordNamed("E");
  s.PadChord(64, e, 26);
  s.BassBar(4, e, "rrrrrrrrrrrrrrrr");
  ArpBar(s, 4, e, Arp::kUpDown, 24);
  s.Drums(4, kChKick, "x...x...x.x.x.x.");
  s.Drums(4, kChHats, "xxxxxxxxxxxxxxxx");
  for (int row = 64; row < 80; ++row) s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 18 + (row - 64) * 3);
  s.Melody(kChLead, 64, "B4 - - - ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~", kLead, 34);
  Riser(s, 64, 16, 8);

  // Row 80: one row of silence before the first card.
  for (int ch : {kChBass, kChLead, kChPad1, kChPad2, kChPad3}) s.Volume(80, ch, 0);
  s.KeyOff(80, kChFx);
  s.Volume(80, kChFx, 0);

  struct Hit {
    int row;
    const char* chord;
  };
  static constexpr Hit kHits[] = {{81, "Am"}, {97, "F"}, {99, "G"}, {101, "Am"}, {104, "G"}, {106, "Am"}};
  for (const Hit& h : kHits) {
    const Chord c = ChordNamed(h.chord);
    const bool big = h.row == 81 || h.row == 106;
    s.Stab(h.row, c, big ? 44 : 38);
    s.Note(h.row, kChKick, NoteNumber("C4"), kKick, 64);
    s.Note(h.row, kChBass, c.bass, kBass, 52);
    if (big) {
      s.Note(h.row, kChCrash, NoteNumber("C4"), kCrash, 48);
    } else {
      s.Note(h.row, kChSnare, NoteNumber("C4"), kSnare, 56);
      s.Note(h.row, kChHats, NoteNumber("C4"), kOpenHat, 30);
    }
    if (h.row != 106) s.KeyOff(h.row + 2, kChBass);
  }
  // A low drone holds the space between the first card and the next ones.
  const Chord am = ChordNamed("Am");
  s.Note(84, kChPad1, am.pad[0], kPad, 12);
  s.Note(84, kChPad3, am.pad[2], kPad, 12);
  s.Volume(97, kChPad1, 0);
  s.Volume(97, kChPad3, 0);

  // From row 106 the last card stays up: the chord swells, the lead holds,
  // a noise sweep falls away and the pluck carries on into the break.
  s.PadChord(106, am, 20);
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, 107, 127, 20, 32);
  s.Melody(kChLead, 106, "A5 - - - ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ - - - - - - . _", kLead, 34);
  s.Note(106, kChFx, NoteNumber("C5"), kNoise, 30);
  for (int row = 107; row < kTitleRows; ++row) s.Effect(row, kChFx, xm::kPortaDown, 0x04);
  s.Ramp(kChFx, 107, 127, 30, 0);
  for (int row = 112; row < kTitleRows; row += 2) {
    const int tones[4] = {am.pad[0] + 12, am.pad[1] + 12, am.pad[2] + 12, am.pad[0] + 24};
    s.Note(row, kChArp, tones[(row / 2) % 4], kPluck, 16 + (row - 112));
  }
  s.Drums(7, kChHats, "..g...g...g...x.");
}

// Order 3: the break under the last title card, then a fill into the beat.
void Break(Score& s) {
  const Progression p = Chords("F", "C", "G", "Am");
  for (int bar = 0; bar < 4; ++bar) {
    const Chord& c = p[std::size_t(bar)];
    s.PadChord(bar * kStepsPerBar, c, 28);
    ArpBar(s, bar, c, Arp::kUpDown, 26);
    if (bar >= 1) s.Drums(bar, kChHats, "..g...g...g...g.");
    if (bar >= 2) s.Drums(bar, kChPerc, "g.g.g.g.g.g.g.g.");
  }
  LongBass(s, p);
  s.Melody(kChLead2, 0, Join(kCounter), kLead, 28);
  s.Pan(0, kChLead2, 0x90);
  s.Drums(3, kChKick, "........x.x.x.xx");
  for (int row = 52; row < 64; ++row) s.Note(row, kChSnare, NoteNumber("C4"), kSnare, 16 + (row - 52) * 3);
  Riser(s, 48, 16, 4);
}

// Order 17: the last chord rings out while the show fades to black.
void Ending(Score& s) {
  const Chord am = ChordNamed("Am");
  s.Note(0, kChKick, NoteNumber("C4"), kKick, 64);
  s.Note(0, kChCrash, NoteNumber("C4"), kCrash, 48);
  s.Stab(0, am, 40);
  s.PadChord(0, am, 34);
  for (int ch = kChPad1; ch <= kChPad3; ++ch) s.Ramp(ch, 8, 60, 34, 0);
  s.Note(0, kChBass, am.bass, kBass, 48);
  s.Ramp(kChBass, 4, 40, 48, 0);
  s.Melody(kChLead, 0, "E5 - - - ~ ~ ~ ~ D5 - C5 - B4 - C5 - A4 - - - ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~ ~", kLead, 36);
  // Let the lead die away by itself with a slow volume slide.
  for (int row = 20; row < 60; row += 2) s.Effect(row, kChLead, xm::kVolumeSlide, 0x01);
  s.KeyOff(60, kChLead);
  for (int i = 0; i < 8; ++i) {
    const int tones[4] = {am.pad[0] + 12, am.pad[1] + 12, am.pad[2] + 12, am.pad[0] + 24};
    s.Note(4 + i * 6, kChArp, tones[3 - i % 4], kPluck, 24 - 2 * i);
  }
  for (int ch = 0; ch < kChannelCount; ++ch) {
    if (!s.Busy(63, ch)) s.KeyOff(63, ch);
  }
}

}  // namespace

std::vector<std::uint8_t> BuildMusicModule() {
  xm::Module m;
  m.name = "pump2";
  m.channels = kChannelCount;
  m.speed = kSpeed;
  m.bpm = kBpm;
  m.restart = 0;
  m.instruments = SynthesizeInstruments();

  const Progression a = Chords("Am", "F", "C", "G");
  const Progression b = Chords("Am", "G", "F", "E");
  const Progression rise = Chords("F", "G", "Am", "Am");
  const Progression d = Chords("Dm", "Am", "F", "G");
  const Progression greet = Chords("F", "C", "G", "Am");
  const Progression greet2 = Chords("Am", "Em", "F", "G");
  constexpr const char* kOffbeat = "..r.k.r.k.r.k.o.";
  constexpr const char* kRolling = "r.rr.rr.r.rr.ro.";
  constexpr const char* kPulse = "r.r.r.r.r.r.r.o.";
  constexpr const char* kOctave = "r.o.r.o.r.o.r.o.";
  constexpr const char* kSynco = "r..r..r...r..o..";
  constexpr const char* kOffStabs = "..x...x...x...x.";

  // The effect orders 4-16, each its own variation. Columns: chords, drums,
  // bass, arpeggio, pad volume, stabs, melody, its instrument and volume,
  // second voice, crash on every bar, fill in the last bar, accents for the
  // numbered pictures, riser in the last bar.
  const Section sections[] = {
      // 4: the beat arrives
      {a, &kFour, kOffbeat, Arp::kUp, 26, nullptr, nullptr, kLead, 0, Second::kNone, false, true, false, false},
      // 5: the main theme, with an echo
      {a, &kFour, kOffbeat, Arp::kUp, 24, nullptr, &kThemeA, kLead, 46, Second::kEcho, false, false, false, false},
      // 6-9 carry the numbered pictures
      {b, &kDrive, kRolling, Arp::kUpDown, 24, nullptr, &kThemeB, kLead, 46, Second::kNone, false, true, true, false},
      {a, &kBreak, kOctave, Arp::kNone, 24, nullptr, &kThemeA, kPluck, 44, Second::kChip, false, true, true, false},
      {rise, &kFour, nullptr, Arp::kBroken, 26, nullptr, &kSoar, kLead, 44, Second::kEcho, false, false, true, true},
      {b, &kDrive, kRolling, Arp::kUp, 22, kOffStabs, &kThemeB, kLead, 44, Second::kHarmony, false, true, true, false},
      // 10-11
      {d, &kHalf, nullptr, Arp::kUpDown, 30, nullptr, &kThemeC, kLead, 44, Second::kEcho, false, true, false, false},
      {d, &kFour, kOctave, Arp::kUp, 24, nullptr, &kThemeC, kLead, 44, Second::kChip, false, true, false, false},
      // 12-13 under the greetings
      {greet, &kBreak, kSynco, Arp::kEighths, 24, nullptr, &kPluckTune, kPluck, 44, Second::kEcho, false, false, false,
       false},
      {greet2, &kBreak, kSynco, Arp::kUp, 24, nullptr, &kThemeD, kLead, 44, Second::kEcho, false, true, false, false},
      // 14: building to the finale
      {a, &kDrive, kPulse, Arp::kUp, 24, nullptr, &kThemeA, kLead, 46, Second::kHarmony, false, true, false, true},
      // 15-16: the finale
      {a, &kFinale, kOffbeat, Arp::kUp, 22, kOffStabs, &kThemeA, kLead, 46, Second::kHarmony, true, false, false,
       false},
      {b, &kFinale, kRolling, Arp::kUpDown, 22, kOffStabs, &kThemeB, kLead, 46, Second::kHarmony, true, true, false,
       true},
  };

  for (int order = 0; order < kOrderCount; ++order) {
    xm::Pattern pattern(order == 2 ? kTitleRows : 64, kChannelCount);
    Score s(pattern);
    if (order == 0) {
      Intro(s);
    } else if (order == 1) {
      BuildUp(s);
    } else if (order == 2) {
      Titles(s);
    } else if (order == 3) {
      Break(s);
    } else if (order == kOrderCount - 1) {
      Ending(s);
    } else {
      WriteSection(s, sections[order - 4]);
    }
    if (order > 0) ReleaseHeldVoices(s);
    m.patterns.push_back(std::move(pattern));
    m.orders.push_back(std::uint8_t(order));
  }
  return xm::Write(m);
}

}  // namespace sv::data
