// A machine that does nothing: a display that opens and keeps one frame's
// pixels but shows nothing, a keyboard never pressed, a sound kit that
// agrees to everything and stays at order 0 row 0, a clock that never
// waits, and a console that swallows every text. The capture platform, the
// fuzz targets and the test doubles derive from these and override only
// what they do differently.
#pragma once

#include <cstdio>
#include <vector>

#include "common/console.h"
#include "platform/platform.h"

namespace sv {

class NullDisplay : public Display {
 public:
  bool Open() override { return true; }
  FrameBuffer Lock() override { return Frame(); }
  void Unlock() override {}
  void Present() override {}
  void Close() override {}

  // The one surface, the same for the whole run.
  FrameBuffer Frame() { return FrameBuffer(pixels_.data(), kScreenPixels); }

 private:
  std::vector<Pixel> pixels_ = std::vector<Pixel>(kScreenPixels, 0);
};

class NullKeyboard : public Keyboard {
 public:
  bool EscPressed() override { return false; }
  void WaitForEsc() override {}
};

class NullSoundKit : public SoundKit {
 public:
  bool Init(const SoundConfig&) override { return true; }
  bool LoadModule(std::FILE*) override { return true; }
  bool UploadSamples() override { return true; }
  bool Play() override { return true; }
  SongPosition Position() override { return 0; }
  void Stop() override {}
  void FreeModule() override {}
  void Close() override {}
};

class NullClock : public Clock {
 public:
  void SleepMs(int) override {}
};

}  // namespace sv
