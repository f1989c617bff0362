// When frames are shown, and where the 320x200 picture goes in the window.
#pragma once

#include <cstdint>

namespace sv {

// The show's frame clock: 70 Hz, the rate of the 320x200 mode the effects'
// speed was made for.
inline constexpr double kDefaultFrameRate = 70.0;

// The rate from SOLVENTIA_HZ's text: a number >= 0 (0: no waiting); the
// default when it is missing or not a usable number.
double ParseFrameRate(const char* text);

// Ticks of the frame clock. A frame that comes late is shown at once and
// the clock starts again from it: missed ticks are not caught up.
class FramePacer {
 public:
  explicit FramePacer(double hz);
  // When the frame offered at `nowNs` is to be shown (never before now).
  std::int64_t PresentAt(std::int64_t nowNs);
  bool Waits() const { return periodNs_ > 0; }
  // When a frame offered at `nowNs` would be shown, without taking the tick.
  std::int64_t NextAt(std::int64_t nowNs) const;
  std::int64_t PeriodNs() const { return periodNs_; }

 private:
  std::int64_t periodNs_ = 0;
  std::int64_t lastNs_ = 0;
  bool started_ = false;
};

// The picture's place in a window of outW x outH pixels: the largest 4:3
// rectangle, centred, and the integer factor of the sharp first enlargement
// (the largest that fits that rectangle, at least 1).
struct PictureLayout {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scale = 1;
};
PictureLayout LayoutPicture(int outW, int outH);

}  // namespace sv
