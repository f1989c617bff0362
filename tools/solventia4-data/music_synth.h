// The instruments of the show's music, synthesised from scratch.
#pragma once

#include <vector>

#include "music_xm.h"

namespace sv::data::music {

// Instrument numbers as the patterns use them (1-based, as in XM).
enum Instrument : std::uint8_t {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kCrash,
  kNoise,  // looped noise for risers and sweeps
  kBass,
  kLead,  // a sawtooth whose filter sweeps open and settles
  kPad,
  kStab,
  kPluck,
  kPulse,  // a hollow pulse lead
  kBell,
  kInstrumentCount = kBell,
};

// All instruments, in the order of the enum above. Tonal ones play in tune
// at their note (C-4 is middle C); drums sound as recorded at C-4. Every
// sample starts at a zero crossing and loops from one, and tonal ones keep
// their partials below the output's Nyquist limit up to the highest note
// the song gives them.
std::vector<xm::Instrument> SynthesizeInstruments();

}  // namespace sv::data::music
