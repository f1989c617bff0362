// The capture tool's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/frame.h"
#include "driver/draw_steps.h"

namespace sv::capture {

inline constexpr int kFadeOutSlot = -2;  // "--slot fadeout"
// --for-sharing: 2160 lines at 4:3, 60 frames per second.
inline constexpr int kSharingScale = 9;
inline constexpr int kSharingFps = 60;

// Where a clip starts or ends: a song position or a time of the show.
struct ClipPoint {
  bool isPosition = false;
  SongPosition position = 0;  // ORDER * 256 + ROW
  double seconds = 0.0;
  std::string text;  // as given, for messages
};

struct Options {
  std::optional<int> slot;          // a Slot's number, or kFadeOutSlot
  std::optional<std::string> positions;
  std::optional<std::int64_t> frames;
  double fps = 70.0;
  std::string fpsText = "70";
  bool noBoot = false;
  std::optional<std::string> raw;
  std::optional<std::string> png;
  std::optional<std::string> video;
  int scale = 4;
  std::optional<std::string> preset;  // x264's, for .mp4 and .mkv
  std::optional<int> videoFps;        // --png and --video frames per second, from the drawn ones
  bool blend = false;                 // mix the drawn frames of each interval instead of picking one
  std::optional<int> crf;             // the encoder's constant quality
  std::optional<std::string> bitrate; // or its average bit rate, as ffmpeg takes it ("8M")
  bool forSharing = false;            // the large video sites' recommended upload
  int pngLevel = 6;                   // zlib's level for --png
  std::optional<std::string> wav;
  std::optional<ClipPoint> from;
  std::optional<ClipPoint> to;
  std::optional<std::string> data;  // the folder with pvorn.qpk and pump2.xm
  std::optional<int> threads;       // PNG encoders; 0 = on the drawing thread
  bool stats = false;  // a closing line with the speed, terminal or not
  bool chapters = false;  // list the chapters, capture nothing
  bool help = false;
  bool version = false;
};

// Fills `options`, or returns false with why, in one line.
bool ParseOptions(int argc, char** argv, Options& options, std::string& why);

extern const char* const kUsage;

}  // namespace sv::capture
