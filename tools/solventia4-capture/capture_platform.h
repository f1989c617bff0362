// The machine the show runs on when it is captured: no window, no sound
// card, no texts, no waits. Time is the count of frames presented, 1/fps
// each, and the song position is read off the music rendered offline at
// exactly that time.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "common/console.h"
#include "platform/null_platform.h"
#include "platform/offline_music.h"

namespace sv::capture {

// Hands every presented frame on and counts them. Its Frame() is also
// drawn into directly by the single-slot capture.
class CaptureDisplay final : public NullDisplay {
 public:
  using Sink = std::function<void(const Pixel* pixels)>;
  explicit CaptureDisplay(Sink sink) : sink_(std::move(sink)) {}
  void Present() override;
  // The clock stands at `frame`: the frames before it were drawn without
  // being presented.
  void StartAt(std::int64_t frame) { presented_ = frame; }

  std::int64_t Presented() const { return presented_; }

 private:
  Sink sink_;
  std::int64_t presented_ = 0;
};

// The sound kit over the offline music: positions follow the capture clock.
class MusicSound final : public NullSoundKit {
 public:
  // How many frames have been presented: the clock. The capture tool's
  // display counts them, and so does the page's on its capture clock.
  using FrameCount = std::function<std::int64_t()>;
  // Without `keepSound` the music gives positions only (no --wav or --video).
  MusicSound(OfflineMusic& music, FrameCount presented, double fps, bool keepSound = true)
      : music_(music), presented_(std::move(presented)), fps_(fps), keepSound_(keepSound) {}
  MusicSound(OfflineMusic& music, const CaptureDisplay& display, double fps, bool keepSound = true)
      : MusicSound(music, [&display] { return display.Presented(); }, fps, keepSound) {}
  bool LoadModule(std::FILE* file) override;
  bool Play() override { return music_.Start(keepSound_); }
  SongPosition Position() override;

  // The song came back around: the show would now only end with ESC.
  bool Looped() const { return looped_; }
  SongPosition Last() const { return last_; }

 private:
  OfflineMusic& music_;
  FrameCount presented_;
  double fps_;
  bool keepSound_;
  bool looped_ = false;
  SongPosition last_ = 0;
};

// Positions from a list: pass k (k frames presented before it) reads line
// k for every test. Past the last line the list is used up.
class ListedSound final : public NullSoundKit {
 public:
  ListedSound(std::vector<SongPosition> lines, const CaptureDisplay& display)
      : lines_(std::move(lines)), display_(display) {}
  SongPosition Position() override;

  bool UsedUp() const { return usedUp_; }
  SongPosition Last() const { return last_; }

 private:
  std::vector<SongPosition> lines_;
  const CaptureDisplay& display_;
  bool usedUp_ = false;
  SongPosition last_ = 0;
};

// ESC is "pressed" when the capture should stop.
class CaptureKeyboard final : public NullKeyboard {
 public:
  explicit CaptureKeyboard(std::function<bool()> stop) : stop_(std::move(stop)) {}
  bool EscPressed() override { return stop_(); }

 private:
  std::function<bool()> stop_;
};

}  // namespace sv::capture
