// A FastTracker 2 Extended Module in memory, and its writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv::data::xm {

constexpr std::uint8_t kKeyOff = 97;

// Effect numbers of the pattern's effect column.
enum Effect : std::uint8_t {
  kPortaUp = 0x1,
  kPortaDown = 0x2,
  kTonePorta = 0x3,
  kVibrato = 0x4,
  kSetPanning = 0x8,
  kVolumeSlide = 0xA,
  kSetVolume = 0xC,
  kExtended = 0xE,
  kSetSpeed = 0xF,
  kSetGlobalVolume = 0x10,  // G
};

// Volumes run from 0 to kMaxVolume: a sample's own, the global volume and
// the volume column, where kSetVolumeColumn + v sets volume v.
constexpr int kMaxVolume = 64;
constexpr int kSetVolumeColumn = 0x10;
constexpr int kLoudestVolumeColumn = kSetVolumeColumn + kMaxVolume;

// The sub-effect of kExtended that delays a row's note by its low nibble of
// ticks (EDx).
constexpr std::uint8_t kNoteDelay = 0xD0;

// One cell of a pattern; zero fields are left out when packed.
struct Cell {
  std::uint8_t note = 0;        // 1 = C-0 ... 96 = B-7, 97 = key off
  std::uint8_t instrument = 0;  // 1-based
  std::uint8_t volume = 0;      // volume column byte, kSetVolumeColumn + volume
  std::uint8_t effect = 0;
  std::uint8_t param = 0;
};

struct Pattern {
  Pattern(int rows, int channels) : rows(rows), channels(channels), cells(std::size_t(rows) * channels) {}
  Cell& At(int row, int channel) { return cells[std::size_t(row) * channels + channel]; }
  const Cell& At(int row, int channel) const { return cells[std::size_t(row) * channels + channel]; }
  bool operator==(const Pattern&) const = default;

  int rows;
  int channels;
  std::vector<Cell> cells;
};

struct EnvelopePoint {
  std::uint16_t tick;
  std::uint16_t value;  // 0-64
};

struct Envelope {
  std::vector<EnvelopePoint> points;  // at most 12; empty means off
  int sustain = -1;                   // point index, -1 for none
  int loopStart = -1;
  int loopEnd = -1;
};

enum class Loop : std::uint8_t { kNone = 0, kForward = 1, kPingPong = 2 };

struct Sample {
  std::string name;
  std::vector<std::int16_t> data;  // full 16-bit range
  bool sixteenBit = true;         // false stores the top 8 bits only
  Loop loop = Loop::kNone;
  std::uint32_t loopStart = 0;  // in sample frames
  std::uint32_t loopLength = 0;
  std::uint8_t volume = 64;
  std::int8_t finetune = 0;  // 1/128 semitone
  std::uint8_t panning = 128;
  std::int8_t relativeNote = 0;
};

// The vibrato the player adds to every note of an instrument, reaching its
// full depth `sweep` ticks after the note starts.
struct AutoVibrato {
  std::uint8_t type = 0;  // 0 sine
  std::uint8_t sweep = 0;
  std::uint8_t depth = 0;
  std::uint8_t rate = 0;
};

struct Instrument {
  std::string name;
  Sample sample;
  Envelope volumeEnvelope;
  std::uint16_t fadeout = 0;
  AutoVibrato vibrato;
};

struct Module {
  std::string name;
  int channels = 8;
  int speed = 6;
  int bpm = 125;
  int restart = 0;
  std::vector<std::uint8_t> orders;
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// The module as an XM file of version 1.04 with the linear frequency table.
// Patterns are packed, samples delta-encoded.
std::vector<std::uint8_t> Write(const Module& module);

}  // namespace sv::data::xm
