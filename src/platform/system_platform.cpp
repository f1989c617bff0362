#include "platform/system_platform.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/sdl_display.h"
#include "platform/stop_signal.h"
#include "platform/terminal.h"
#include "platform/viewer_controls.h"
#include "platform/xmp_sound.h"

namespace sv {
namespace {

// Once a stop was asked for, the boot text's waits are skipped so that the
// run gets to its end quickly.
class SleepingClock final : public Clock {
 public:
  void SleepMs(int milliseconds) override {
    if (milliseconds > 0 && !StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

// The window's keys, and a stop signal that came before the window opened.
class StoppableKeyboard final : public Keyboard {
 public:
  explicit StoppableKeyboard(Keyboard& window) : window_(window) {}
  bool EscPressed() override { return window_.EscPressed() || StopRequested(); }
  void WaitForEsc() override {
    if (!StopRequested()) window_.WaitForEsc();
  }

 private:
  Keyboard& window_;
};

// Signals are caught before anything else is brought up.
struct CatchingStops {
  CatchingStops() { CatchStopSignals(); }
  ~CatchingStops() { RestoreStopSignals(); }
};

}  // namespace

struct SystemPlatform::Impl {
  CatchingStops stops;
  TerminalConsole console;
  SdlDisplay display;
  StoppableKeyboard keyboard{display};
  XmpSoundKit sound;
  SleepingClock clock;
  // The show is lent the window through the viewer's controls.
  ViewerControls viewer;
  Platform platform{console, viewer, keyboard, sound, clock, &viewer};

  explicit Impl(const Settings& settings)
      : display(settings), sound(settings), viewer(display, display, sound, stderr, settings) {
    // Before the sound kit's threads, while the set-up runs.
    display.ProbeEarly();
    display.SetOverlay(&viewer);
    display.SetKeyListener(&viewer);
    // The song position is taken for the moment the frame is shown.
    sound.SetPresentationClock([this] { return display.FrameShownNs(); });
    display.SetDrawnPosition([this] { return static_cast<unsigned>(sound.LastPosition()); });
  }
  ~Impl() {
    // Sound and window first, then whatever SDL still holds.
    sound.Close();
    display.Close();
    // An output left to a frozen sound server would hold SDL_Quit for ever.
    if (!XmpSoundKit::OutputAbandoned()) SDL_Quit();
  }
};

SystemPlatform::SystemPlatform(const Settings& settings) : impl_(std::make_unique<Impl>(settings)) {}
SystemPlatform::~SystemPlatform() = default;
Platform& SystemPlatform::Services() { return impl_->platform; }
DrawWatch& SystemPlatform::Draws() { return impl_->viewer; }
void SystemPlatform::SetChapters(std::vector<InspectorChapter> chapters) { impl_->viewer.SetChapters(std::move(chapters)); }

}  // namespace sv
