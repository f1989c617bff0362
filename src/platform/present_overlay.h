// Something drawn over the picture as the window shows it: after the
// enlargement, in window pixels, never into the show's own frame. Both ways
// of presenting compose it the same way.
#pragma once

#include "platform/enlarge.h"
#include "platform/frame_pacing.h"

namespace sv {

// A rectangle of window pixels.
struct WindowArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class PresentOverlay {
 public:
  virtual ~PresentOverlay() = default;
  // The part of a windowW x windowH window it draws on this frame, the
  // picture lying at `shown`; an empty area draws nothing and costs nothing.
  virtual WindowArea Area(const PictureLayout& shown, int windowW, int windowH) = 0;
  // Draws 0xAARRGGBB pixels into `canvas`, which covers `area` and starts
  // fully transparent; alpha 0 leaves the picture as it is, 255 covers it.
  virtual void Draw(const PixelRows& canvas, const WindowArea& area, const PictureLayout& shown) = 0;
};

// Lays the canvas of `area` over `window`, which holds XRGB8888 pixels.
// The area is clipped to the window.
void ComposeOverlay(const PixelRows& canvas, const WindowArea& area, const PixelRows& window);

}  // namespace sv
