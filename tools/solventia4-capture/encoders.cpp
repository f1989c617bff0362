/*
 * Turns frames and sound samples into file bytes in memory, leaving the writing to the caller.
 * Numbers go out low byte first whatever the host's byte order. RGB565 frames are widened to 8-bit
 * RGB first, so both PNG entry points end in the same encoder call.
 */
#include "encoders.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>

#if SOLVENTIA_CAPTURE_PNG
#include "assets/png_writer.h"
#endif

namespace sv::capture {
namespace {

void PutLe16(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(v & 0xFF);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void RawFrameBytes(const Pixel* pixels, std::vector<std::uint8_t>& out) {
  out.resize(static_cast<std::size_t>(kScreenPixels) * 2);
  // A little-endian host already holds the pixels in file order, so one block copy does.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), pixels, out.size());
  } else {
    for (int i = 0; i < kScreenPixels; ++i) PutLe16(out.data() + 2 * i, pixels[i]);
  }
}

bool EncodePngRgbFrame(const std::uint8_t* rgb, int level, std::vector<std::uint8_t>& out) {
  out.clear();
#if !SOLVENTIA_CAPTURE_PNG
  (void)rgb;
  (void)level;
  // A build without PNG reports failure and leaves `out` empty.
  return false;
#else
  return EncodePng(rgb, kScreenWidth, kScreenHeight, PngSettings{level, false}, out);
#endif
}

bool EncodePngFrame(const Pixel* pixels, int level, std::vector<std::uint8_t>& out) {
  const std::vector<std::uint8_t> rgb = Rgb565ToRgb(pixels, kScreenPixels);
  return EncodePngRgbFrame(rgb.data(), level, out);
}

std::string PngFrameName(const std::string& dir, std::int64_t number) {
  char name[32];
  // Six digits are a minimum: 1000000 gets seven, and names then no longer sort by number.
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
  return (std::filesystem::path(dir) / name).string();
}

void WavHeader(std::uint64_t dataBytes, int sampleRate, std::uint8_t out[kWavHeaderBytes]) {
  // `dataBytes` must not exceed kWavMaxDataBytes, or this cast or the sum below wraps.
  const auto data = static_cast<std::uint32_t>(dataBytes);
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36.
  PutLe32(out + 4, 36 + data);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  PutLe32(out + 16, 16);
  PutLe16(out + 20, 1);  // PCM
  PutLe16(out + 22, 2);  // stereo
  PutLe32(out + 24, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second: 2 channels of 2 bytes each, so 44100 Hz gives 176400.
  PutLe32(out + 28, static_cast<std::uint32_t>(sampleRate) * 4);
  PutLe16(out + 32, 4);
  PutLe16(out + 34, 16);
  std::memcpy(out + 36, "data", 4);
  PutLe32(out + 40, data);
}

void PcmBytes(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + count * 2);
  // The cast keeps the bit pattern: -2 becomes 0xFFFE, stored as FE FF.
  for (std::size_t i = 0; i < count; ++i) PutLe16(out.data() + at + 2 * i, static_cast<std::uint16_t>(samples[i]));
}

}  // namespace sv::capture
