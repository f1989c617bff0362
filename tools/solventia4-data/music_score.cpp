#include "music_score.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "music_synth.h"

namespace sv::data::music {
namespace {

constexpr int kPans[3] = {0x50, 0x80, 0xB0};
constexpr int kStabPans[3] = {0x38, 0x80, 0xC8};

std::uint8_t Vol(int v) { return std::uint8_t(0x10 + std::clamp(v, 0, 64)); }

// Tokens separated by spaces.
template <typename F>
void ForEachToken(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ') ++j;
    if (j > i) f(text.substr(i, j - i));
    i = j;
  }
}

}  // namespace

int NoteNumber(std::string_view name) {
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument(std::string(name));
  int semitone = kSemitone[name[0] - 'A'];
  std::size_t i = 1;
  if (name[i] == '#') {
    ++semitone;
    ++i;
  } else if (name[i] == 'b') {
    --semitone;
    ++i;
  }
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') throw std::invalid_argument(std::string(name));
  const int note = 1 + 12 * (name[i] - '0') + semitone;
  if (note < 1 || note > 96) throw std::invalid_argument(std::string(name));
  return note;
}

Chord ChordNamed(std::string_view name) {
  struct Entry {
    std::string_view name, bass, a, b, c;
    bool minor;
  };
  // Voicings picked so every change moves the pad voices by small steps.
  static constexpr Entry kChords[] = {
      {"Am", "A1", "A3", "C4", "E4", true},  {"F", "F2", "A3", "C4", "F4", false},
      {"C", "C2", "G3", "C4", "E4", false},  {"G", "G2", "G3", "B3", "D4", false},
      {"Dm", "D2", "A3", "D4", "F4", true},  {"Em", "E2", "G3", "B3", "E4", true},
      {"E", "E2", "G#3", "B3", "E4", false},
  };
  for (const Entry& e : kChords) {
    if (e.name == name) return {NoteNumber(e.bass), {NoteNumber(e.a), NoteNumber(e.b), NoteNumber(e.c)}, e.minor};
  }
  throw std::invalid_argument(std::string(name));
}

Progression Chords(std::string_view a, std::string_view b, std::string_view c, std::string_view d) {
  return {ChordNamed(a), ChordNamed(b), ChordNamed(c), ChordNamed(d)};
}

int ThirdBelow(int note) {
  // Semitones down to the note two scale steps lower, by pitch class
  // (C=0): A minor's notes and G#.
  static constexpr int kDown[12] = {3, 4, 3, 4, 4, 3, 4, 3, 4, 4, 3, 4};
  return note - kDown[(note - 1) % 12];
}

void Score::Note(int row, int ch, int note, int instrument, int vol) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  c.note = std::uint8_t(note);
  c.instrument = std::uint8_t(instrument);
  c.volume = vol < 0 ? 0 : Vol(vol);
}

void Score::Volume(int row, int ch, int vol) {
  if (row < 0 || row >= p_.rows) return;
  p_.At(row, ch).volume = Vol(vol);
}

void Score::Effect(int row, int ch, int effect, int param) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  c.effect = std::uint8_t(effect);
  c.param = std::uint8_t(param);
}

void Score::KeyOff(int row, int ch) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  c = xm::Cell{};
  c.note = xm::kKeyOff;
}

bool Score::Busy(int row, int ch) const {
  if (row < 0 || row >= p_.rows) return true;
  const xm::Cell& c = p_.At(row, ch);
  return c.note != 0 || c.volume != 0 || c.effect != 0 || c.param != 0;
}

void Score::Ramp(int ch, int from_row, int to_row, int from_vol, int to_vol) {
  for (int row = from_row; row <= to_row; ++row) {
    const int v = to_row == from_row ? to_vol : from_vol + (to_vol - from_vol) * (row - from_row) / (to_row - from_row);
    Volume(row, ch, v);
  }
}

void Score::Pan(int row, int ch, int pan) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  if (c.effect == 0 && c.param == 0) Effect(row, ch, 0x8, pan);
}

void Score::Drums(int bar, int ch, std::string_view steps) {
  for (int i = 0; i < int(steps.size()) && i < kStepsPerBar; ++i) {
    const char s = steps[std::size_t(i)];
    if (s == '.') continue;
    const int row = bar * kStepsPerBar + i;
    int ins = 0, vol = 0;
    switch (ch) {
      case kChKick:
        ins = kKick;
        vol = s == 'X' ? 58 : s == 'g' ? 36 : 50;
        break;
      case kChSnare:
        ins = kSnare;
        vol = s == 'X' ? 62 : s == 'g' ? 22 : 54;
        break;
      case kChCrash:
        ins = kCrash;
        vol = s == 'X' ? 48 : s == 'g' ? 24 : 40;
        break;
      default:  // hi-hats and percussion
        if (s == 'o' || s == 'O') {
          ins = kOpenHat;
          vol = s == 'O' ? 36 : 28;
        } else if (s == 's') {
          ins = kSnare;
          vol = 22;
        } else {
          ins = kClosedHat;
          vol = s == 'X' ? 38 : s == 'g' ? 18 : 32;
        }
        if (ch == kChPerc) vol = vol * 3 / 4;
        break;
    }
    Note(row, ch, NoteNumber("C4"), ins, vol);
  }
}

void Score::BassBar(int bar, const Chord& chord, std::string_view steps) {
  for (int i = 0; i < int(steps.size()) && i < kStepsPerBar; ++i) {
    const int row = bar * kStepsPerBar + i;
    switch (steps[std::size_t(i)]) {
      case 'r':
        Note(row, kChBass, chord.bass, kBass, 44);
        break;
      case 'R':
        Note(row, kChBass, chord.bass, kBass, 52);
        break;
      case 'o':
        Note(row, kChBass, chord.bass + 12, kBass, 38);
        break;
      case 'f':
        Note(row, kChBass, chord.bass + 7, kBass, 40);
        break;
      case 'k':
        KeyOff(row, kChBass);
        break;
      default:
        break;
    }
  }
}

void Score::PadChord(int row, const Chord& chord, int vol) {
  for (int v = 0; v < 3; ++v) {
    Note(row, kChPad1 + v, chord.pad[std::size_t(v)], kPad, vol);
    Pan(row, kChPad1 + v, kPans[v]);
  }
}

void Score::Stab(int row, const Chord& chord, int vol) {
  for (int v = 0; v < 3; ++v) {
    Note(row, kChStab1 + v, chord.pad[std::size_t(v)] + 12, kStab, vol);
    Pan(row, kChStab1 + v, kStabPans[v]);
  }
}

void Score::StabBar(int bar, const Chord& chord, std::string_view steps, int vol) {
  for (int i = 0; i < int(steps.size()) && i < kStepsPerBar; ++i) {
    const char s = steps[std::size_t(i)];
    if (s == 'x') Stab(bar * kStepsPerBar + i, chord, vol);
    if (s == 'X') Stab(bar * kStepsPerBar + i, chord, vol + 8);
  }
}

void Score::Melody(int ch, int row, std::string_view tokens, int instrument, int vol, bool harmony) {
  bool sounding = false;
  int slide_rows = 0;  // rows a slide is still carried on for
  ForEachToken(tokens, [&](std::string_view t) {
    if (t == "-" || t == "~") {
      if (slide_rows > 0 && sounding) {
        Effect(row, ch, 0x3, 0x00);
        --slide_rows;
      } else if (t == "~" && sounding) {
        Effect(row, ch, 0x4, 0x42);
      }
    } else if (t == ".") {
      slide_rows = 0;
      if (sounding) KeyOff(row, ch);
      sounding = false;
    } else if (t == "_") {
      // an empty row
    } else {
      const bool slide = t[0] == '/';
      int note = NoteNumber(slide ? t.substr(1) : t);
      if (harmony) note = ThirdBelow(note);
      if (slide && sounding) {
        // No instrument: the slide keeps the running note and its envelope.
        Note(row, ch, note, 0, vol);
        Effect(row, ch, 0x3, 0x0C);
        slide_rows = 2;
      } else {
        Note(row, ch, note, instrument, vol);
        slide_rows = 0;
      }
      sounding = true;
    }
    ++row;
  });
}

}  // namespace sv::data::music
