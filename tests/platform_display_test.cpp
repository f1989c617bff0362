#include <gtest/gtest.h>

#include <SDL.h>

#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/enlarge.h"
#include "platform/frame_pacing.h"
#include "platform/sdl_display.h"
#include "platform/steady_time.h"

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
  // Where the next frame would go, without taking the tick: the next tick,
  // or now when that is past.
  EXPECT_EQ(pacer.NextAt(56 * ms), 75 * ms);
  EXPECT_EQ(pacer.NextAt(90 * ms), 90 * ms);
  EXPECT_EQ(pacer.PresentAt(60 * ms), 75 * ms);
  FramePacer unpaced(0.0);
  EXPECT_FALSE(unpaced.Waits());
  EXPECT_EQ(unpaced.NextAt(7 * ms), 7 * ms);
  for (std::int64_t t : {0 * ms, 1 * ms, 1 * ms, 2 * ms}) EXPECT_EQ(unpaced.PresentAt(t), t);
}

TEST(FramePacer, OnTheBlankAFrameLessThanATickLateKeepsItsTick) {
  FramePacer pacer(100.0, true);
  constexpr std::int64_t ms = 1'000'000;
  for (const auto& [offered, due] : {std::pair{0 * ms, 0 * ms}, std::pair{3 * ms, 10 * ms}, std::pair{16 * ms, 20 * ms},
                                     std::pair{29 * ms, 30 * ms}, std::pair{55 * ms, 55 * ms},
                                     std::pair{60 * ms, 65 * ms}}) {
    EXPECT_EQ(pacer.PresentAt(offered), due) << "offered at " << offered;
  }
}

// The show's 70 Hz frames against a simulated display's refreshes: which
// frames each refresh shows (the newest due), for a table of rates.
TEST(FrameChoice, EachRefreshShowsTheNewestDueFrameAndLeftOutFramesAreEven) {
  const std::int64_t frameNs = FramePacer(70.0).PeriodNs();
  constexpr int kFrames = 7000;  // 100 s
  // 0: variable refresh.
  for (const double hz : {60.0, 59.94, 50.0, 75.0, 120.0, 140.0, 144.0, 0.0}) {
    SCOPED_TRACE(hz);
    const RefreshClock refresh{RefreshPeriodNs(hz), 3'100'000};  // some phase
    std::vector<bool> shown(kFrames);
    for (int k = 0; k < kFrames; ++k) shown[k] = FrameReachesScreen(refresh, k * frameNs, (k + 1) * frameNs);
    // The same choice from the display's side: each refresh shows the
    // newest frame due by then.
    std::vector<bool> picked(kFrames);
    if (refresh.periodNs > 0) {
      int previous = -1;
      for (std::int64_t at = refresh.NextAtOrAfter(0); at < kFrames * frameNs; at += refresh.periodNs) {
        const int newest = static_cast<int>(at / frameNs);
        picked[newest] = true;
        if (hz < 70) {
          EXPECT_NE(newest, previous) << "a frame shown twice in a row at " << at;
        }
        previous = newest;
      }
    } else {
      picked.assign(kFrames, true);
    }
    EXPECT_EQ(shown, picked);
    std::vector<int> leftOut;
    for (int k = 0; k < kFrames; ++k) {
      if (!shown[k]) leftOut.push_back(k);
    }
    // As many left out as the display has refreshes fewer than frames.
    const double slower = hz > 0 && hz < 70 ? kFrames * (1 - hz / 70) : 0;
    EXPECT_NEAR(static_cast<double>(leftOut.size()), slower, 2.0);
    // Evenly: the gaps between left-out frames differ by one at most.
    for (std::size_t i = 2; i < leftOut.size(); ++i) {
      const int gap = leftOut[i] - leftOut[i - 1];
      const int before = leftOut[i - 1] - leftOut[i - 2];
      EXPECT_LE(std::abs(gap - before), 1) << "frames " << leftOut[i - 2] << ", " << leftOut[i - 1] << ", " << leftOut[i];
    }
  }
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
    EXPECT_EQ((std::array{got.x, got.y, got.width, got.height, got.scaleAcross, got.scaleDown}),
              (std::array{c.expected.x, c.expected.y, c.expected.width, c.expected.height, c.expected.scaleAcross,
                          c.expected.scaleAcross}))
        << c.outW << "x" << c.outH;
  }
}

// integer: whole factors across and down with the pixel shape nearest 5:6
// (within 5 % the largest wins), centred; smooth: the 4:3 rectangle with no
// blocky step.
TEST(PictureLayout, IntegerAndSmoothRectangles) {
  struct Case {
    int outW, outH;
    ScaleMode mode;
    std::array<int, 6> expected;  // x, y, width, height, across, down
  };
  using M = ScaleMode;
  const Case cases[] = {
      {1920, 1200, M::kInteger, {160, 0, 1600, 1200, 5, 6}},
      {1920, 1440, M::kInteger, {0, 20, 1920, 1400, 6, 7}},
      {1920, 1080, M::kInteger, {320, 40, 1280, 1000, 4, 5}},
      {3840, 2160, M::kInteger, {640, 80, 2560, 2000, 8, 10}},
      // No factors near the shape fit: the nearest, square pixels.
      {960, 720, M::kInteger, {0, 60, 960, 600, 3, 3}},
      {640, 480, M::kInteger, {0, 40, 640, 400, 2, 2}},
      {320, 240, M::kInteger, {0, 20, 320, 200, 1, 1}},
      {960, 720, M::kSmooth, {0, 0, 960, 720, 1, 1}},
      {1920, 1080, M::kSmooth, {240, 0, 1440, 1080, 1, 1}},
      {1000, 1000, M::kSmooth, {0, 125, 1000, 750, 1, 1}},
  };
  for (const Case& c : cases) {
    const PictureLayout got = LayoutPicture(c.outW, c.outH, c.mode);
    EXPECT_EQ((std::array{got.x, got.y, got.width, got.height, got.scaleAcross, got.scaleDown}), c.expected)
        << c.outW << "x" << c.outH << (c.mode == M::kSmooth ? " smooth" : " integer");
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

// What Prepare starts is given back by Close, whether the window opened,
// was refused (nothing to show on) or never asked for.
int PreparedVideoIsGivenBack() {
  UseOffscreenVideo();
  for (const bool open : {false, true}) {
    SdlDisplay display;
    display.Prepare();
    display.Prepare();  // once is enough
    if (SDL_WasInit(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != (SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER)) return 10;
    if (open && !display.Open()) return 11;
    if (open) display.Present();
    display.Close();
    if (SDL_WasInit(SDL_INIT_EVERYTHING) != 0) return open ? 13 : 12;
  }
  ::unsetenv("SDL_VIDEODRIVER");
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  SdlDisplay unseen;
  unseen.Prepare();
  if (unseen.Open()) return 14;
  unseen.Close();
  return SDL_WasInit(SDL_INIT_EVERYTHING) != 0 ? 15 : 0;
}

TEST_F(SdlDisplayDeathTest, WhatPrepareStartsCloseGivesBack) {
  EXPECT_EXIT(std::exit(PreparedVideoIsGivenBack()), ::testing::ExitedWithCode(0), "");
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
int LetterboxesAs(const char* path, bool onRenderer = false) {
  UseOffscreenVideo();
  ::setenv("SOLVENTIA_PRESENT", path, 1);
  Settings settings = ReadEnvironment();
  settings.surfaceOnAnyRenderer = onRenderer;
  // Only a paced show has a blank to wait for.
  if (onRenderer) settings.frameRate = kDefaultFrameRate;
  SdlDisplay display(settings);
  if (!display.Open()) return 10;
  if (display.SurfaceOnRenderer() != onRenderer) return 17;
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

// With the look and whole factors, both ways of presenting show what the
// CPU's enlargement makes of the frame, within a level or two of a channel
// (the GPU path blends its scanlines in 255ths), and the frame stays as
// drawn. The surface path through a renderer's streaming texture shows
// exactly the CPU's picture.
int ShowsTheLookAs(const char* path, bool onRenderer = false) {
  UseOffscreenVideo();
  ::setenv("SOLVENTIA_PRESENT", path, 1);
  Settings settings = ReadEnvironment();
  settings.surfaceOnAnyRenderer = onRenderer;
  if (onRenderer) settings.frameRate = kDefaultFrameRate;
  settings.viewer.look = LookMode::kCrt;
  settings.viewer.scale = ScaleMode::kInteger;
  settings.viewer.windowWidth = 1000;
  settings.viewer.windowHeight = 700;
  SdlDisplay display(settings);
  if (!display.Open()) return 10;
  // SDL's software renderer has no blank: it is not waited for.
  if (display.SurfaceOnRenderer() != onRenderer || display.OnTheBlank()) return 18;
  const FrameBuffer frame = display.Lock();
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<Pixel>((i * 2654435761u) >> 13);
  const std::vector<Pixel> drawn(frame.begin(), frame.end());
  display.Present();
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  if (!display.ReadWindow(pixels, width, height)) return 11;
  if (width != 1000 || height != 700) return 12;
  if (!std::equal(frame.begin(), frame.end(), drawn.begin())) return 13;
  // 3x3: 960x600 at (20, 50).
  const PictureLayout shown = LayoutPicture(width, height, ScaleMode::kInteger);
  if (shown.x != 20 || shown.y != 50 || shown.width != 960 || shown.height != 600) return 14;
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(shown.width) * shown.height);
  EnlargeFrame(drawn.data(), PixelRows{expected.data(), shown.width, shown.width, shown.height},
               EnlargeStyleFor(shown, true));
  int worst = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const std::uint32_t got = pixels[static_cast<std::size_t>(y + shown.y) * width + x + shown.x];
      const std::uint32_t want = expected[static_cast<std::size_t>(y) * shown.width + x];
      for (int shift : {0, 8, 16}) {
        worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)));
      }
    }
  }
  if (worst > (onRenderer ? 0 : 2)) {
    std::fprintf(stderr, "%s: %d levels from the CPU's picture\n", path, worst);
    return 15;
  }
  if ((pixels[static_cast<std::size_t>(10) * width + 500] & 0xFFFFFFu) != 0) return 16;  // the border
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, BothPathsShowTheLookAndWholeFactorsAlike) {
  EXPECT_EXIT(std::exit(ShowsTheLookAs("cpu")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(ShowsTheLookAs("gpu")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(ShowsTheLookAs("cpu", true)), ::testing::ExitedWithCode(0), "");
}

// The blank where one can be waited for: SDL's software renderer keeps
// one of its own; the window's surface has none, and says so when asked.
int SyncsWhereItCan(const char* path, SyncMode sync, bool blank, bool onRenderer = false) {
  UseOffscreenVideo();
  ::setenv("SOLVENTIA_PRESENT", path, 1);
  ::setenv("SOLVENTIA_HZ", "70", 1);
  Settings settings = ReadEnvironment();
  settings.viewer.sync = sync;
  settings.surfaceOnAnyRenderer = onRenderer;
  SdlDisplay display(settings);
  if (!display.Open()) return 10;
  if (display.OnTheBlank() != blank) return 11;
  for (int i = 0; i < 10; ++i) {
    const std::int64_t before = NowNs();
    display.Present();
    const std::int64_t expected = display.ExpectedOnScreenNs();
    if (expected != 0 && expected < before) return 12;
    if (!blank && expected == 0) return 13;  // without the blank every frame goes out
  }
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, FramesGoOutOnTheBlankWhereThereIsOne) {
  EXPECT_EXIT(std::exit(SyncsWhereItCan("gpu", SyncMode::kOn, true)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(SyncsWhereItCan("gpu", SyncMode::kAuto, false)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(SyncsWhereItCan("gpu", SyncMode::kOff, false)), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(SyncsWhereItCan("cpu", SyncMode::kOn, false)), ::testing::ExitedWithCode(0),
              "sync = on: no vertical blank");
  // Through a renderer that draws on the CPU: still no blank, said as plainly.
  EXPECT_EXIT(std::exit(SyncsWhereItCan("cpu", SyncMode::kOn, false, true)), ::testing::ExitedWithCode(0),
              "sync = on: no vertical blank");
}

class KeyLog final : public ViewerKeyListener {
 public:
  void OnViewerKey(ViewerKey key) override { keys.push_back(key); }
  void OnViewerKeyRepeat(ViewerKey key) override { repeats.push_back(key); }
  std::vector<ViewerKey> keys;
  std::vector<ViewerKey> repeats;
};

// The seek keys, pressed and held, as the window's events bring them.
int SeekKeysAndTheirRepeats() {
  UseOffscreenVideo();
  SdlDisplay display;
  KeyLog log;
  display.SetKeyListener(&log);
  if (!display.Open()) return 10;
  const std::pair<SDL_Keycode, ViewerKey> keys[] = {
      {SDLK_PAGEDOWN, ViewerKey::kNextChapter}, {SDLK_PAGEUP, ViewerKey::kPreviousChapter},
      {SDLK_RIGHT, ViewerKey::kSeekForward},    {SDLK_LEFT, ViewerKey::kSeekBack},
      {SDLK_HOME, ViewerKey::kSeekStart},       {SDLK_PERIOD, ViewerKey::kFrameForward},
      {SDLK_COMMA, ViewerKey::kFrameBack},
  };
  int code = 20;
  for (const auto& [sym, key] : keys) {
    log.keys.clear();
    log.repeats.clear();
    for (const Uint8 repeat : {0, 1}) {
      SDL_Event event{};
      event.type = SDL_KEYDOWN;
      event.key.keysym.sym = sym;
      event.key.repeat = repeat;
      SDL_PushEvent(&event);
    }
    if (display.EscPressed() || log.keys != std::vector<ViewerKey>{key} || log.repeats != std::vector<ViewerKey>{key}) {
      return code;
    }
    ++code;
  }
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, TheSeekKeysArePressedAndRepeated) {
  EXPECT_EXIT(std::exit(SeekKeysAndTheirRepeats()), ::testing::ExitedWithCode(0), "");
}

// A virtual controller plugged in while the window is open: each button
// pressed is the viewer's key it stands for, B and Back end the show.
int ControllerButtonsAsKeys() {
  UseOffscreenVideo();
  // The offscreen window never has the focus, without which SDL keeps a
  // controller's buttons from the show.
  ::setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  SdlDisplay display;
  KeyLog log;
  display.SetKeyListener(&log);
  if (!display.Open()) return 10;
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  if (index < 0) return 11;
  SDL_Joystick* stick = SDL_JoystickOpen(index);
  if (stick == nullptr) return 12;
  display.EscPressed();  // takes the plug-in
  if (display.EscPressed()) return 13;
  struct Press {
    SDL_GameControllerButton button;
    std::optional<ViewerKey> key;  // nothing: ESC
  };
  const Press presses[] = {
      {SDL_CONTROLLER_BUTTON_A, ViewerKey::kPause},
      {SDL_CONTROLLER_BUTTON_START, ViewerKey::kPause},
      {SDL_CONTROLLER_BUTTON_Y, ViewerKey::kInspector},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, ViewerKey::kPreviousChapter},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, ViewerKey::kNextChapter},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, ViewerKey::kLouder},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, ViewerKey::kQuieter},
      {SDL_CONTROLLER_BUTTON_X, std::nullopt},  // does nothing
      {SDL_CONTROLLER_BUTTON_B, std::nullopt},
      {SDL_CONTROLLER_BUTTON_BACK, std::nullopt},
  };
  int code = 20;
  for (const Press& press : presses) {
    log.keys.clear();
    SDL_JoystickSetVirtualButton(stick, press.button, SDL_PRESSED);
    SDL_JoystickUpdate();
    const bool esc = display.EscPressed();
    SDL_JoystickSetVirtualButton(stick, press.button, SDL_RELEASED);
    SDL_JoystickUpdate();
    display.EscPressed();
    const bool ends = press.button == SDL_CONTROLLER_BUTTON_B || press.button == SDL_CONTROLLER_BUTTON_BACK;
    const std::vector<ViewerKey> expected = press.key ? std::vector<ViewerKey>{*press.key} : std::vector<ViewerKey>{};
    if (esc != ends || log.keys != expected) {
      std::fprintf(stderr, "button %d: esc %d, %zu keys\n", static_cast<int>(press.button), esc, log.keys.size());
      return code;
    }
    ++code;
  }
  SDL_JoystickClose(stick);
  SDL_JoystickDetachVirtual(index);
  display.EscPressed();  // the controller goes
  display.Close();
  return 0;
}

TEST_F(SdlDisplayDeathTest, AControllerPressesTheViewersKeys) {
  EXPECT_EXIT(std::exit(ControllerButtonsAsKeys()), ::testing::ExitedWithCode(0), "");
}

TEST(WindowSize, ALargerWindowIsFittedToTheScreenInItsShape) {
  struct Case {
    WindowSize wanted, screen, expected;
  };
  for (const Case& c : {Case{{640, 480}, {1280, 1024}, {640, 480}}, Case{{3000, 2000}, {1280, 1024}, {1280, 853}},
                        Case{{1000, 3000}, {1280, 1024}, {341, 1024}}, Case{{1280, 1024}, {1280, 1024}, {1280, 1024}},
                        Case{{4000, 3000}, {0, 0}, {4000, 3000}}}) {
    const WindowSize got = FitWindowToScreen(c.wanted, c.screen);
    EXPECT_EQ(got, c.expected) << c.wanted.width << "x" << c.wanted.height << " on " << c.screen.width << "x"
                               << c.screen.height << ": " << got.width << "x" << got.height;
  }
}

TEST_F(SdlDisplayDeathTest, BothPathsLetterboxTheSameRectangle) {
  EXPECT_EXIT(std::exit(LetterboxesAs("cpu")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(LetterboxesAs("gpu")), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(std::exit(LetterboxesAs("cpu", true)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sv
