// The show's window: the 320x200 RGB565 frame shown 4:3 in a resizable SDL2
// window with sharp pixels, paced by the frame clock, and the keyboard read
// from the same window's events.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gl_probe.h"
#include "platform/platform.h"
#include "platform/present_choice.h"
#include "platform/present_overlay.h"
#include "platform/settings.h"
#include "platform/viewer_controls.h"

namespace sv {

class SdlDisplay final : public Display, public Keyboard, public ViewerWindow {
 public:
  // `settings`: the frame clock, the way to present, the frame log, the
  // window's choices.
  explicit SdlDisplay(const Settings& settings = ReadEnvironment());
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Starts asking, in a child process, whether OpenGL here runs on the
  // CPU, so that Open neither waits for the answer nor loads OpenGL where it
  // does. Only where Open would ask at all (a GPU device, nothing forced).
  // Call it early, while the process has no other threads.
  void ProbeEarly();
  // Starts SDL's video (the X connection, its extensions) and its game
  // controllers, which Open then finds running; held until Close.
  void Prepare() override;
  // Opens the window "solventia 4". False when there is no display to show
  // it on: an invisible SDL driver counts only when SDL_VIDEODRIVER asks for
  // it. While open, SIGINT and SIGTERM count as ESC.
  bool Open() override;
  FrameBuffer Lock() override;
  void Unlock() override;
  // Prepares the picture in the window, waits for the next tick of the
  // frame clock (Settings::frameRate: 70 by default, 0 for no waiting) and only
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
  // Whether the surface path's picture goes out through a streaming texture
  // on SDL's renderer (for its vertical blank) since Open.
  bool SurfaceOnRenderer() const;
  // Whether frames go out on the display's vertical blank (sync) since Open.
  bool OnTheBlank() const;
  // When the frame of the last Present is expected on screen, in NowNs()'s
  // nanoseconds: the blank it went out on, else the moment it was handed
  // over; 0 when it was left out (a display slower than the frame clock).
  std::int64_t ExpectedOnScreenNs() const;
  // The window's pixels as the current frame shows in it (XRGB8888, rows
  // of `width`), without showing anything. False when not open.
  bool ReadWindow(std::vector<std::uint32_t>& pixels, int& width, int& height);

 private:
  bool OpenQuietly();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv
