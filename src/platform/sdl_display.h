// The show's window: the 320x200 RGB565 frame shown 4:3 in a resizable SDL2
// window with sharp pixels, paced by the frame clock, and the keyboard read
// from the same window's events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/present_overlay.h"
#include "platform/viewer_controls.h"

namespace sv {

// How frames reach the window. Through a GPU: the frame goes up as a texture
// and SDL's renderer enlarges it. Through the window's surface: the frame is
// enlarged here (see enlarge.h) and only copied to the window, which costs
// far less wherever the "GPU" is a software rasteriser.
enum class PresentPath { kTexture, kSurface };

// Whether OpenGL runs on the CPU here, asked in a child process so that
// the asker neither waits for OpenGL to start nor loads it. Start it while
// the process has no other threads.
class GlProbe {
 public:
  GlProbe() = default;
  ~GlProbe();  // an unanswered probe is ended
  GlProbe(const GlProbe&) = delete;
  GlProbe& operator=(const GlProbe&) = delete;

  void Start();
  // True for a software rasteriser (or a probe that crashed in the
  // driver), false for a GPU; nothing when not started or no answer came
  // within a few seconds. Waits for the answer; once only.
  std::optional<bool> Take();

 private:
  int pid_ = -1;
  int answer_ = -1;
};

class SdlDisplay final : public Display, public Keyboard, public ViewerWindow {
 public:
  SdlDisplay();
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Starts asking, in a child process, whether OpenGL here runs on the
  // CPU, so that Open neither waits for the answer nor loads OpenGL where it
  // does. Only where Open would ask at all (a GPU device, nothing forced).
  // Call it early, while the process has no other threads.
  void ProbeEarly();
  // Opens the window "solventia 4". False when there is no display to show
  // it on: an invisible SDL driver counts only when SDL_VIDEODRIVER asks for
  // it. While open, SIGINT and SIGTERM count as ESC.
  bool Open() override;
  FrameBuffer Lock() override;
  void Unlock() override;
  // Prepares the picture in the window, waits for the next tick of the
  // frame clock (SOLVENTIA_HZ, 70 by default, 0 for no waiting) and only
  // then shows it.
  void Present() override;
  void Close() override;

  // ESC pressed since the last test (even if released again), the window
  // closed, or SIGINT/SIGTERM received.
  bool EscPressed() override;
  void WaitForEsc() override;

  // Space, F12, Tab, + and - from now on go to `keys` (nullptr: nowhere);
  // + and - also while held down. The display does not own it.
  void SetKeyListener(ViewerKeyListener* keys);
  bool WaitForEvents(int ms) override;
  void RequestRedraw() override;

  // Drawn over the picture on every present from now on (nullptr: none).
  // The display does not own it.
  void SetOverlay(PresentOverlay* overlay);
  // When the frame being drawn now will be on screen, on the monotonic
  // clock in ns: the middle of its time there, by the frame clock.
  std::int64_t FrameShownNs() const;
  // What SOLVENTIA_FRAME_LOG writes beside each frame's time: the song
  // position (order x 256 + row) the frame was drawn for.
  void SetDrawnPosition(std::function<unsigned()> position);
  // The way frames are shown since Open.
  PresentPath Path() const;
  // The window's pixels as the current frame shows in it (XRGB8888, rows
  // of `width`), without showing anything. False when not open.
  bool ReadWindow(std::vector<std::uint32_t>& pixels, int& width, int& height);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the video driver SDL settled on may serve the show: one that
// shows a window, or any at all when the user named one (`requested`, the
// value of SDL_VIDEODRIVER).
bool VideoDriverAcceptable(const char* driver, const char* requested);

// The path SOLVENTIA_PRESENT asks for: "gpu" or "cpu" (any case); nothing
// for anything else, which leaves the choice to the display.
std::optional<PresentPath> RequestedPresentPath(const char* text);

// Whether OpenGL's renderer string names a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe, swrast and the like).
bool SoftwareGlRenderer(const char* glRenderer);

}  // namespace sv
