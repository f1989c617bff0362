// --video: the frames scaled by us and piped to ffmpeg, then the sound put
// beside them. Kept apart from the rest so that a build without processes
// (the browser's) can leave it out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

#include "common/frame.h"
#include "yuv_frame.h"

namespace sv::capture {

// What ffmpeg makes for a file name's extension.
struct VideoFormat {
  const char* muxer;       // ffmpeg's -f
  const char* videoCodec;  // for the frames
  const char* audioCodec;  // for the sound
  bool takesPreset;        // x264's --preset
};
// .mp4, .mkv or .webm (any case); nothing for another name.
std::optional<VideoFormat> VideoFormatFor(const std::string& path);

// True when `program` names an executable file in a folder of PATH.
bool FoundInPath(const char* program);

// Checks that ffmpeg is there and has both encoders, before any work.
bool FfmpegCanMake(const VideoFormat& format, std::string& why);

// ffmpeg reading raw frames from a pipe, scaled nearest-neighbour to
// scale*320 by scale*240 as YUV (YuvScaler), writing the video without
// sound. The conversion, the scaling and the writes run on a thread of their
// own.
class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  bool Start(const std::string& path, const VideoFormat& format, int scale, const std::string& fps,
             const std::optional<std::string>& preset, std::string& why);
  // Queues the frame, scaled; false once ffmpeg stopped taking frames.
  bool Write(const Pixel* pixels);
  // Sends what is queued, closes the pipe and waits; true when ffmpeg
  // finished cleanly.
  bool Finish();
  // Ends ffmpeg without waiting for the frames still queued.
  void Abort();

 private:
  void Send();
  std::uint8_t* Slot(std::int64_t frame) const;
  bool SendFrame(std::uint8_t* frame);
  void Stop(bool abandon);

  int fd_ = -1;
  pid_t child_ = -1;
  std::optional<YuvScaler> scaler_;
  // Scaled frames on their way: a ring of them in memory of its own, as the
  // pipe may still hold references to the pages of the last ones sent.
  std::uint8_t* ring_ = nullptr;
  std::size_t ringBytes_ = 0, stride_ = 0, ringFrames_ = 0;
  bool splice_ = true;  // vmsplice works on this pipe

  // Frames handed from the drawing thread to the sender.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t queued_ = 0, sent_ = 0;
  bool closing_ = false, broken_ = false;
  std::thread sender_;
};

// Puts the silent video and the WAV together as `output`: the frames copied,
// the sound encoded.
bool MuxVideo(const std::string& video, const std::string& wav, const std::string& output, const VideoFormat& format);

}  // namespace sv::capture
