// The show's window: the 320x200 RGB565 frame shown 4:3 in a resizable SDL2
// window with sharp pixels, paced by the frame clock, and the keyboard read
// from the same window's events.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace sv {

class SdlDisplay final : public Display, public Keyboard {
 public:
  SdlDisplay();
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // Opens the window "solventia 4". False when there is no display to show
  // it on: an invisible SDL driver counts only when SDL_VIDEODRIVER asks for
  // it. While open, SIGINT and SIGTERM count as ESC.
  bool Open() override;
  FrameBuffer Lock() override;
  void Unlock() override;
  // Shows the frame at the next tick of the frame clock (SOLVENTIA_HZ,
  // 70 by default, 0 for no waiting).
  void Present() override;
  void Close() override;

  // ESC pressed since the last test (even if released again), the window
  // closed, or SIGINT/SIGTERM received.
  bool EscPressed() override;
  void WaitForEsc() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whether the video driver SDL settled on may serve the show: one that
// shows a window, or any at all when the user named one (`requested`, the
// value of SDL_VIDEODRIVER).
bool VideoDriverAcceptable(const char* driver, const char* requested);

}  // namespace sv
