// How captured frames and sound are laid out in their files: raw RGB565,
// PNG and WAV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

// The WebAssembly build has no libpng and cannot start ffmpeg.
#ifndef SOLVENTIA_CAPTURE_PNG
#define SOLVENTIA_CAPTURE_PNG 1
#endif
#ifndef SOLVENTIA_CAPTURE_VIDEO
#define SOLVENTIA_CAPTURE_VIDEO 1
#endif

namespace sv::capture {

// 64000 little-endian RGB565 values: the bytes of one --raw frame.
void RawFrameBytes(const Pixel* pixels, std::vector<std::uint8_t>& out);

// One frame as a PNG file's bytes, from RGB565 or from 8-bit RGB
// (kScreenPixels * 3 samples), at zlib's `level` (0-9) without row filters:
// at level 6 about twice as fast as libpng's default for these frames and
// smaller too.
bool EncodePngFrame(const Pixel* pixels, int level, std::vector<std::uint8_t>& out);
bool EncodePngRgbFrame(const std::uint8_t* rgb, int level, std::vector<std::uint8_t>& out);

// DIR/000001.png for frame 1, and so on.
std::string PngFrameName(const std::string& dir, std::int64_t number);

inline constexpr std::size_t kWavHeaderBytes = 44;
// The largest sound a WAV file can describe: its sizes are 32-bit.
inline constexpr std::uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 36;

// The header of 16-bit stereo PCM at `sampleRate` with `dataBytes` of sound.
void WavHeader(std::uint64_t dataBytes, int sampleRate, std::uint8_t out[kWavHeaderBytes]);

// Interleaved 16-bit samples as little-endian bytes, appended to `out`.
void PcmBytes(const std::int16_t* samples, std::size_t count, std::vector<std::uint8_t>& out);

}  // namespace sv::capture
