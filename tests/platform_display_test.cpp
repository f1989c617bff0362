#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_pacing.h"
#include "platform/sdl_display.h"

namespace sv {
namespace {

TEST(FrameRate, ComesFromTheEnvironmentTextOrDefaultsTo70) {
  struct Case {
    const char* text;
    double hz;
  };
  for (const Case& c : {Case{nullptr, 70}, Case{"", 70}, Case{"60", 60}, Case{"0", 0}, Case{"50.5", 50.5},
                        Case{"-5", 70}, Case{"fast", 70}, Case{"60hz", 70}, Case{"nan", 70}, Case{"inf", 70}}) {
    EXPECT_EQ(ParseFrameRate(c.text), c.hz) << (c.text ? c.text : "(unset)");
  }
}

TEST(FramePacer, ShowsOnTicksAndDoesNotCatchUpLateFrames) {
  FramePacer pacer(100.0);  // 10 ms ticks
  constexpr std::int64_t ms = 1'000'000;
  struct Step {
    std::int64_t offeredAt;
    std::int64_t shownAt;
  };
  // Early frames wait for the tick; a late one goes at once and the clock
  // continues from it.
  for (const Step& s : {Step{0, 0}, Step{3 * ms, 10 * ms}, Step{12 * ms, 20 * ms}, Step{45 * ms, 45 * ms},
                        Step{46 * ms, 55 * ms}, Step{55 * ms, 65 * ms}}) {
    EXPECT_EQ(pacer.PresentAt(s.offeredAt), s.shownAt) << "offered at " << s.offeredAt;
  }
  FramePacer unpaced(0.0);
  EXPECT_FALSE(unpaced.Waits());
  for (std::int64_t t : {0 * ms, 1 * ms, 1 * ms, 2 * ms}) EXPECT_EQ(unpaced.PresentAt(t), t);
}

TEST(PictureLayout, LargestCentred4To3WithAWholeSharpFactor) {
  struct Case {
    int outW, outH;
    PictureLayout expected;
  };
  for (const Case& c : {Case{960, 720, {0, 0, 960, 720, 3}}, Case{1920, 1080, {240, 0, 1440, 1080, 4}},
                        Case{1000, 1000, {0, 125, 1000, 750, 3}}, Case{2560, 1600, {213, 0, 2133, 1600, 6}},
                        Case{200, 150, {0, 0, 200, 150, 1}}, Case{0, 0, {0, 0, 0, 0, 1}}}) {
    const PictureLayout got = LayoutPicture(c.outW, c.outH);
    EXPECT_EQ((std::array{got.x, got.y, got.width, got.height, got.scale}),
              (std::array{c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.expected.scale}))
        << c.outW << "x" << c.outH;
  }
}

TEST(VideoDriver, InvisibleDriversOnlyWhenAskedFor) {
  EXPECT_TRUE(VideoDriverAcceptable("x11", ""));
  EXPECT_TRUE(VideoDriverAcceptable("wayland", ""));
  EXPECT_FALSE(VideoDriverAcceptable("offscreen", ""));
  EXPECT_FALSE(VideoDriverAcceptable("dummy", ""));
  EXPECT_TRUE(VideoDriverAcceptable("offscreen", "offscreen"));
  EXPECT_FALSE(VideoDriverAcceptable(nullptr, "x11"));
}

// Under an X server whose OpenGL is Mesa's software one (xvfb-run), the
// probe says so, and this process never maps OpenGL itself.
TEST(GlProbe, FindsSoftwareOpenGlFromAChildProcess) {
  GlProbe idle;
  EXPECT_FALSE(idle.Take().has_value());
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X server (run under xvfb-run)";
  GlProbe probe;
  probe.Start();
  EXPECT_EQ(probe.Take(), std::optional<bool>(true));
  EXPECT_FALSE(probe.Take().has_value());  // one answer
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    EXPECT_EQ(line.find("libGL"), std::string::npos) << line;
    EXPECT_EQ(line.find("gallium"), std::string::npos) << line;
  }
}

// SDL keeps global state: every test that opens the window does it in a
// child process of its own.
using SdlDisplayDeathTest = ::testing::Test;

void UseOffscreenVideo() {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SOLVENTIA_HZ", "0", 1);
  // Otherwise the offscreen driver loads the system's EGL and unloads it at
  // the end, and the leak checker blames us for what that library held.
  ::setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
}

void PushKey(Uint32 type, SDL_Scancode code) {
  SDL_Event event{};
  event.type = type;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = SDL_GetKeyFromScancode(code);
  SDL_PushEvent(&event);
}

int OpenDrawAndPresent() {
  UseOffscreenVideo();
  SdlDisplay display;
  if (!display.Open()) return 10;
  FrameBuffer frame = display.Lock();
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<Pixel>(i * 7);
  if (frame[63999] != static_cast<Pixel>(63999 * 7)) return 12;
  for (int i = 0; i < 5; ++i) display.Present();
  if (display.Lock().data() != frame.data()) return 13;  // one surface for the whole show
  if (display.EscPressed()) return 14;
  display.Unlock();
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, OpensOffscreenWhenAskedAndPresents) {
  EXPECT_EXIT(std::exit(OpenDrawAndPresent()), ::testing::ExitedWithCode(0), "");
}

int RefusesToRunUnseen() {
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  SdlDisplay display;
  return display.Open() ? 1 : 0;
}

TEST_F(SdlDisplayDeathTest, NoDisplayMeansOpenFails) {
  EXPECT_EXIT(std::exit(RefusesToRunUnseen()), ::testing::ExitedWithCode(0), "");
}

int EscLatchesUntilTested() {
  UseOffscreenVideo();
  SdlDisplay display;
  if (!display.Open()) return 10;
  // Pressed and released before the loop looks: still counts, once.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  PushKey(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
  if (!display.EscPressed()) return 11;
  if (display.EscPressed()) return 12;
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  if (display.EscPressed()) return 13;
  // A key pressed before a present is not lost by the present's own look at the events.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  display.Present();
  if (!display.EscPressed()) return 14;
  // Closing the window counts as ESC.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  if (!display.EscPressed()) return 15;
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, EscIsLatchedAndWindowCloseCounts) {
  EXPECT_EXIT(std::exit(EscLatchesUntilTested()), ::testing::ExitedWithCode(0), "");
}

int SignalsEndTheShowLikeEsc() {
  UseOffscreenVideo();
  SdlDisplay display;
  if (!display.Open()) return 10;
  std::raise(SIGTERM);  // caught: the process lives on
  if (!display.EscPressed()) return 11;
  display.Close();
  struct sigaction now{};
  ::sigaction(SIGTERM, nullptr, &now);
  if (now.sa_handler != SIG_DFL) return 12;

  // A new show starts with no stop pending; the wait ends with a key.
  if (!display.Open()) return 13;
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
  });
  display.WaitForEsc();
  presser.join();
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, SignalsCountAsEscAndWaitReturnsOnAKey) {
  EXPECT_EXIT(std::exit(SignalsEndTheShowLikeEsc()), ::testing::ExitedWithCode(0), "");
}

TEST(PresentPath, ChosenByTheEnvironmentOrLeftToTheDisplay) {
  EXPECT_EQ(RequestedPresentPath("gpu"), PresentPath::kTexture);
  EXPECT_EQ(RequestedPresentPath("CPU"), PresentPath::kSurface);
  for (const char* other : {"", "auto", "gpu ", "opengl"}) {
    EXPECT_FALSE(RequestedPresentPath(other).has_value()) << other;
  }
  for (const char* soft : {"llvmpipe (LLVM 15.0.6, 256 bits)", "softpipe", "Software Rasterizer", "Mesa X11 swrast"}) {
    EXPECT_TRUE(SoftwareGlRenderer(soft)) << soft;
  }
  for (const char* gpu : {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", "NVIDIA GeForce GTX 1060/PCIe/SSE2",
                          "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", static_cast<const char*>(nullptr)}) {
    EXPECT_FALSE(SoftwareGlRenderer(gpu)) << (gpu ? gpu : "(null)");
  }
}

// Shown at first, hidden after two seconds at rest, back with a motion,
// hidden in fullscreen however it moves.
int PointerRestsOutOfSight() {
  UseOffscreenVideo();
  SdlDisplay display;
  if (!display.Open()) return 10;
  if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) return 11;
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  display.Present();
  if (SDL_ShowCursor(SDL_QUERY) != SDL_DISABLE) return 12;
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  SDL_PushEvent(&motion);
  display.Present();
  if (SDL_ShowCursor(SDL_QUERY) != SDL_ENABLE) return 13;
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F11);
  SDL_PushEvent(&motion);
  display.Present();
  if (SDL_ShowCursor(SDL_QUERY) != SDL_DISABLE) return 14;
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, PointerHidesWhenItRestsAndInFullscreen) {
  EXPECT_EXIT(std::exit(PointerRestsOutOfSight()), ::testing::ExitedWithCode(0), "");
}

SDL_Window* TheWindow() {
  for (Uint32 id = 1; id < 64; ++id) {
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  }
  return nullptr;
}

// A square of solid red at the window's corner, on the bar, and one of
// half-transparent black over the picture's middle.
class Marks final : public PresentOverlay {
 public:
  WindowArea Area(const PictureLayout& shown, int, int) override {
    return {0, 0, shown.x + shown.width / 2 + 10, shown.y + shown.height / 2 + 10};
  }
  void Draw(const PixelRows& canvas, const WindowArea& area, const PictureLayout&) override {
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        canvas.pixels[y * canvas.pitch + x] = 0xFFFF0000u;
        canvas.pixels[(area.height - 10 + y) * canvas.pitch + area.width - 10 + x] = 0x80000000u;
      }
    }
  }
};

// Both ways of presenting put a white frame in the same 4:3 rectangle of a
// window that is too wide, with black bars, and lay an overlay the same way.
int LetterboxesAs(const char* path) {
  UseOffscreenVideo();
  ::setenv("SOLVENTIA_PRESENT", path, 1);
  SdlDisplay display;
  if (!display.Open()) return 10;
  const PresentPath expected = std::string(path) == "cpu" ? PresentPath::kSurface : PresentPath::kTexture;
  if (display.Path() != expected) return 11;
  SDL_Window* window = TheWindow();
  if (window == nullptr) return 12;
  SDL_SetWindowSize(window, 1000, 600);
  const FrameBuffer frame = display.Lock();
  std::fill(frame.begin(), frame.end(), static_cast<Pixel>(0xFFFF));
  display.Present();
  Marks marks;
  display.SetOverlay(&marks);
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  if (!display.ReadWindow(pixels, width, height)) return 13;
  if (width != 1000 || height != 600) return 14;
  // The picture is 800x600 at x = 100.
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 10; x < width; ++x) {
      if ((pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFFu) != 0xFFFFFFu) continue;
      left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  if (left != 100 || right != 899 || top != 0 || bottom != 599) {
    std::fprintf(stderr, "%s: white from (%d, %d) to (%d, %d)\n", path, left, top, right, bottom);
    return 15;
  }
  if ((pixels[0] & 0xFFFFFFu) != 0xFF0000u || (pixels[50] & 0xFFFFFFu) != 0) return 16;
  const std::uint32_t shaded = pixels[static_cast<std::size_t>(305) * width + 505] & 0xFFFFFFu;
  if (shaded < 0x7C7C7Cu || shaded > 0x838383u || (shaded & 0xFF) != (shaded >> 16)) {
    std::fprintf(stderr, "%s: the half-covered pixel is %06x\n", path, shaded);
    return 17;
  }
  display.SetOverlay(nullptr);
  display.Present();
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, BothPathsLetterboxTheSameRectangle) {
  EXPECT_EXIT(std::exit(LetterboxesAs("cpu")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(LetterboxesAs("gpu")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sv
