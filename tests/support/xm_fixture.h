// A tiny XM module for runs that need real music: one channel, one
// instrument with a short square wave, patterns with a note on every row.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sv::test {

struct XmShape {
  int orders = 18;                // order list length, every entry pattern 0 ...
  std::vector<int> orderList;     // ... unless the list is given
  std::vector<int> patternRows = {2};  // rows of each pattern
  int speed = 1;                  // ticks per row
  int bpm = 255;
  int restart = 0;
};

inline std::vector<std::uint8_t> TinyXm(const XmShape& shape = {}) {
  std::vector<std::uint8_t> out;
  auto put = [&](const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) out.push_back(p[i]);
  };
  auto text = [&](const std::string& s, std::size_t size) {
    std::string padded = s;
    padded.resize(size, ' ');
    put(padded.data(), size);
  };
  auto u8 = [&](unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); };
  auto u16 = [&](unsigned v) { u8(v & 0xFF), u8((v >> 8) & 0xFF); };
  auto u32 = [&](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
  auto zeros = [&](std::size_t n) { out.insert(out.end(), n, 0); };

  put("Extended Module: ", 17);
  text("test tune", 20);
  u8(0x1A);
  text("fixture", 20);
  u16(0x0104);
  u32(276);
  std::vector<int> orderList = shape.orderList;
  if (orderList.empty()) orderList.assign(static_cast<std::size_t>(shape.orders), 0);
  u16(static_cast<unsigned>(orderList.size()));
  u16(static_cast<unsigned>(shape.restart));
  u16(1);  // channels
  u16(static_cast<unsigned>(shape.patternRows.size()));
  u16(1);  // instruments
  u16(1);  // linear frequencies
  u16(static_cast<unsigned>(shape.speed));
  u16(static_cast<unsigned>(shape.bpm));
  for (int order : orderList) u8(static_cast<unsigned>(order));
  zeros(256 - orderList.size());

  // The patterns, unpacked: a note on every row.
  for (int rows : shape.patternRows) {
    u32(9);
    u8(0);
    u16(static_cast<unsigned>(rows));
    u16(static_cast<unsigned>(rows * 5));
    for (int r = 0; r < rows; ++r) {
      u8(49 + static_cast<unsigned>(r % 12)), u8(1), u8(0), u8(0), u8(0);
    }
  }

  // The instrument: header of 263 bytes, then one sample header.
  const std::size_t start = out.size();
  u32(263);
  text("square", 22);
  u8(0);
  u16(1);
  u32(40);
  out.resize(start + 263, 0);
  constexpr int kLength = 64;
  u32(kLength);
  u32(0);        // loop start
  u32(kLength);  // loop length
  u8(48);        // volume
  u8(0);         // finetune
  u8(1);         // forward loop, 8-bit
  u8(128);       // panning
  u8(0);         // relative note
  u8(0);
  text("wave", 22);
  // Delta-coded 8-bit samples of a square wave.
  int previous = 0;
  for (int i = 0; i < kLength; ++i) {
    const int value = i < kLength / 2 ? 60 : -60;
    u8(static_cast<unsigned>((value - previous) & 0xFF));
    previous = value;
  }
  return out;
}

}  // namespace sv::test
