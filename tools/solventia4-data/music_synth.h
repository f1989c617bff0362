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
  kLead,
  kPad,
  kStab,
  kPluck,
  kInstrumentCount = kPluck,
};

// All instruments, in the order of the enum above. Tonal ones play in tune
// at their note (C-4 is middle C); drums sound as recorded at C-4.
std::vector<xm::Instrument> SynthesizeInstruments();

}  // namespace sv::data::music
