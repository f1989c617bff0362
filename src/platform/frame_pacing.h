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
// the clock starts again from it: missed ticks are not caught up. On the
// vertical blank (`keepTicks`) a frame that comes less than a tick late
// keeps its tick, as waiting for the blank makes every frame a little late.
class FramePacer {
 public:
  explicit FramePacer(double hz, bool keepTicks = false);
  // When the frame offered at `nowNs` is due (never before now, except on
  // a kept tick).
  std::int64_t PresentAt(std::int64_t nowNs);
  bool Waits() const { return periodNs_ > 0; }
  // When a frame offered at `nowNs` would be shown, without taking the tick.
  std::int64_t NextAt(std::int64_t nowNs) const;
  std::int64_t PeriodNs() const { return periodNs_; }

 private:
  std::int64_t periodNs_ = 0;
  std::int64_t lastNs_ = 0;
  bool started_ = false;
  bool keepTicks_ = false;
};

// The display's refreshes as the show can tell them: one every `periodNs`
// from one seen at `anchorNs`; a variable-refresh display (period 0)
// refreshes whenever a frame comes.
struct RefreshClock {
  std::int64_t periodNs = 0;
  std::int64_t anchorNs = 0;
  // The first refresh at or after `atNs`.
  std::int64_t NextAtOrAfter(std::int64_t atNs) const;
};

// The nanoseconds of one refresh at `hz` (0 for no known rate).
std::int64_t RefreshPeriodNs(double hz);

// Whether the frame due at `dueNs` reaches the screen: it does when a
// refresh comes before the next frame is due at `nextDueNs`, as each
// refresh shows the newest frame due. So on a display slower than the
// frame clock the frames left out are spread evenly, and on a faster one
// (or a variable one) every frame is shown.
bool FrameReachesScreen(const RefreshClock& refresh, std::int64_t dueNs, std::int64_t nextDueNs);

// How the 320x200 picture is enlarged. sharp: blocky at the largest whole
// factor that fits the 4:3 rectangle, then smooth to it; integer: whole
// factors only, across and down each, with the pixel shape nearest the 4:3
// picture's, black borders around; smooth: straight to the 4:3 rectangle.
enum class ScaleMode { kSharp, kInteger, kSmooth };

// The picture's place in a window of outW x outH pixels, and the whole
// factors of the blocky first enlargement across and down (at least 1;
// with `integer` they give the size itself).
struct PictureLayout {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int scaleAcross = 1;
  int scaleDown = 1;
};
PictureLayout LayoutPicture(int outW, int outH, ScaleMode mode = ScaleMode::kSharp);

// A window of width x height made small enough for a screen of screenW x
// screenH, its shape kept; as it is when it fits (or the screen is unknown).
struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};
WindowSize FitWindowToScreen(WindowSize wanted, WindowSize screen);

}  // namespace sv
