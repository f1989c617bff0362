/*
 * Turns a Module into the bytes of an XM file. Write checks the song-wide limits and the order
 * list first, then appends the header, the patterns and the instruments to one growing buffer, in
 * the order a reader expects them. Patterns are checked as their turn comes, and a failure there
 * discards the bytes gathered so far, as the buffer is local. The header sizes are fixed numbers
 * that must match the fields written around them, so adding or dropping a field means changing its
 * size too.
 */
#include "music_xm.h"

#include <algorithm>
#include <stdexcept>

namespace sv::data::xm {
namespace {

// A packed cell starts with this bit and a mask of the fields that follow.
constexpr std::uint8_t kPackedCell = 0x80;
constexpr std::uint8_t kEveryField = 0x1F;
// An envelope always stores this many points, the unused ones zero.
constexpr std::size_t kEnvelopePoints = 12;
// Envelope flags.
constexpr std::uint8_t kEnvelopeOn = 1;
constexpr std::uint8_t kEnvelopeSustain = 2;
constexpr std::uint8_t kEnvelopeLoop = 4;
// Sample type flag beside the loop kind.
constexpr unsigned kSixteenBitSample = 0x10u;

// Wider numbers go out low byte first whatever the machine's own byte order. Bits beyond a field's
// width are dropped without notice, so ranges have to hold before a value gets here.
class Bytes {
 public:
  void U8(unsigned v) { out_.push_back(std::uint8_t(v)); }
  void U16(unsigned v) {
    U8(v & 0xFF);
    U8((v >> 8) & 0xFF);
  }
  void U32(std::uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // Fixed-width text, padded with `pad`.
  void Text(const std::string& s, std::size_t width, char pad) {
    // Text longer than `width` is cut, and no terminator is added.
    for (std::size_t i = 0; i < width; ++i) U8(std::uint8_t(i < s.size() ? s[i] : pad));
  }
  void Zeros(std::size_t n) { out_.insert(out_.end(), n, 0); }
  void Append(const std::vector<std::uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  std::vector<std::uint8_t>& Out() { return out_; }

 private:
  std::vector<std::uint8_t> out_;
};

// Bit i of a cell's mask is set when field i is non-zero. A cell with only note 49 and instrument
// 1 has mask 0x03 and becomes 0x83, 49, 1; an empty cell is the single byte 0x80.
std::vector<std::uint8_t> PackPattern(const Pattern& p) {
  std::vector<std::uint8_t> data;
  for (int row = 0; row < p.rows; ++row) {
    for (int ch = 0; ch < p.channels; ++ch) {
      const Cell& c = p.At(row, ch);
      const std::uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
      std::uint8_t mask = 0;
      for (int i = 0; i < 5; ++i) {
        if (fields[i] != 0) mask |= std::uint8_t(1u << i);
      }
      // A reader tells the two forms apart by the top bit of the first byte, so this one relies on
      // notes staying below 0x80; key off, the highest, is 97.
      if (mask == kEveryField) {
        // All five present: the unpacked form is one byte shorter.
        data.insert(data.end(), fields, fields + 5);
        continue;
      }
      data.push_back(std::uint8_t(kPackedCell | mask));
      for (int i = 0; i < 5; ++i) {
        if (mask & (1u << i)) data.push_back(fields[i]);
      }
    }
  }
  return data;
}

// Takes 48 bytes however many points there are, because the fields after it sit at fixed offsets.
void WriteEnvelope(Bytes& b, const Envelope& e) {
  for (std::size_t i = 0; i < kEnvelopePoints; ++i) {
    if (i < e.points.size()) {
      b.U16(e.points[i].tick);
      b.U16(e.points[i].value);
    } else {
      b.U16(0);
      b.U16(0);
    }
  }
}

// Without points the envelope is off whatever its indices say. A loop needs both ends: loopStart 2
// with loopEnd -1 leaves the flag clear.
std::uint8_t EnvelopeFlags(const Envelope& e) {
  if (e.points.empty()) return 0;
  std::uint8_t flags = kEnvelopeOn;
  if (e.sustain >= 0) flags |= kEnvelopeSustain;
  if (e.loopStart >= 0 && e.loopEnd >= e.loopStart) flags |= kEnvelopeLoop;
  return flags;
}

// Sample data as XM stores it: each value the difference to the one before.
std::vector<std::uint8_t> DeltaEncode(const Sample& s) {
  std::vector<std::uint8_t> out;
  if (s.sixteenBit) {
    out.reserve(s.data.size() * 2);
    std::int16_t previous = 0;
    for (std::int16_t v : s.data) {
      // The unsigned difference wraps modulo 65536: a jump from -32768 to 32767 is stored as
      // 0xFFFF, and adding with the same wrap restores it.
      const std::uint16_t d = std::uint16_t(std::uint16_t(v) - std::uint16_t(previous));
      out.push_back(std::uint8_t(d & 0xFF));
      out.push_back(std::uint8_t(d >> 8));
      previous = v;
    }
  } else {
    out.reserve(s.data.size());
    std::int8_t previous = 0;
    for (std::int16_t v : s.data) {
      // Narrowing before taking the difference keeps the lost low bits from piling up: 300 and 600
      // become 1 and 2, stored as 1 and 1.
      const auto narrow = std::int8_t(v >> 8);
      out.push_back(std::uint8_t(std::uint8_t(narrow) - std::uint8_t(previous)));
      previous = narrow;
    }
  }
  return out;
}

void WriteInstrument(Bytes& b, const Instrument& ins) {
  const Sample& s = ins.sample;
  const bool hasSample = !s.data.empty();
  // FastTracker 2 always writes 263 header bytes for an instrument with samples.
  const std::uint32_t headerSize = hasSample ? 263 : 29;
  b.U32(headerSize);
  b.Text(ins.name, 22, '\0');
  b.U8(0);
  b.U16(hasSample ? 1 : 0);
  if (!hasSample) return;

  b.U32(40);     // sample header size
  b.Zeros(96);   // every note plays sample 0
  WriteEnvelope(b, ins.volumeEnvelope);
  // The panning envelope's slot has to be filled even though it is unused.
  WriteEnvelope(b, Envelope{});
  const Envelope& v = ins.volumeEnvelope;
  b.U8(unsigned(v.points.size()));
  b.U8(0);
  // An unset index is -1 and would go out as 255; it is written as 0, and the flags below tell
  // whether it counts.
  b.U8(unsigned(std::max(v.sustain, 0)));
  b.U8(unsigned(std::max(v.loopStart, 0)));
  b.U8(unsigned(std::max(v.loopEnd, 0)));
  b.U8(0);
  b.U8(0);
  b.U8(0);
  b.U8(EnvelopeFlags(v));
  b.U8(0);
  b.U8(ins.vibrato.type);
  b.U8(ins.vibrato.sweep);
  b.U8(ins.vibrato.depth);
  b.U8(ins.vibrato.rate);
  b.U16(ins.fadeout);
  // The fields so far take 241 bytes: 29 up to the sample count, 4 + 96 for the sample header size
  // and note table, 96 for two envelopes and 16 for the rest. That leaves 22.
  b.Zeros(headerSize - 241);  // reserved

  const std::uint32_t unit = s.sixteenBit ? 2 : 1;
  // The file counts bytes where Sample counts frames, so loop start 100 of a 16-bit sample is
  // written as 200.
  b.U32(std::uint32_t(s.data.size()) * unit);
  b.U32(s.loop == Loop::kNone ? 0 : s.loopStart * unit);
  b.U32(s.loop == Loop::kNone ? 0 : s.loopLength * unit);
  b.U8(s.volume);
  b.U8(std::uint8_t(s.finetune));
  b.U8(std::uint8_t(unsigned(s.loop) | (s.sixteenBit ? kSixteenBitSample : 0u)));
  b.U8(s.panning);
  b.U8(std::uint8_t(s.relativeNote));
  b.U8(0);  // plain delta-coded data
  b.Text(s.name, 22, '\0');
  b.Append(DeltaEncode(s));
}

}  // namespace

std::vector<std::uint8_t> Write(const Module& m) {
  if (m.orders.empty() || m.orders.size() > 256 || m.patterns.size() > 256 || m.instruments.size() > 128 ||
      m.channels < 2 || m.channels > 32 || m.speed < 1 || m.speed > 31 || m.bpm < 32 || m.bpm > 255) {
    throw std::invalid_argument("module outside the limits of the XM format");
  }
  for (std::uint8_t o : m.orders) {
    if (o >= m.patterns.size()) throw std::invalid_argument("order names a missing pattern");
  }

  Bytes b;
  b.Text("Extended Module: ", 17, ' ');
  b.Text(m.name, 20, ' ');
  b.U8(0x1A);
  // Players switch to their FastTracker 2 behaviour on this name.
  b.Text("FastTracker v2.00", 20, ' ');
  b.U16(0x0104);
  b.U32(276);  // header size from this field on: 20 bytes + 256 orders
  b.U16(unsigned(m.orders.size()));
  b.U16(unsigned(m.restart));
  b.U16(unsigned(m.channels));
  b.U16(unsigned(m.patterns.size()));
  b.U16(unsigned(m.instruments.size()));
  b.U16(1);  // linear frequency table
  b.U16(unsigned(m.speed));
  b.U16(unsigned(m.bpm));
  // The table has a fixed length; the order count written above tells how many entries are real.
  for (std::size_t i = 0; i < 256; ++i) b.U8(i < m.orders.size() ? m.orders[i] : 0);

  for (const Pattern& p : m.patterns) {
    if (p.channels != m.channels || p.rows < 1 || p.rows > 256) {
      throw std::invalid_argument("pattern does not fit the module");
    }
    const auto packed = PackPattern(p);
    if (packed.size() > 0xFFFF) throw std::invalid_argument("pattern too large");
    // The pattern header's own size, 4 + 1 + 2 + 2 bytes, without the packed data.
    b.U32(9);
    b.U8(0);
    b.U16(unsigned(p.rows));
    b.U16(unsigned(packed.size()));
    b.Append(packed);
  }
  for (const Instrument& ins : m.instruments) WriteInstrument(b, ins);
  // Out returns a reference, so the move hands the buffer over instead of copying it.
  return std::move(b.Out());
}

}  // namespace sv::data::xm
