#include "platform/sdl_display.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <strings.h>
#include <thread>
#include <vector>

#include "platform/frame_pacing.h"
#include "platform/library_messages.h"

namespace sv {
namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
constexpr int kWaitSliceMs = 100;

volatile std::sig_atomic_t g_stopSignal = 0;

void NoteStopSignal(int) { g_stopSignal = 1; }

constexpr int kStopSignals[] = {SIGINT, SIGTERM};

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool VideoDriverAcceptable(const char* driver, const char* requested) {
  if (driver == nullptr) return false;
  if (requested != nullptr && requested[0] != '\0') return true;
  return ::strcasecmp(driver, "offscreen") != 0 && ::strcasecmp(driver, "dummy") != 0;
}

struct SdlDisplay::Impl {
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
  bool open = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;   // the 320x200 picture, scaled nearest
  SDL_Texture* sharp = nullptr;   // the picture at an integer factor, scaled smooth
  int sharpScale = 0;
  FramePacer pacer{kDefaultFrameRate};
  bool escLatched = false;
  bool closeRequested = false;
  struct sigaction previous[2]{};

  void Destroy();
  void HandleEvent(const SDL_Event& event);
  void PollEvents();
  void Render();
  bool TakeEsc();
  void ToggleFullscreen();
};

void SdlDisplay::Impl::Destroy() {
  if (sharp != nullptr) SDL_DestroyTexture(sharp);
  if (frame != nullptr) SDL_DestroyTexture(frame);
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  sharp = nullptr;
  frame = nullptr;
  renderer = nullptr;
  window = nullptr;
  sharpScale = 0;
}

void SdlDisplay::Impl::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlDisplay::Impl::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closeRequested = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (key.scancode == SDL_SCANCODE_ESCAPE) escLatched = true;
      if (event.key.repeat != 0) break;
      const bool altEnter =
          (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
      if (key.sym == SDLK_F11 || altEnter) ToggleFullscreen();
      break;
    }
    default:
      break;
  }
}

void SdlDisplay::Impl::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

bool SdlDisplay::Impl::TakeEsc() {
  if (open) PollEvents();
  const bool stop = escLatched || closeRequested || g_stopSignal != 0;
  escLatched = false;
  return stop;
}

void SdlDisplay::Impl::Render() {
  SDL_UpdateTexture(frame, nullptr, pixels.data(), kScreenWidth * static_cast<int>(sizeof(Pixel)));
  int outW = 0;
  int outH = 0;
  if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) SDL_GetWindowSize(window, &outW, &outH);
  const PictureLayout layout = LayoutPicture(outW, outH);
  const SDL_Rect place{layout.x, layout.y, layout.width, layout.height};

  // Blocky pixels first at a whole factor, then a smooth last step to the
  // 4:3 size, so the pixels stay sharp without uneven rows.
  if (layout.scale != sharpScale && SDL_RenderTargetSupported(renderer)) {
    if (sharp != nullptr) SDL_DestroyTexture(sharp);
    sharp = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_TARGET,
                              kScreenWidth * layout.scale, kScreenHeight * layout.scale);
    if (sharp != nullptr) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
    sharpScale = layout.scale;
  }
  SDL_Texture* shown = frame;
  if (sharp != nullptr && SDL_SetRenderTarget(renderer, sharp) == 0) {
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    shown = sharp;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, shown, nullptr, &place);
}

SdlDisplay::SdlDisplay() : impl_(std::make_unique<Impl>()) {}

SdlDisplay::~SdlDisplay() { Close(); }

bool SdlDisplay::Open() {
  Impl& s = *impl_;
  if (s.open) return true;
  QuietLibraries quiet;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // With no display SDL quietly picks a driver that draws nowhere; the show
  // must not run unseen.
  if (!VideoDriverAcceptable(SDL_GetCurrentVideoDriver(), std::getenv("SDL_VIDEODRIVER"))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  s.window = SDL_CreateWindow("solventia 4", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                              kWindowHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (s.window != nullptr) {
    SDL_SetWindowMinimumSize(s.window, kScreenWidth, kScreenWidth * 3 / 4);
    // A driver that shows nothing gets the software renderer on its own
    // framebuffer: anything else loads a whole OpenGL stack (some 90 MB) to
    // draw where no one looks.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool invisible =
        driver != nullptr && (::strcasecmp(driver, "offscreen") == 0 || ::strcasecmp(driver, "dummy") == 0);
    if (invisible) {
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    } else {
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    }
    if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  }
  if (s.renderer != nullptr) {
    s.frame = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
  }
  if (s.frame == nullptr) {
    s.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SDL_SetTextureScaleMode(s.frame, SDL_ScaleModeNearest);
  s.pacer = FramePacer(ParseFrameRate(std::getenv("SOLVENTIA_HZ")));
  s.escLatched = false;
  s.closeRequested = false;

  g_stopSignal = 0;
  struct sigaction action{};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &action, &s.previous[i]);
  s.open = true;
  return true;
}

int SdlDisplay::Width() const { return kScreenWidth; }
int SdlDisplay::Height() const { return kScreenHeight; }

FrameBuffer SdlDisplay::Lock() { return FrameBuffer(impl_->pixels.data(), kScreenPixels); }

void SdlDisplay::Unlock() {}

void SdlDisplay::Present() {
  Impl& s = *impl_;
  if (!s.open) return;
  s.Render();
  const std::int64_t at = s.pacer.PresentAt(NowNs());
  const std::int64_t waitNs = at - NowNs();
  if (waitNs > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(waitNs));
  SDL_RenderPresent(s.renderer);
  s.PollEvents();
}

void SdlDisplay::Close() {
  Impl& s = *impl_;
  if (!s.open) return;
  s.Destroy();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &s.previous[i], nullptr);
  s.open = false;
}

bool SdlDisplay::EscPressed() { return impl_->TakeEsc(); }

void SdlDisplay::WaitForEsc() {
  Impl& s = *impl_;
  while (!s.TakeEsc()) {
    if (!s.open) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWaitSliceMs));
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, kWaitSliceMs) == 0) continue;
    s.HandleEvent(event);
    if (event.type == SDL_WINDOWEVENT || event.type == SDL_RENDER_TARGETS_RESET) {
      // Resized, uncovered or lost its targets: draw the last frame again.
      s.Render();
      SDL_RenderPresent(s.renderer);
    }
  }
}

}  // namespace sv
