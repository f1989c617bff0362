// Helpers to write the show's music into patterns: notes by name, chords,
// drum and bass rhythms as step strings, melodies as token lists.
#pragma once

#include <array>
#include <string_view>

#include "music_xm.h"

namespace sv::data::music {

enum Channel : int {
  kChKick = 0,
  kChSnare,
  kChHats,
  kChCrash,
  kChFx,
  kChBass,
  kChLead,
  kChLead2,
  kChPad1,
  kChPad2,
  kChPad3,
  kChArp,
  kChStab1,
  kChStab2,
  kChStab3,
  kChPerc,
  kChannelCount,
};

constexpr int kStepsPerBar = 16;

// "A4", "C#5", "Bb3" as an XM note number (C-4 = 49). Throws on bad names.
int NoteNumber(std::string_view name);

struct Chord {
  int bass;                 // root in the bass register
  std::array<int, 3> pad;   // close voicing around middle C
  bool minor;
};
// "Am", "F", "C", "G", "Dm", "Em", "E".
Chord ChordNamed(std::string_view name);
using Progression = std::array<Chord, 4>;
Progression Chords(std::string_view a, std::string_view b, std::string_view c, std::string_view d);

// The diatonic third below in A minor (G# counts as G).
int ThirdBelow(int note);

// Writes into one pattern; every call keeps to the pattern's rows.
class Score {
 public:
  explicit Score(xm::Pattern& pattern) : p_(pattern) {}
  int Rows() const { return p_.rows; }

  // vol < 0 leaves the volume column empty (the sample's own volume).
  void Note(int row, int ch, int note, int instrument, int vol = -1);
  void Volume(int row, int ch, int vol);
  void Effect(int row, int ch, int effect, int param);
  void KeyOff(int row, int ch);
  bool Busy(int row, int ch) const;
  // Volume column steps from one level to another, one per row.
  void Ramp(int ch, int from_row, int to_row, int from_vol, int to_vol);

  // One bar of drums from a 16-step string: '.' nothing, 'g' ghost, 'x'
  // normal, 'X' accent; on the hi-hat channels 'o'/'O' is the open hat and
  // on the percussion channel 's' a snare layer.
  void Drums(int bar, int ch, std::string_view steps);
  // One bar of bass: 'r' root, 'R' accented root, 'o' octave up, 'f' fifth,
  // 'k' key off, '.' nothing.
  void BassBar(int bar, const Chord& chord, std::string_view steps);
  // The chord held on the three pad channels from `row`, spread in stereo.
  void PadChord(int row, const Chord& chord, int vol);
  // Chord stabs an octave above the pads on the three stab channels.
  void Stab(int row, const Chord& chord, int vol);
  void StabBar(int bar, const Chord& chord, std::string_view steps, int vol);
  // Melody tokens, one per row from `row`: a note name starts a note,
  // "/" before it slides there (tone portamento), "-" holds, "~" holds with
  // vibrato, "." releases the note, "_" leaves the row empty.
  // With `harmony` every note is moved a third down in the key.
  void Melody(int ch, int row, std::string_view tokens, int instrument, int vol, bool harmony = false);
  // Pan effect (8xx) on a channel's row, when its effect column is free.
  void Pan(int row, int ch, int pan);

 private:
  xm::Pattern& p_;
};

}  // namespace sv::data::music
