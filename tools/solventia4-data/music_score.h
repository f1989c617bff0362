// Helpers to write the show's music onto one long line of rows: notes by
// name, chords, drum and bass rhythms as step strings, melodies as token
// lists. The line is cut into the module's patterns afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "music_xm.h"

namespace sv::data::music {

enum Channel : int {
  kChKick = 0,
  kChSnare,
  kChHats,
  kChCrash,
  kChPerc,
  kChFx,
  kChBass,
  kChLead,
  kChHarmony,
  kChEcho,
  kChPad1,
  kChPad2,
  kChPad3,
  kChArp,
  kChStab1,
  kChStab2,
  kChStab3,
  kChBell,
  kChannelCount,
};

constexpr int kStepsPerBar = 16;

// Calls f with each of the tokens separated by spaces in `text`.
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

// "A4", "C#5", "Bb3" as an XM note number (C-4 = 49). Throws on bad names.
int NoteNumber(std::string_view name);

struct Chord {
  int root = 0;             // pitch class, C = 0
  bool minor = false;
  int bass = 0;             // root in the bass register, A-1 to G#2
  std::array<int, 3> pad{};  // close voicing from G-3 up
  // Pitch classes of the triad, bit n for pitch class n.
  std::uint16_t Tones() const;
  bool Has(int note) const { return (Tones() >> ((note - 1) % 12)) & 1; }
};
// "Am", "F", "C#", "Bbm": a root and "m" for minor, moved up `transpose`
// semitones. Throws on bad names.
Chord ChordNamed(std::string_view name, int transpose = 0);

// The nearest chord tone at least a minor third below `note`: the note a
// harmony voice plays under the melody.
int HarmonyBelow(int note, const Chord& chord);

// Writes into one long pattern, the whole song; every call keeps to its
// rows. Also keeps the chord of every row, for the voices that follow it.
class Score {
 public:
  explicit Score(xm::Pattern& pattern) : p_(pattern), chords_(std::size_t(pattern.rows)) {}

  // vol < 0 leaves the volume column empty (the sample's own volume).
  void Note(int row, int ch, int note, int instrument, int vol = -1);
  void Volume(int row, int ch, int vol);
  void Effect(int row, int ch, int effect, int param);
  void KeyOff(int row, int ch);
  void Clear(int row, int ch);
  // A held note drops to `percent` of its level on the row before `row`
  // and comes back on `row`: the mix pumps under a hit.
  void Duck(int row, int ch, int percent);
  bool HasNote(int row, int ch) const;
  // Whether a note started before `row` still plays on the channel.
  bool Sounding(int row, int ch) const;
  // Volume column steps from one level to another, one per row.
  void Ramp(int ch, int fromRow, int toRow, int fromVol, int toVol);
  // The volume column of a held note, `db` decibels below `fromVol` (never
  // quite silent: the last step of the column is 1).
  void VolumeBelow(int row, int ch, int fromVol, double db);

  // Every volume the column sets in rows [fromRow, toRow), on channels
  // from `firstChannel` on, scaled to `percent`: a fader for a stretch of the mix.
  void Fader(int fromRow, int toRow, int percent, int firstChannel = 0);

  // The chord from `row` for `rows` rows, and the chord at a row.
  void SetChord(int row, int rows, const Chord& chord);
  const Chord& ChordAt(int row) const;

  // One bar of drums from a 16-step string: '.' nothing, 'g' ghost, 'x'
  // normal, 'X' accent; on the hi-hat channels 'o'/'O' is the open hat and
  // on the percussion channel 's' a snare layer. `scale` in percent.
  void Drums(int bar, int ch, std::string_view steps, int scale = 100);
  // One bar of bass over the chords of its rows: 'r' root, 'R' accented
  // root, 'o' octave up, 'f' fifth, 'k' key off, '.' nothing.
  void BassBar(int bar, std::string_view steps, int vol = 44);
  // The chord of the row held on the three pad channels, spread in stereo.
  void PadChord(int row, int vol);
  // Chord stabs an octave above the pads on the three stab channels.
  void Stab(int row, int vol);
  void StabBar(int bar, std::string_view steps, int vol);
  // Melody tokens, one per row from `row`: a note name starts a note,
  // "/" before it slides there (tone portamento), "-" holds, "~" holds with
  // vibrato, "." releases the note, "_" leaves the row empty. Notes move
  // up `transpose` semitones; with `harmony` each note is replaced by the
  // chord tone under it. With `accents` the notes are phrased by where they
  // fall: louder on the bar's first beat, softer between the beats.
  void Melody(int ch, int row, std::string_view tokens, int instrument, int vol, int transpose = 0,
              bool harmony = false, bool accents = false);
  // Pan effect (8xx) on a channel's row, when its effect column is free.
  void Pan(int row, int ch, int pan);
  // Delays the note on a channel's row by `ticks` (EDx), when its effect
  // column is free; whether it did.
  bool Delay(int row, int ch, int ticks);

 private:
  xm::Pattern& p_;
  std::vector<Chord> chords_;
};

}  // namespace sv::data::music
