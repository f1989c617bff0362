// Where captured frames and sound go: raw RGB565, PNG files, a WAV file and
// an H.264/AAC video made by ffmpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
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

// 64000 little-endian RGB565 values per frame.
bool WriteRawFrame(std::FILE* out, const Pixel* pixels);

// DIR/000001.png for frame 1, and so on.
bool WritePngFrame(const std::string& dir, std::int64_t number, const Pixel* pixels);

// 16-bit stereo PCM at the given rate.
bool WriteWav(const std::string& path, const std::vector<std::int16_t>& interleaved, int sampleRate);

// True when `program` names an executable file in a folder of PATH.
bool FoundInPath(const char* program);

// Runs a program from an argument vector (no shell) and waits for it.
// Returns its exit status, or -1 when it could not be started.
int RunProgram(const std::vector<std::string>& args);

// ffmpeg reading raw frames from a pipe, scaled nearest-neighbour to
// scale*320 by scale*240, writing an H.264 video without sound.
class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  bool Start(const std::string& path, int scale, const std::string& fps, std::string* error);
  bool Write(const Pixel* pixels);
  // Closes the pipe and waits; true when ffmpeg finished cleanly.
  bool Finish();

 private:
  int scale_ = 1;
  int fd_ = -1;
  pid_t child_ = -1;
  std::vector<std::uint8_t> rgb_;     // one frame widened to 8 bits
  std::vector<std::uint8_t> scaled_;  // one output frame
};

// Puts the silent video and the WAV together as `output`: H.264 copied, AAC sound.
bool MuxVideo(const std::string& video, const std::string& wav, const std::string& output);

}  // namespace sv::capture
