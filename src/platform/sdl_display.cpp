#include "platform/sdl_display.h"

#include <SDL.h>
#include <png.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/crt_look.h"
#include "platform/enlarge.h"
#include "platform/frame_pacing.h"
#include "platform/game_controllers.h"
#include "platform/gl_probe.h"
#include "platform/library_messages.h"
#include "platform/steady_time.h"
#include "platform/stop_signal.h"
#include "platform/threads.h"

namespace sv {
namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;
constexpr int kWaitSliceMs = 100;
constexpr std::int64_t kPointerRestNs = 2'000'000'000;

// Until the tick itself: an absolute wake-up, so that a late start of the
// sleep does not move the tick.
void SleepUntil(std::int64_t atNs) {
  const std::int64_t leftNs = atNs - NowNs();
  if (leftNs <= 0) return;
  timespec at{};
  ::clock_gettime(CLOCK_MONOTONIC, &at);
  const std::int64_t wakeNs = static_cast<std::int64_t>(at.tv_sec) * 1'000'000'000 + at.tv_nsec + leftNs;
  at.tv_sec = static_cast<time_t>(wakeNs / 1'000'000'000);
  at.tv_nsec = static_cast<long>(wakeNs % 1'000'000'000);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The data builder's icon: next to the data when run from the build
// folder, in the icon theme's folder beside it when installed.
void SetWindowIcon(SDL_Window* window) {
  for (const char* path : {"solventia4.png", "../icons/hicolor/128x128/apps/solventia4.png"}) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) continue;
    image.format = PNG_FORMAT_RGBA;
    if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
      png_image_free(&image);
      continue;
    }
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) continue;
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), static_cast<int>(image.width),
                                                           static_cast<int>(image.height), 32,
                                                           static_cast<int>(image.width * 4), SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
    return;
  }
}

// The viewer's keys; with Alt, Ctrl or the system key held they belong to
// someone else (Alt+Tab).
std::optional<ViewerKey> ViewerKeyOf(const SDL_Keysym& key) {
  if ((key.mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) != 0) return std::nullopt;
  switch (key.sym) {
    case SDLK_SPACE: return ViewerKey::kPause;
    case SDLK_F12: return ViewerKey::kScreenshot;
    case SDLK_TAB: return ViewerKey::kInspector;
    case SDLK_PLUS:
    case SDLK_EQUALS:  // the key + is on without Shift on many layouts
    case SDLK_KP_PLUS: return ViewerKey::kLouder;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: return ViewerKey::kQuieter;
    case SDLK_PAGEUP: return ViewerKey::kPreviousChapter;
    case SDLK_PAGEDOWN: return ViewerKey::kNextChapter;
    case SDLK_RIGHT: return ViewerKey::kSeekForward;
    case SDLK_LEFT: return ViewerKey::kSeekBack;
    case SDLK_HOME: return ViewerKey::kSeekStart;
    case SDLK_PERIOD: return ViewerKey::kFrameForward;
    case SDLK_COMMA: return ViewerKey::kFrameBack;
    default: return std::nullopt;
  }
}

}  // namespace

struct SdlDisplay::Impl {
  Settings settings;
  std::vector<std::string> warnings;  // said once Open is done, when the libraries may speak again
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
  bool open = false;
  // SDL's video and game controllers started by Prepare, one reference
  // each, given back by Close.
  bool videoPrepared = false;
  bool controllersPrepared = false;
  PresentPath path = PresentPath::kTexture;
  SDL_Window* window = nullptr;
  FramePacer pacer{kDefaultFrameRate};
  bool escLatched = false;
  bool closeRequested = false;
  ViewerKeyListener* keys = nullptr;
  bool redrawWanted = false;

  // The texture path.
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* frame = nullptr;   // the 320x200 picture, scaled nearest
  SDL_Texture* sharp = nullptr;   // the picture at an integer factor, scaled smooth
  int sharpScale = 0;
  SDL_Texture* scanlines = nullptr;  // one column: every second row of the picture darker
  int scanlineRows = 0;
  FrameGlow glow;
  std::vector<std::uint32_t> glowed;
  void (*glFinish)() = nullptr;

  // The surface path.
  Enlarger enlarger;
  SDL_Surface* laidOut = nullptr;  // the surface the layout is for
  int laidOutW = 0;
  int laidOutH = 0;
  PictureLayout layout;
  bool showWhole = true;  // the bars too, not just the picture
  std::vector<std::uint32_t> converted;  // for surfaces that are not XRGB8888
  // The surface path on SDL's renderer, for its blank: the picture enlarged
  // here goes up as a streaming texture of its own size.
  bool surfaceOnRenderer = false;
  SDL_Texture* enlarged = nullptr;
  int enlargedW = 0;
  int enlargedH = 0;

  // Drawn over the picture.
  PresentOverlay* overlay = nullptr;
  std::vector<std::uint32_t> canvas;
  SDL_Texture* overlayTexture = nullptr;
  int overlayTextureW = 0;
  int overlayTextureH = 0;
  bool overlayOnBars = false;  // the last overlay reached outside the picture

  // The early look at OpenGL, in a child process.
  GlProbe probe;

  // Frames on the vertical blank: the display's refreshes as seen at the
  // last swap, and when the last frame presented is to be on screen.
  bool onBlank = false;
  RefreshClock refresh;
  std::int64_t expectedOnScreenNs = 0;

  GameControllers controllers;

  // The pointer rests out of sight.
  bool pointerShown = true;
  std::int64_t lastMotionNs = 0;

  // SOLVENTIA_FRAME_LOG: when each frame was shown, and the song position
  // it was drawn for.
  std::string frameLogPath;
  struct Shown {
    std::int64_t atNs;
    unsigned position;
  };
  std::vector<Shown> shownAt;
  std::function<unsigned()> drawnFor;

  // What the choice of a way to present knows before anything opens.
  PresentFacts Facts(std::string_view driver) const;
  // The window's size: the show's own, or the one asked for, fitted to
  // the screen (with a warning).
  WindowSize WindowToOpen();
  bool OpenWindow(Uint32 flags);
  // The surface path's renderer, where one is worth having for its blank.
  bool OpenSurfaceRenderer(const PresentFacts& facts);
  // The vertical blank where asked for and possible, and the frame clock.
  void ChooseTiming();
  void Destroy();
  void DropPrepared();
  void HandleEvent(const SDL_Event& event);
  void OnControllerAction(ControllerAction action);
  void PollEvents();
  void UpdatePointer();
  void Render();
  void RenderTexture();
  Uint32 FrameTextureFormat() const;
  void DrawScanlines(const SDL_Rect& place);
  void RenderSurface();
  void RenderEnlargedTexture();
  void DrawOverlayTexture(const PictureLayout& shown, int outW, int outH);
  WindowArea DrawOverlay(const PictureLayout& shown, int windowW, int windowH);
  void Finish();
  void Show();
  bool TakeEsc();
  bool StopPending() const;
  void WaitSlice(int ms);
  void ToggleFullscreen();
  void WriteFrameLog();
};

WindowSize SdlDisplay::Impl::WindowToOpen() {
  const WindowSize wanted = settings.viewer.windowWidth > 0
                                ? WindowSize{settings.viewer.windowWidth, settings.viewer.windowHeight}
                                : WindowSize{kWindowWidth, kWindowHeight};
  SDL_Rect bounds{};
  if (settings.viewer.windowWidth <= 0 || SDL_GetDisplayUsableBounds(0, &bounds) != 0) return wanted;
  const WindowSize fitted = FitWindowToScreen(wanted, WindowSize{bounds.w, bounds.h});
  if (!(fitted == wanted) && warnings.empty()) {
    warnings.push_back("the window " + std::to_string(wanted.width) + "x" + std::to_string(wanted.height) +
                       " is larger than the screen (" + std::to_string(bounds.w) + "x" + std::to_string(bounds.h) +
                       "): opened at " + std::to_string(fitted.width) + "x" + std::to_string(fitted.height));
  }
  return fitted;
}

bool SdlDisplay::Impl::OpenWindow(Uint32 flags) {
  const WindowSize size = WindowToOpen();
  if (settings.viewer.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window = SDL_CreateWindow("solventia 4", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                            flags | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (window != nullptr) SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenWidth * 3 / 4);
  return window != nullptr;
}

void SdlDisplay::Impl::ChooseTiming() {
  const SyncMode sync = settings.viewer.sync;
  SDL_DisplayMode mode{};
  const int index = SDL_GetWindowDisplayIndex(window);
  const double refreshHz = index >= 0 && SDL_GetCurrentDisplayMode(index, &mode) == 0 ? mode.refresh_rate : 0;
  onBlank = false;
  // Only a GPU's renderer knows the blank unasked; a software one would
  // have to guess it, which only the texture path asks of it.
  if (sync != SyncMode::kOff && renderer != nullptr &&
      (!RendersOnTheCpu(renderer) || (path == PresentPath::kTexture && sync == SyncMode::kOn))) {
    onBlank = SDL_RenderSetVSync(renderer, 1) == 0;
  }
  if (sync == SyncMode::kOn && !onBlank) {
    warnings.push_back("sync = on: no vertical blank to wait for here; frames are shown on the frame clock");
  }
  double hz = settings.frameRate;
  if (settings.viewer.clock == FrameClock::kDisplay) {
    if (refreshHz > 0) {
      hz = refreshHz;
    } else {
      warnings.push_back("clock = display: the display's refresh rate is not known; the frame clock stays at " +
                         std::to_string(static_cast<int>(kDefaultFrameRate)) + " Hz");
    }
  }
  // Without a frame clock (SOLVENTIA_HZ=0) nothing waits, not even for
  // the blank.
  if (hz <= 0 && onBlank) {
    SDL_RenderSetVSync(renderer, 0);
    onBlank = false;
  }
  pacer = FramePacer(hz, onBlank);
  refresh = RefreshClock{RefreshPeriodNs(refreshHz > 0 ? refreshHz : hz), NowNs()};
  expectedOnScreenNs = 0;
}

void SdlDisplay::Impl::Destroy() {
  if (scanlines != nullptr) SDL_DestroyTexture(scanlines);
  scanlines = nullptr;
  scanlineRows = 0;
  if (overlayTexture != nullptr) SDL_DestroyTexture(overlayTexture);
  if (sharp != nullptr) SDL_DestroyTexture(sharp);
  if (frame != nullptr) SDL_DestroyTexture(frame);
  if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
  enlarged = nullptr;
  enlargedW = enlargedH = 0;
  surfaceOnRenderer = false;
  if (renderer != nullptr) SDL_DestroyRenderer(renderer);
  if (window != nullptr) SDL_DestroyWindow(window);
  overlayTexture = nullptr;
  sharp = nullptr;
  frame = nullptr;
  renderer = nullptr;
  window = nullptr;
  sharpScale = 0;
  glFinish = nullptr;
  laidOut = nullptr;
  overlayTextureW = overlayTextureH = 0;
}

void SdlDisplay::Impl::ToggleFullscreen() {
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  showWhole = true;
  UpdatePointer();
}

void SdlDisplay::Impl::UpdatePointer() {
  if (window == nullptr) return;
  const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
  const bool wanted = !full && NowNs() - lastMotionNs < kPointerRestNs;
  if (wanted == pointerShown) return;
  SDL_ShowCursor(wanted ? SDL_ENABLE : SDL_DISABLE);
  pointerShown = wanted;
}

void SdlDisplay::Impl::HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closeRequested = true;
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) closeRequested = true;
      // Uncovered, resized or moved: the bars need drawing again too.
      showWhole = true;
      break;
    case SDL_MOUSEMOTION:
      lastMotionNs = NowNs();
      break;
    case SDL_KEYDOWN: {
      const SDL_Keysym& key = event.key.keysym;
      if (key.scancode == SDL_SCANCODE_ESCAPE) escLatched = true;
      if (keys != nullptr) {
        const std::optional<ViewerKey> viewer = ViewerKeyOf(key);
        if (viewer && event.key.repeat == 0) {
          keys->OnViewerKey(*viewer);
        } else if (viewer) {
          keys->OnViewerKeyRepeat(*viewer);
        }
      }
      if (event.key.repeat != 0) break;
      const bool altEnter =
          (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0;
      if (key.sym == SDLK_F11 || altEnter) ToggleFullscreen();
      break;
    }
    default:
      if (const std::optional<ControllerAction> action = controllers.Handle(event)) OnControllerAction(*action);
      break;
  }
}

void SdlDisplay::Impl::OnControllerAction(ControllerAction action) {
  std::optional<ViewerKey> viewer;
  switch (action) {
    case ControllerAction::kEnd:
      escLatched = true;
      return;
    case ControllerAction::kPause: viewer = ViewerKey::kPause; break;
    case ControllerAction::kInspector: viewer = ViewerKey::kInspector; break;
    case ControllerAction::kPreviousChapter: viewer = ViewerKey::kPreviousChapter; break;
    case ControllerAction::kNextChapter: viewer = ViewerKey::kNextChapter; break;
    case ControllerAction::kLouder: viewer = ViewerKey::kLouder; break;
    case ControllerAction::kQuieter: viewer = ViewerKey::kQuieter; break;
  }
  if (keys != nullptr && viewer) keys->OnViewerKey(*viewer);
}

void SdlDisplay::Impl::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
  UpdatePointer();
}

bool SdlDisplay::Impl::TakeEsc() {
  if (open) PollEvents();
  const bool stop = StopPending();
  escLatched = false;
  return stop;
}

bool SdlDisplay::Impl::StopPending() const { return escLatched || closeRequested || StopRequested(); }

// Waits up to `ms` for the window's events and handles them; the last frame
// is drawn again when the window needs it or someone asked.
void SdlDisplay::Impl::WaitSlice(int ms) {
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, ms) != 0) {
    HandleEvent(event);
    if (event.type == SDL_WINDOWEVENT || event.type == SDL_RENDER_TARGETS_RESET) {
      // Resized, uncovered or lost its targets.
      redrawWanted = true;
    }
  }
  if (redrawWanted) {
    redrawWanted = false;
    Render();
    Finish();
    Show();
  }
}

WindowArea SdlDisplay::Impl::DrawOverlay(const PictureLayout& shown, int windowW, int windowH) {
  if (overlay == nullptr) return {};
  const WindowArea area = overlay->Area(shown, windowW, windowH);
  if (area.width <= 0 || area.height <= 0) return {};
  canvas.assign(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height), 0);
  overlay->Draw(PixelRows{canvas.data(), area.width, area.width, area.height}, area, shown);
  return area;
}

void SdlDisplay::Impl::RenderTexture() {
  const bool crt = settings.viewer.look == LookMode::kCrt;
  if (crt) {
    // The glow is the frame's own, in 8 bits a channel: the picture goes up
    // as XRGB8888.
    glowed.resize(kScreenPixels);
    glow.Glow(pixels.data(), glowed.data());
    SDL_UpdateTexture(frame, nullptr, glowed.data(), kScreenWidth * 4);
  } else {
    SDL_UpdateTexture(frame, nullptr, pixels.data(), kScreenWidth * static_cast<int>(sizeof(Pixel)));
  }
  int outW = 0;
  int outH = 0;
  if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) SDL_GetWindowSize(window, &outW, &outH);
  const PictureLayout shown = LayoutPicture(outW, outH, settings.viewer.scale);
  const SDL_Rect place{shown.x, shown.y, shown.width, shown.height};

  // Blocky pixels first at a whole factor, then a smooth last step to the
  // 4:3 size, so the pixels stay sharp without uneven rows. Whole factors
  // alone (integer) need no second step, smooth no first.
  const bool twoSteps = settings.viewer.scale == ScaleMode::kSharp;
  if (twoSteps && shown.scaleAcross != sharpScale && SDL_RenderTargetSupported(renderer)) {
    if (sharp != nullptr) SDL_DestroyTexture(sharp);
    sharp = SDL_CreateTexture(renderer, FrameTextureFormat(), SDL_TEXTUREACCESS_TARGET,
                              kScreenWidth * shown.scaleAcross, kScreenHeight * shown.scaleDown);
    if (sharp != nullptr) SDL_SetTextureScaleMode(sharp, SDL_ScaleModeLinear);
    sharpScale = shown.scaleAcross;
  }
  SDL_Texture* picture = frame;
  if (twoSteps && sharp != nullptr && SDL_SetRenderTarget(renderer, sharp) == 0) {
    SDL_RenderCopy(renderer, frame, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    picture = sharp;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, picture, nullptr, &place);
  if (crt) DrawScanlines(place);
  DrawOverlayTexture(shown, outW, outH);
}

void SdlDisplay::Impl::DrawOverlayTexture(const PictureLayout& shown, int outW, int outH) {
  const WindowArea area = DrawOverlay(shown, outW, outH);
  if (area.width > 0) {
    if (overlayTexture == nullptr || overlayTextureW != area.width || overlayTextureH != area.height) {
      if (overlayTexture != nullptr) SDL_DestroyTexture(overlayTexture);
      overlayTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, area.width,
                                         area.height);
      if (overlayTexture != nullptr) SDL_SetTextureBlendMode(overlayTexture, SDL_BLENDMODE_BLEND);
      overlayTextureW = area.width;
      overlayTextureH = area.height;
    }
    if (overlayTexture != nullptr) {
      SDL_UpdateTexture(overlayTexture, nullptr, canvas.data(), area.width * 4);
      const SDL_Rect over{area.x, area.y, area.width, area.height};
      SDL_RenderCopy(renderer, overlayTexture, nullptr, &over);
    }
  }
}

Uint32 SdlDisplay::Impl::FrameTextureFormat() const {
  return settings.viewer.look == LookMode::kCrt ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
}

// Black at the strength the surface path darkens the rows by, one texel a
// row of the picture, stretched across it.
void SdlDisplay::Impl::DrawScanlines(const SDL_Rect& place) {
  if (place.h != scanlineRows) {
    if (scanlines != nullptr) SDL_DestroyTexture(scanlines);
    scanlines = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, place.h);
    scanlineRows = place.h;
    if (scanlines == nullptr) return;
    std::vector<std::uint32_t> rows(static_cast<std::size_t>(place.h), 0);
    for (int y = 1; y < place.h; y += 2) rows[static_cast<std::size_t>(y)] = (255u - kScanlineShade) << 24;
    SDL_UpdateTexture(scanlines, nullptr, rows.data(), 4);
    SDL_SetTextureBlendMode(scanlines, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(scanlines, SDL_ScaleModeNearest);
  }
  if (scanlines != nullptr) SDL_RenderCopy(renderer, scanlines, nullptr, &place);
}

// The picture enlarged here as on the window's surface, into a texture of
// its size that is copied pixel for pixel onto the cleared window; the
// overlay goes over it as on the texture path.
void SdlDisplay::Impl::RenderEnlargedTexture() {
  int outW = 0;
  int outH = 0;
  if (SDL_GetRendererOutputSize(renderer, &outW, &outH) != 0) return;
  layout = LayoutPicture(outW, outH, settings.viewer.scale);
  if (layout.width != enlargedW || layout.height != enlargedH) {
    if (enlarged != nullptr) SDL_DestroyTexture(enlarged);
    enlarged = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, layout.width,
                                 layout.height);
    if (enlarged != nullptr) SDL_SetTextureScaleMode(enlarged, SDL_ScaleModeNearest);
    enlargedW = layout.width;
    enlargedH = layout.height;
  }
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  void* texels = nullptr;
  int pitch = 0;
  if (enlarged != nullptr && SDL_LockTexture(enlarged, nullptr, &texels, &pitch) == 0) {
    enlarger.Enlarge(pixels.data(),
                     PixelRows{static_cast<std::uint32_t*>(texels), pitch / 4, layout.width, layout.height},
                     EnlargeStyleFor(layout, settings.viewer.look == LookMode::kCrt));
    SDL_UnlockTexture(enlarged);
    const SDL_Rect place{layout.x, layout.y, layout.width, layout.height};
    SDL_RenderCopy(renderer, enlarged, nullptr, &place);
  }
  DrawOverlayTexture(layout, outW, outH);
}

void SdlDisplay::Impl::RenderSurface() {
  if (surfaceOnRenderer) {
    RenderEnlargedTexture();
    return;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  if (surface != laidOut || surface->w != laidOutW || surface->h != laidOutH) {
    laidOut = surface;
    laidOutW = surface->w;
    laidOutH = surface->h;
    layout = LayoutPicture(surface->w, surface->h, settings.viewer.scale);
    showWhole = true;
  }
  // An overlay may have drawn on the bars last time.
  const bool clearBars = showWhole || overlayOnBars;
  if (clearBars) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    showWhole = true;
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;

  const Uint32 format = surface->format->format;
  const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
  PixelRows target;
  if (direct) {
    target = PixelRows{static_cast<std::uint32_t*>(surface->pixels), surface->pitch / 4, surface->w, surface->h};
  } else {
    // Black bars only when the window's bars are cleared too: in between,
    // each frame writes over no more than the picture.
    const std::size_t size = static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h);
    if (clearBars || converted.size() != size) converted.assign(size, 0);
    target = PixelRows{converted.data(), surface->w, surface->w, surface->h};
  }
  if (layout.width > 0 && layout.height > 0) {
    enlarger.Enlarge(pixels.data(),
                     PixelRows{target.pixels + layout.y * target.pitch + layout.x, target.pitch, layout.width,
                               layout.height},
                     EnlargeStyleFor(layout, settings.viewer.look == LookMode::kCrt));
  }
  const WindowArea area = DrawOverlay(layout, surface->w, surface->h);
  overlayOnBars = false;
  if (area.width > 0) {
    ComposeOverlay(PixelRows{canvas.data(), area.width, area.width, area.height}, area, target);
    // Over the picture alone, it goes with the picture; anywhere else the
    // whole window is sent, and the bars are cleared again next time.
    overlayOnBars = area.x < layout.x || area.y < layout.y || area.x + area.width > layout.x + layout.width ||
                    area.y + area.height > layout.y + layout.height;
    if (overlayOnBars) showWhole = true;
  }
  if (!direct) {
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_RGB888, converted.data(), surface->w * 4, format,
                      surface->pixels, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void SdlDisplay::Impl::Render() {
  if (path == PresentPath::kTexture) {
    RenderTexture();
  } else {
    RenderSurface();
  }
}

// Whatever the renderer has queued is done now, so that the tick only has
// to swap.
void SdlDisplay::Impl::Finish() {
  if (renderer == nullptr) return;
  SDL_RenderFlush(renderer);
  if (glFinish != nullptr) glFinish();
}

void SdlDisplay::Impl::Show() {
  if (renderer != nullptr) {
    SDL_RenderPresent(renderer);
  } else if (laidOut != nullptr) {
    const SDL_Rect picture{layout.x, layout.y, layout.width, layout.height};
    const int result = showWhole ? SDL_UpdateWindowSurface(window) : SDL_UpdateWindowSurfaceRects(window, &picture, 1);
    // A surface that went stale with a resize is fetched again next time.
    if (result != 0) laidOut = nullptr;
    showWhole = result != 0;
  }
}

void SdlDisplay::Impl::WriteFrameLog() {
  if (frameLogPath.empty()) return;
  if (std::FILE* file = std::fopen(frameLogPath.c_str(), "w")) {
    for (const Shown& shown : shownAt) {
      std::fprintf(file, "%lld %u %u\n", static_cast<long long>(shown.atNs), shown.position >> 8, shown.position & 255u);
    }
    std::fclose(file);
  }
  shownAt.clear();
}

SdlDisplay::SdlDisplay(const Settings& settings) : impl_(std::make_unique<Impl>()) { impl_->settings = settings; }

SdlDisplay::~SdlDisplay() { Close(); }

bool SdlDisplay::Impl::OpenSurfaceRenderer(const PresentFacts& facts) {
  SurfaceOutputFacts output;
  output.sync = settings.viewer.sync;
  output.paced = settings.frameRate > 0 || settings.viewer.clock == FrameClock::kDisplay;
  output.invisibleDriver = facts.invisibleDriver;
  output.addressSpaceLimited = facts.addressSpaceLimited;
  output.mayHaveGpu = facts.mayHaveGpu;
  output.probedSoftware = facts.probedSoftware;
  output.anyRenderer = settings.surfaceOnAnyRenderer;
  if (PlanSurfaceOutput(output) != SurfaceOutput::kTryRenderer) return false;
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
  if (renderer == nullptr && output.anyRenderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == nullptr) return false;
  output.rendererOnCpu = RendersOnTheCpu(renderer);
  surfaceOnRenderer = PlanSurfaceOutput(output) == SurfaceOutput::kStreamingTexture;
  if (!surfaceOnRenderer) {
    SDL_DestroyRenderer(renderer);
    renderer = nullptr;
  }
  return surfaceOnRenderer;
}

PresentFacts SdlDisplay::Impl::Facts(std::string_view driver) const {
  PresentFacts facts;
  facts.requested = RequestedPresentPath(settings.presentPath);
  facts.invisibleDriver = InvisibleVideoDriver(driver);
  facts.addressSpaceLimited = AddressSpaceLimited();
  facts.mayHaveGpu = MayHaveGpu();
  return facts;
}

void SdlDisplay::ProbeEarly() {
  Impl& s = *impl_;
  if (s.open) return;
  if (ProbeWorthStarting(s.Facts(s.settings.videoDriver))) s.probe.Start();
}

bool SdlDisplay::Open() {
  const bool opened = OpenQuietly();
  for (const std::string& warning : impl_->warnings) std::fprintf(stderr, "solventia4: %s\n", warning.c_str());
  impl_->warnings.clear();
  return opened;
}

namespace {

// SDL's video, as the window wants it.
bool StartVideo() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  // SDL opens an X input method, for which Xlib reads the locale's whole
  // table of compose sequences: 13 ms of a 75 ms start under Xvfb. The show
  // takes no text, so unless the user names a table of their own it is
  // given an empty one.
  ::setenv("XCOMPOSEFILE", "/dev/null", 0);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

void SdlDisplay::Prepare() {
  Impl& s = *impl_;
  if (s.open || s.videoPrepared) return;
  QuietLibraries quiet(s.settings.libraryMessages);
  s.videoPrepared = StartVideo();
  if (s.videoPrepared) s.controllersPrepared = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

void SdlDisplay::Impl::DropPrepared() {
  if (controllersPrepared) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (videoPrepared) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  controllersPrepared = videoPrepared = false;
}

bool SdlDisplay::OpenQuietly() {
  Impl& s = *impl_;
  if (s.open) return true;
  QuietLibraries quiet(s.settings.libraryMessages);
  if (!StartVideo()) return false;
  // With no display SDL quietly picks a driver that draws nowhere; the show
  // must not run unseen.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!VideoDriverAcceptable(driver, s.settings.videoDriver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  PresentFacts facts = s.Facts(driver);
  facts.probedSoftware = s.probe.Take();
  const PresentPlan plan = PlanPresentation(facts);
  if (plan.tryGpu && s.OpenWindow(SDL_WINDOW_OPENGL)) {
    // A software rasteriser means starting again without OpenGL, so that
    // none of it stays loaded.
    if (plan.askGlFirst && GlRunsOnTheCpu(s.window)) {
      s.Destroy();
    } else {
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      if (s.renderer != nullptr && plan.dropCpuRenderer && RendersOnTheCpu(s.renderer)) s.Destroy();
    }
  }
  if (s.window == nullptr && !s.OpenWindow(0)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  if (s.renderer == nullptr && plan.softwareRenderer) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
  }

  bool ready = false;
  if (s.renderer == nullptr) {
    s.path = PresentPath::kSurface;
    // The window's own pixels, not a texture of SDL's that brings OpenGL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ready = s.OpenSurfaceRenderer(facts) || SDL_GetWindowSurface(s.window) != nullptr;
    if (!ready && plan.rendererWithoutSurface) {
      // Drivers with no window surface of their own (Wayland, KMS): a
      // renderer after all, whatever it runs on.
      SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
      s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
      if (s.renderer == nullptr) s.renderer = SDL_CreateRenderer(s.window, -1, SDL_RENDERER_SOFTWARE);
    }
  }
  if (s.surfaceOnRenderer) {
    if (OpenGlFamily(s.renderer)) s.glFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  } else if (s.renderer != nullptr) {
    s.path = PresentPath::kTexture;
    s.frame = SDL_CreateTexture(s.renderer, s.FrameTextureFormat(), SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                kScreenHeight);
    ready = s.frame != nullptr;
    if (ready) {
      // Straight to the 4:3 size when smooth; blocky otherwise.
      SDL_SetTextureScaleMode(s.frame, s.settings.viewer.scale == ScaleMode::kSmooth ? SDL_ScaleModeLinear
                                                                                      : SDL_ScaleModeNearest);
      if (OpenGlFamily(s.renderer)) s.glFinish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    }
  }
  if (!ready) {
    s.Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  SetWindowIcon(s.window);
  SDL_ShowWindow(s.window);
  s.showWhole = true;
  s.overlayOnBars = false;
  s.pointerShown = true;
  s.lastMotionNs = NowNs();
  s.ChooseTiming();
  // The kernel may otherwise let the frame clock's wake-ups run late by up
  // to 50 us each to save power; the show wakes only 70 times a second.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  s.frameLogPath = s.settings.frameLog;
  if (!s.frameLogPath.empty()) s.shownAt.reserve(16384);
  s.escLatched = false;
  s.closeRequested = false;

  // Without controllers the show runs as ever.
  s.controllers.Start();

  // A show on its own (no system platform around it) still ends on a
  // signal as on ESC.
  CatchStopSignals();
  s.open = true;
  return true;
}


FrameBuffer SdlDisplay::Lock() { return FrameBuffer(impl_->pixels.data(), kScreenPixels); }

void SdlDisplay::Unlock() {}

void SdlDisplay::Present() {
  Impl& s = *impl_;
  if (!s.open) return;
  s.redrawWanted = false;
  // On the vertical blank a frame that no refresh would show before the
  // next one is due is left out, and not even drawn.
  std::int64_t at = 0;
  bool shown = true;
  if (s.onBlank) {
    at = s.pacer.PresentAt(NowNs());
    shown = FrameReachesScreen(s.refresh, at, at + s.pacer.PeriodNs());
    if (shown) {
      s.Render();
      s.Finish();
    }
  } else {
    s.Render();
    s.Finish();
    at = s.pacer.PresentAt(NowNs());
  }
  // A wait longer than a slice (a slow SOLVENTIA_HZ) is cut into slices with
  // the window's events handled between them, so that a stop signal, ESC or
  // closing the window ends it. The last stretch wakes on the tick itself.
  constexpr std::int64_t kSliceNs = std::int64_t{kWaitSliceMs} * 1'000'000;
  bool stopped = false;
  for (std::int64_t waitNs = at - NowNs(); waitNs > kSliceNs; waitNs = at - NowNs()) {
    if (s.StopPending()) {
      stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::nanoseconds(kSliceNs));
    s.PollEvents();
  }
  if (!stopped) SleepUntil(at);
  if (shown) {
    s.expectedOnScreenNs = s.onBlank ? s.refresh.NextAtOrAfter(NowNs()) : NowNs();
    s.Show();
    if (s.onBlank) {
      // The swap waits for the blank (glFinish makes sure of it): the
      // refreshes are counted from here on.
      if (s.glFinish != nullptr) s.glFinish();
      s.refresh.anchorNs = NowNs();
      s.expectedOnScreenNs = s.refresh.anchorNs;
    }
    if (!s.frameLogPath.empty()) s.shownAt.push_back({s.expectedOnScreenNs, s.drawnFor ? s.drawnFor() : 0u});
  } else {
    s.expectedOnScreenNs = 0;
  }
  s.PollEvents();
}

std::int64_t SdlDisplay::FrameShownNs() const {
  const Impl& s = *impl_;
  // The middle of the frame's time on screen: a cut then falls at most half
  // a frame early or late instead of up to a whole frame late.
  const std::int64_t due = s.pacer.NextAt(NowNs());
  return (s.onBlank ? s.refresh.NextAtOrAfter(due) : due) + s.pacer.PeriodNs() / 2;
}

void SdlDisplay::SetDrawnPosition(std::function<unsigned()> position) { impl_->drawnFor = std::move(position); }
std::int64_t SdlDisplay::ExpectedOnScreenNs() const { return impl_->expectedOnScreenNs; }

bool SdlDisplay::OnTheBlank() const { return impl_->onBlank; }

void SdlDisplay::Close() {
  Impl& s = *impl_;
  if (!s.open) {
    s.DropPrepared();
    return;
  }
  s.WriteFrameLog();
  s.controllers.Stop();
  s.Destroy();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  s.DropPrepared();
  RestoreStopSignals();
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
    s.WaitSlice(kWaitSliceMs);
  }
}

bool SdlDisplay::WaitForEvents(int ms) {
  Impl& s = *impl_;
  if (!s.open) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return !s.StopPending();
  }
  s.WaitSlice(ms);
  return !s.StopPending();
}

void SdlDisplay::RequestRedraw() { impl_->redrawWanted = true; }

void SdlDisplay::SetKeyListener(ViewerKeyListener* keys) { impl_->keys = keys; }

void SdlDisplay::SetOverlay(PresentOverlay* overlay) { impl_->overlay = overlay; }

PresentPath SdlDisplay::Path() const { return impl_->path; }

bool SdlDisplay::SurfaceOnRenderer() const { return impl_->surfaceOnRenderer; }

bool SdlDisplay::ReadWindow(std::vector<std::uint32_t>& pixels, int& width, int& height) {
  Impl& s = *impl_;
  if (!s.open) return false;
  s.Render();
  if (s.renderer != nullptr) {
    if (SDL_GetRendererOutputSize(s.renderer, &width, &height) != 0) return false;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    return SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) == 0;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(s.window);
  if (surface == nullptr) return false;
  width = surface->w;
  height = surface->h;
  pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  const int converted = SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                                          SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return converted == 0;
}

}  // namespace sv
