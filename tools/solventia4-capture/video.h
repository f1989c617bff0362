// --video: the frames scaled by us and piped to ffmpeg, the sound through a
// second pipe beside them, in one pass. Kept apart from the rest so that a build without processes
// (the browser's) can leave it out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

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

// Checks that ffmpeg is there, runs, and has both encoders, before any work.
bool FfmpegCanMake(const VideoFormat& format, std::string& why);

// How the video is encoded.
struct VideoSettings {
  int scale = 4;
  std::string fps = "70";  // frames per second, as given
  std::optional<std::string> preset;
  std::optional<int> crf;
  std::optional<std::string> bitrate;
  bool forSharing = false;
  // Set by the memory plan when the encoder's own choices would not fit.
  std::optional<int> threads, lookahead;
};

// The address space ffmpeg may use and what it needs for `settings`: when
// the encoder's own choices of threads and look-ahead would not fit, fewer
// are set in `settings` (and `note` says so); when nothing fits, false with
// `why` naming the largest --scale that would. `capBytes` is the cap a
// process gets (RLIMIT_AS), `availableBytes` the memory the machine has
// free, `cores` the processors this process may use; 0 means no limit.
bool PlanEncoderMemory(const VideoFormat& format, VideoSettings& settings, std::uint64_t capBytes,
                       std::uint64_t availableBytes, int cores, std::string& note, std::string& why);
// This process's cap, and the machine's available memory (0 when unknown).
std::uint64_t AddressSpaceCap();
std::uint64_t AvailableMemory();

// The arguments ffmpeg is started with: raw YUV frames on standard input,
// the sound (16-bit stereo at 44.1 kHz) on `soundFd`, the file `path`.
std::vector<std::string> FfmpegArguments(const std::string& path, const VideoFormat& format,
                                         const VideoSettings& settings, int soundFd);

// ffmpeg reading raw frames from a pipe, scaled nearest-neighbour to
// scale*320 by scale*240 as YUV (YuvScaler), and the sound from another,
// writing the video with its sound. The conversion, the scaling and the
// writes run on threads of their own: one for the frames, one for the sound,
// so that neither waits for ffmpeg to want the other.
class VideoPipe {
 public:
  VideoPipe() = default;
  ~VideoPipe();
  VideoPipe(const VideoPipe&) = delete;
  VideoPipe& operator=(const VideoPipe&) = delete;

  bool Start(const std::string& path, const VideoFormat& format, const VideoSettings& settings, std::string& why);
  // Queues the frame (RGB565, or 8-bit RGB), scaled; false once ffmpeg
  // stopped taking frames.
  bool Write(const Pixel* pixels) { return Queue(pixels, nullptr); }
  bool WriteRgb(const std::uint8_t* rgb) { return Queue(nullptr, rgb); }
  // Queues sound bytes; false once ffmpeg stopped taking them.
  bool WriteSound(const std::vector<std::uint8_t>& bytes);
  // Sends what is queued, closes the pipe and waits; true when ffmpeg
  // finished cleanly.
  bool Finish();
  // Ends ffmpeg without waiting for the frames still queued.
  void Abort();

 private:
  bool Queue(const Pixel* pixels, const std::uint8_t* rgb);
  void Send();
  void SendSound();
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

  // The sound, handed over whole to its own thread, which writes it as
  // ffmpeg takes it.
  int soundFd_ = -1;
  std::vector<std::uint8_t> sound_;
  bool soundBroken_ = false;
  std::thread soundSender_;
};

}  // namespace sv::capture
