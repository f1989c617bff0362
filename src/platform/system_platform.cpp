#include "platform/system_platform.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/sdl_display.h"
#include "platform/terminal.h"
#include "platform/xmp_sound.h"

namespace sv {
namespace {

class SleepingClock final : public Clock {
 public:
  void SleepMs(int milliseconds) override {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

}  // namespace

struct SystemPlatform::Impl {
  TerminalConsole console;
  SdlDisplay display;
  XmpSoundKit sound;
  SleepingClock clock;
  Platform platform{console, display, display, sound, clock};

  ~Impl() {
    // Sound and window first, then whatever SDL still holds.
    sound.Close();
    display.Close();
    SDL_Quit();
  }
};

SystemPlatform::SystemPlatform() : impl_(std::make_unique<Impl>()) {}
SystemPlatform::~SystemPlatform() = default;
Platform& SystemPlatform::Services() { return impl_->platform; }

}  // namespace sv
