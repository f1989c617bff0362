#include "music_score.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "music_synth.h"

namespace sv::data::music {
namespace {

// Wide pads and stabs: the middle voice in the centre, the others far out.
constexpr int kPans[3] = {0x28, 0x80, 0xD8};
constexpr int kStabPans[3] = {0x40, 0x90, 0xC8};

// The mixing desk: every volume written on a channel is scaled by its
// gain in percent. The drums sit a little back, so their peaks leave room
// for the held sounds that carry the loudness.
constexpr int kChannelGain[kChannelCount] = {
    58,   // kick
    72,   // snare
    100,  // hats
    85,   // crash
    100,  // percussion
    100,  // noise
    135,  // bass
    140,  // lead
    135,  // harmony
    135,  // echo
    165,  // pads
    165,
    165,
    130,  // arpeggio
    95,   // stabs
    95,
    95,
    135,  // bell
};

std::uint8_t Vol(int ch, int v) {
  return std::uint8_t(xm::kSetVolumeColumn + std::clamp((v * kChannelGain[ch] + 50) / 100, 0, xm::kMaxVolume));
}

// The first note at or above `low` with the pitch class of `note`.
int From(int low, int pitchClass) { return low + ((pitchClass - (low - 1) % 12) % 12 + 12) % 12; }

// The semitone above C of the letter A-G that `name` starts with, moved by
// a '#' or 'b' after it (so "Cb" is -1); *next is where the rest begins.
int Semitone(std::string_view name, std::size_t* next) {
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int semitone = kSemitone[name[0] - 'A'];
  std::size_t i = 1;
  if (i < name.size() && name[i] == '#') {
    ++semitone;
    ++i;
  } else if (i < name.size() && name[i] == 'b') {
    --semitone;
    ++i;
  }
  *next = i;
  return semitone;
}

}  // namespace

int NoteNumber(std::string_view name) {
  if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument(std::string(name));
  std::size_t i = 0;
  const int semitone = Semitone(name, &i);
  if (i + 1 != name.size() || name[i] < '0' || name[i] > '7') throw std::invalid_argument(std::string(name));
  const int note = 1 + 12 * (name[i] - '0') + semitone;
  if (note < 1 || note > 96) throw std::invalid_argument(std::string(name));
  return note;
}

std::uint16_t Chord::Tones() const {
  const int third = minor ? 3 : 4;
  return std::uint16_t((1u << root) | (1u << ((root + third) % 12)) | (1u << ((root + 7) % 12)));
}

Chord ChordNamed(std::string_view name, int transpose) {
  if (name.empty() || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument(std::string(name));
  std::size_t i = 0;
  const int root = Semitone(name, &i);
  Chord c;
  c.minor = i < name.size() && name[i] == 'm';
  if (c.minor) ++i;
  if (i != name.size()) throw std::invalid_argument(std::string(name));
  c.root = ((root + transpose) % 12 + 12) % 12;
  // Every voicing sits in the same octave window, so a change of chord
  // moves each pad voice by a few semitones at most.
  const int low = NoteNumber("G3");
  c.bass = From(NoteNumber("A1"), c.root);
  std::array<int, 3> v = {From(low, c.root), From(low, (c.root + (c.minor ? 3 : 4)) % 12), From(low, (c.root + 7) % 12)};
  std::sort(v.begin(), v.end());
  c.pad = v;
  return c;
}

int HarmonyBelow(int note, const Chord& chord) {
  // A triad leaves gaps of at most five semitones, so one of the seven
  // notes from a minor third to a major sixth below is always in it.
  for (int d = 3; d <= 9; ++d) {
    if (chord.Has(note - d)) return note - d;
  }
  return note - 3;
}

void Score::Note(int row, int ch, int note, int instrument, int vol) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  c.note = std::uint8_t(note);
  c.instrument = std::uint8_t(instrument);
  c.volume = vol < 0 ? 0 : Vol(ch, vol);
}

void Score::Volume(int row, int ch, int vol) {
  if (row < 0 || row >= p_.rows) return;
  p_.At(row, ch).volume = Vol(ch, vol);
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

void Score::Duck(int row, int ch, int percent) {
  if (row < 1 || row >= p_.rows) return;
  int last = 0;
  for (int r = row - 2; r >= 0 && last == 0; --r) {
    const xm::Cell& c = p_.At(r, ch);
    if (c.note == xm::kKeyOff) return;
    if (c.volume >= xm::kSetVolumeColumn && c.volume <= xm::kLoudestVolumeColumn) last = c.volume;
  }
  if (last == 0 || !Sounding(row - 1, ch)) return;
  xm::Cell& before = p_.At(row - 1, ch);
  if (before.volume == 0 && before.note == 0) {
    before.volume = std::uint8_t(xm::kSetVolumeColumn + (last - xm::kSetVolumeColumn) * percent / 100);
  }
  xm::Cell& at = p_.At(row, ch);
  if (at.volume == 0 && at.note == 0) at.volume = std::uint8_t(last);
}

void Score::Clear(int row, int ch) {
  if (row >= 0 && row < p_.rows) p_.At(row, ch) = xm::Cell{};
}

bool Score::HasNote(int row, int ch) const {
  if (row < 0 || row >= p_.rows) return false;
  const xm::Cell& c = p_.At(row, ch);
  return c.note != 0 && c.note != xm::kKeyOff;
}

void Score::Ramp(int ch, int fromRow, int toRow, int fromVol, int toVol) {
  for (int row = fromRow; row <= toRow; ++row) {
    const int v = toRow == fromRow ? toVol : fromVol + (toVol - fromVol) * (row - fromRow) / (toRow - fromRow);
    Volume(row, ch, v);
  }
}

void Score::VolumeBelow(int row, int ch, int fromVol, double db) {
  if (row < 0 || row >= p_.rows) return;
  const double v = fromVol * kChannelGain[ch] / 100.0 * std::pow(10.0, -db / 20.0);
  p_.At(row, ch).volume = std::uint8_t(xm::kSetVolumeColumn + std::clamp(int(std::lround(v)), 1, xm::kMaxVolume));
}

void Score::Fader(int fromRow, int toRow, int percent, int firstChannel) {
  for (int row = std::max(fromRow, 0); row < toRow && row < p_.rows; ++row) {
    for (int ch = firstChannel; ch < p_.channels; ++ch) {
      xm::Cell& c = p_.At(row, ch);
      if (c.volume > xm::kSetVolumeColumn && c.volume <= xm::kLoudestVolumeColumn) {
        const int level = c.volume - xm::kSetVolumeColumn;
        c.volume = std::uint8_t(xm::kSetVolumeColumn + std::clamp((level * percent + 50) / 100, 1, xm::kMaxVolume));
      }
    }
  }
}

void Score::SetChord(int row, int rows, const Chord& chord) {
  for (int r = std::max(row, 0); r < row + rows && r < p_.rows; ++r) chords_[std::size_t(r)] = chord;
}

const Chord& Score::ChordAt(int row) const { return chords_[std::size_t(std::clamp(row, 0, p_.rows - 1))]; }

void Score::Pan(int row, int ch, int pan) {
  if (row < 0 || row >= p_.rows) return;
  xm::Cell& c = p_.At(row, ch);
  if (c.effect == 0 && c.param == 0) Effect(row, ch, xm::kSetPanning, pan);
}

void Score::Drums(int bar, int ch, std::string_view steps, int scale) {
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
        vol = s == 'X' ? 62 : s == 'g' ? 22 : 52;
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
    Note(row, ch, NoteNumber("C4"), ins, vol * scale / 100);
  }
}

void Score::BassBar(int bar, std::string_view steps, int vol) {
  for (int i = 0; i < int(steps.size()) && i < kStepsPerBar; ++i) {
    const int row = bar * kStepsPerBar + i;
    const Chord& chord = ChordAt(row);
    switch (steps[std::size_t(i)]) {
      case 'r':
        Note(row, kChBass, chord.bass, kBass, vol);
        break;
      case 'R':
        Note(row, kChBass, chord.bass, kBass, vol + 8);
        break;
      case 'o':
        Note(row, kChBass, chord.bass + 12, kBass, vol - 6);
        break;
      case 'f':
        Note(row, kChBass, chord.bass + 7, kBass, vol - 4);
        break;
      case 'k':
        KeyOff(row, kChBass);
        break;
      default:
        break;
    }
  }
}

bool Score::Sounding(int row, int ch) const {
  // The last thing written on the channel before `row` decides.
  for (int r = std::min(row, p_.rows) - 1; r >= 0; --r) {
    const xm::Cell& c = p_.At(r, ch);
    if (c.note == xm::kKeyOff || c.volume == Vol(ch, 0)) return false;
    if (c.note != 0) return true;
  }
  return false;
}

void Score::PadChord(int row, int vol) {
  const Chord& chord = ChordAt(row);
  for (int v = 0; v < 3; ++v) {
    const int ch = kChPad1 + v;
    if (Sounding(row, ch)) {
      // Held pads glide to the new chord at once instead of starting over,
      // so their slow swell never dips under a downbeat.
      Note(row, ch, chord.pad[std::size_t(v)], 0, vol);
      Effect(row, ch, xm::kTonePorta, 0xFF);
    } else {
      Note(row, ch, chord.pad[std::size_t(v)], kPad, vol);
      Pan(row, ch, kPans[v]);
    }
  }
}

void Score::Stab(int row, int vol) {
  const Chord& chord = ChordAt(row);
  for (int v = 0; v < 3; ++v) {
    Note(row, kChStab1 + v, chord.pad[std::size_t(v)] + 12, kStab, vol);
    Pan(row, kChStab1 + v, kStabPans[v]);
  }
}

void Score::StabBar(int bar, std::string_view steps, int vol) {
  for (int i = 0; i < int(steps.size()) && i < kStepsPerBar; ++i) {
    const char s = steps[std::size_t(i)];
    if (s == 'x') Stab(bar * kStepsPerBar + i, vol);
    if (s == 'X') Stab(bar * kStepsPerBar + i, vol + 8);
  }
}

bool Score::Delay(int row, int ch, int ticks) {
  if (!HasNote(row, ch)) return false;
  const xm::Cell& c = p_.At(row, ch);
  if (c.effect != 0 || c.param != 0) return false;
  Effect(row, ch, xm::kExtended, xm::kNoteDelay | (ticks & 0x0F));
  return true;
}

void Score::Melody(int ch, int row, std::string_view tokens, int instrument, int vol, int transpose, bool harmony,
                   bool accents) {
  bool sounding = false;
  int slideRows = 0;  // rows a slide is still carried on for
  ForEachToken(tokens, [&](std::string_view t) {
    if (t == "-" || t == "~") {
      if (slideRows > 0 && sounding) {
        Effect(row, ch, xm::kTonePorta, 0x00);
        --slideRows;
      } else if (t == "~" && sounding) {
        Effect(row, ch, xm::kVibrato, 0x42);
      }
    } else if (t == ".") {
      slideRows = 0;
      if (sounding) KeyOff(row, ch);
      sounding = false;
    } else if (t == "_") {
      // an empty row
    } else {
      const bool slide = t[0] == '/';
      int note = NoteNumber(slide ? t.substr(1) : t) + transpose;
      if (harmony) note = HarmonyBelow(note, ChordAt(row));
      const int step = row % kStepsPerBar;
      const int v = !accents ? vol : step == 0 ? vol + 6 : step % 4 == 0 ? vol : std::max(1, vol - 8);
      if (slide && sounding) {
        // No instrument: the slide keeps the running note and its envelope.
        Note(row, ch, note, 0, v);
        Effect(row, ch, xm::kTonePorta, 0x0C);
        slideRows = 2;
      } else {
        Note(row, ch, note, instrument, v);
        slideRows = 0;
      }
      sounding = true;
    }
    ++row;
  });
}

}  // namespace sv::data::music
