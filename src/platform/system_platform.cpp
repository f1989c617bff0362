#include "platform/system_platform.h"

#include <chrono>
#include <thread>
#include <unistd.h>

namespace sv {
namespace {

// Placeholders until the SDL2 and libxmp services exist.
class TerminalConsole final : public Console {
 public:
  void Write(std::string_view text) override {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
};

class NoDisplay final : public Display {
 public:
  bool Open() override { return false; }
  int Width() const override { return kScreenWidth; }
  int Height() const override { return kScreenHeight; }
  FrameBuffer Lock() override { return FrameBuffer(pixels_, kScreenPixels); }
  void Unlock() override {}
  void Present() override {}
  void Close() override {}

 private:
  Pixel pixels_[kScreenPixels] = {};
};

class NoKeyboard final : public Keyboard {
 public:
  bool EscPressed() override { return true; }
  void WaitForEsc() override {}
};

class NoSound final : public SoundKit {
 public:
  bool Init(const SoundConfig&) override { return false; }
  bool LoadModule(std::FILE*) override { return false; }
  bool UploadSamples() override { return false; }
  bool Play() override { return false; }
  SongPosition Position() override { return 0; }
  void Stop() override {}
  void FreeModule() override {}
  void Close() override {}
};

class SleepingClock final : public Clock {
 public:
  void SleepMs(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
};

}  // namespace

struct SystemPlatform::Impl {
  TerminalConsole console;
  NoDisplay display;
  NoKeyboard keyboard;
  NoSound sound;
  SleepingClock clock;
  Platform platform{console, display, keyboard, sound, clock};
};

SystemPlatform::SystemPlatform() : impl_(std::make_unique<Impl>()) {}
SystemPlatform::~SystemPlatform() = default;
Platform& SystemPlatform::Services() { return impl_->platform; }

}  // namespace sv
