// The machine the show runs on when it is captured: no window, no sound
// card, no texts, no waits. Time is the count of frames presented, 1/fps
// each, and the song position is read off the music rendered offline at
// exactly that time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/console.h"
#include "offline_music.h"
#include "platform/platform.h"

namespace sv::capture {

// The sample heard at the moment frame `frame` (counted from 0) is shown.
std::int64_t SampleAtFrame(std::int64_t frame, double fps);

class NoWaitClock final : public Clock {
 public:
  void SleepMs(int) override {}
};

// Hands every presented frame on and counts them.
class CaptureDisplay final : public Display {
 public:
  using Sink = std::function<void(const Pixel* pixels)>;
  explicit CaptureDisplay(Sink sink) : sink_(std::move(sink)), pixels_(kScreenPixels, 0) {}
  bool Open() override { return true; }
  FrameBuffer Lock() override { return Frame(); }
  void Unlock() override {}
  void Present() override;
  void Close() override {}

  // Also used directly by the single-slot capture.
  FrameBuffer Frame() { return FrameBuffer(pixels_.data(), kScreenPixels); }
  std::int64_t Presented() const { return presented_; }

 private:
  Sink sink_;
  std::vector<Pixel> pixels_;
  std::int64_t presented_ = 0;
};

// The sound kit over the offline music: positions follow the capture clock.
class MusicSound final : public SoundKit {
 public:
  // Without `keepSound` the music gives positions only (no --wav or --video).
  MusicSound(OfflineMusic& music, const CaptureDisplay& display, double fps, bool keepSound = true)
      : music_(music), display_(display), fps_(fps), keepSound_(keepSound) {}
  bool Init(const SoundConfig&) override { return true; }
  bool LoadModule(std::FILE* file) override;
  bool UploadSamples() override { return true; }
  bool Play() override { return music_.Start(keepSound_); }
  SongPosition Position() override;
  void Stop() override {}
  void FreeModule() override {}
  void Close() override {}

  // The song came back around: the show would now only end with ESC.
  bool Looped() const { return looped_; }
  SongPosition Last() const { return last_; }

 private:
  OfflineMusic& music_;
  const CaptureDisplay& display_;
  double fps_;
  bool keepSound_;
  bool looped_ = false;
  SongPosition last_ = 0;
};

// Positions from a list: pass k (k frames presented before it) reads line
// k for every test. Past the last line the list is used up.
class ListedSound final : public SoundKit {
 public:
  ListedSound(std::vector<SongPosition> lines, const CaptureDisplay& display)
      : lines_(std::move(lines)), display_(display) {}
  bool Init(const SoundConfig&) override { return true; }
  bool LoadModule(std::FILE*) override { return true; }
  bool UploadSamples() override { return true; }
  bool Play() override { return true; }
  SongPosition Position() override;
  void Stop() override {}
  void FreeModule() override {}
  void Close() override {}

  bool UsedUp() const { return usedUp_; }
  SongPosition Last() const { return last_; }

 private:
  std::vector<SongPosition> lines_;
  const CaptureDisplay& display_;
  bool usedUp_ = false;
  SongPosition last_ = 0;
};

// ESC is "pressed" when the capture should stop.
class CaptureKeyboard final : public Keyboard {
 public:
  explicit CaptureKeyboard(std::function<bool()> stop) : stop_(std::move(stop)) {}
  bool EscPressed() override { return stop_(); }
  void WaitForEsc() override {}

 private:
  std::function<bool()> stop_;
};

}  // namespace sv::capture
