// Devices that are not there or go away: no audio driver at all, an output
// removed while the music plays, a window closed while the show waits on it.
// (Stop signals on a terminal: robust_terminal_test.cpp.)
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/sdl_display.h"
#include "platform/xmp_sound.h"
#include "support/fixture.h"
#include "support/xm_fixture.h"

namespace sv {
namespace {

using SteadyClock = std::chrono::steady_clock;

using test::ScopedEnv;

// The kit with the stored choice "auto" over the given SDL audio driver,
// playing a module whose rows last about 10 ms.
class PlayingKit : public ::testing::Test {
 protected:
  void Start(const char* driver) {
    test::WriteSoundChoice(config_.Path(), "device=auto\n");
    test::XmShape shape;
    shape.patternRows = {64};
    test::WriteFile(config_.File("tune.xm"), test::TinyXm(shape));
    audio_.emplace("SDL_AUDIODRIVER", driver);
    SoundConfig config;
    config.bufferLength = 65536;
    config.minFree = 61440;
    config.setupScreen = false;
    ASSERT_TRUE(kit_.Init(config));
    std::FILE* file = std::fopen(config_.File("tune.xm").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(kit_.LoadModule(file));
    std::fclose(file);
    ASSERT_TRUE(kit_.UploadSamples());
    ASSERT_TRUE(kit_.Play());
  }
  // Waits (generously: only so a stuck clock fails instead of hanging) for
  // the position to pass `than`.
  bool MovesPast(SongPosition than) {
    const auto giveUp = SteadyClock::now() + std::chrono::seconds(30);
    while (SteadyClock::now() < giveUp) {
      if (kit_.Position() > than) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  ~PlayingKit() override { kit_.Close(); }

  test::TempDir config_;
  ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().c_str()};
  std::optional<ScopedEnv> audio_;
  XmpSoundKit kit_;
};

TEST_F(PlayingKit, NoAudioDriverAtAllFallsBackToNoSoundInStepWithTheClock) {
  Start("no-such-driver");
  EXPECT_TRUE(kit_.Silent());
  EXPECT_TRUE(MovesPast(MakeSongPosition(2, 0)));
}

TEST_F(PlayingKit, AnOutputRemovedWhileItPlaysGoesOnSilentlyFromWhereItWas) {
  Start("dummy");
  ASSERT_FALSE(kit_.Silent());
  ASSERT_TRUE(MovesPast(MakeSongPosition(1, 0)));
  const auto asked = SteadyClock::now();
  const SongPosition before = kit_.Position();

  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = kit_.OutputDevice();
  removed.adevice.iscapture = 0;
  SDL_PushEvent(&removed);

  const SongPosition after = kit_.Position();
  EXPECT_TRUE(kit_.Silent()) << "switched to the silent clock";
  // The switch keeps the sample being heard: no more rows pass than the
  // time between the two looks holds (a row lasts about 9.8 ms).
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - asked).count();
  const auto rows = [](SongPosition p) { return static_cast<long>((p >> 8) * 64 + (p & 255)); };
  EXPECT_GE(rows(after), rows(before));
  EXPECT_LE(rows(after), rows(before) + 2 + ms / 9) << before << " became " << after << " in " << ms << " ms";
  EXPECT_TRUE(MovesPast(after)) << "the music position keeps advancing";
}

TEST_F(PlayingKit, OtherDevicesComingAndGoingChangeNothing) {
  Start("dummy");
  ASSERT_FALSE(kit_.Silent());
  SDL_Event removed{};
  removed.type = SDL_AUDIODEVICEREMOVED;
  removed.adevice.which = kit_.OutputDevice() + 7;
  SDL_PushEvent(&removed);
  removed.adevice.which = kit_.OutputDevice();
  removed.adevice.iscapture = 1;  // a microphone of the same number
  SDL_PushEvent(&removed);
  kit_.Position();
  EXPECT_FALSE(kit_.Silent());
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// SDL keeps global state: the window is opened in a child process.
using ClosedWindowDeathTest = ::testing::Test;

int ClosingTheWindowEndsEveryWait() {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
  ::setenv("SOLVENTIA_HZ", "0", 1);
  SdlDisplay display;
  if (!display.Open()) return 10;
  // During the show and the closing fade: the window's close button.
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = 1;
  SDL_PushEvent(&close);
  display.Present();
  if (!display.EscPressed()) return 11;
  display.Close();
  // In picture mode: the wait for ESC ends when the window is closed.
  if (!display.Open()) return 12;
  std::thread closer([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  display.WaitForEsc();
  closer.join();
  display.Close();
  return 0;
}

TEST_F(ClosedWindowDeathTest, ClosingTheWindowEndsTheShowAndThePictureModeWait) {
  EXPECT_EXIT(std::exit(ClosingTheWindowEndsEveryWait()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sv
