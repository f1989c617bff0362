#include "platform/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "common/frame.h"

namespace sv {

double ParseFrameRate(const char* text) {
  if (text == nullptr || text[0] == '\0') return kDefaultFrameRate;
  char* end = nullptr;
  const double hz = std::strtod(text, &end);
  // strtod accepts infinity and NaN, hence the finite check; 0 passes and makes FramePacer return
  // the current time without waiting.
  if (end == text || *end != '\0' || !std::isfinite(hz) || hz < 0.0) return kDefaultFrameRate;
  return hz;
}

FramePacer::FramePacer(double hz, bool keepTicks) : keepTicks_(keepTicks) {
  // Rates below one frame a minute would be silly; treat them as "don't wait" too.
  if (hz > 1.0 / 60.0) periodNs_ = static_cast<std::int64_t>(std::llround(1e9 / hz));
}

std::int64_t FramePacer::PresentAt(std::int64_t nowNs) {
  if (periodNs_ == 0) return nowNs;
  if (!started_) {
    started_ = true;
    lastNs_ = nowNs;
    return nowNs;
  }
  const std::int64_t due = lastNs_ + periodNs_;
  const bool kept = due >= nowNs || (keepTicks_ && nowNs - due < periodNs_);
  lastNs_ = kept ? due : nowNs;
  return lastNs_;
}

std::int64_t FramePacer::NextAt(std::int64_t nowNs) const {
  if (periodNs_ == 0 || !started_) return nowNs;
  const std::int64_t due = lastNs_ + periodNs_;
  const bool kept = due >= nowNs || (keepTicks_ && nowNs - due < periodNs_);
  return kept ? due : nowNs;
}

std::int64_t RefreshClock::NextAtOrAfter(std::int64_t atNs) const {
  if (periodNs <= 0) return atNs;
  const std::int64_t since = atNs - anchorNs;
  // Whole periods from the anchor, rounded up (also before it).
  std::int64_t periods = since / periodNs;
  if (periods * periodNs < since) ++periods;
  return anchorNs + periods * periodNs;
}

std::int64_t RefreshPeriodNs(double hz) {
  if (!(hz > 0) || !std::isfinite(hz)) return 0;
  return static_cast<std::int64_t>(std::llround(1e9 / hz));
}

bool FrameReachesScreen(const RefreshClock& refresh, std::int64_t dueNs, std::int64_t nextDueNs) {
  return refresh.NextAtOrAfter(dueNs) < nextDueNs;
}

namespace {

// A 320x200 picture shown 4:3 has pixels 5 wide for 6 high.
constexpr double kPixelShape = 5.0 / 6.0;
// Pixel shapes within this much of it count as right: the largest such
// picture wins over a smaller one that is closer still.
constexpr double kShapeSlack = 0.05;

// The whole factors across and down for `integer`.
std::pair<int, int> IntegerFactors(int outW, int outH) {
  const int mostAcross = std::max(1, outW / kScreenWidth);
  const int mostDown = std::max(1, outH / kScreenHeight);
  std::pair<int, int> best{1, 1};
  std::pair<int, int> closest{1, 1};
  double closestError = 1e9;
  std::int64_t bestArea = 0;
  for (int down = 1; down <= mostDown; ++down) {
    for (int across = 1; across <= mostAcross; ++across) {
      const double shape = static_cast<double>(across) / static_cast<double>(down);
      const double error = std::fabs(std::log(shape / kPixelShape));
      const std::int64_t area = static_cast<std::int64_t>(across) * down;
      if (error <= std::log1p(kShapeSlack) && area > bestArea) {
        best = {across, down};
        bestArea = area;
      }
      if (error < closestError - 1e-12 ||
          (error < closestError + 1e-12 && area > static_cast<std::int64_t>(closest.first) * closest.second)) {
        closest = {across, down};
        closestError = std::min(closestError, error);
      }
    }
  }
  return bestArea > 0 ? best : closest;
}

}  // namespace

PictureLayout LayoutPicture(int outW, int outH, ScaleMode mode) {
  PictureLayout layout;
  if (outW <= 0 || outH <= 0) return layout;
  if (mode == ScaleMode::kInteger) {
    const auto [across, down] = IntegerFactors(outW, outH);
    layout.scaleAcross = across;
    layout.scaleDown = down;
    // A window smaller than the frame shows it cut, as any whole factor would.
    layout.width = std::min(outW, kScreenWidth * across);
    layout.height = std::min(outH, kScreenHeight * down);
    layout.x = (outW - layout.width) / 2;
    layout.y = (outH - layout.height) / 2;
    return layout;
  }
  // The widest 4:3 rectangle that fits.
  if (static_cast<std::int64_t>(outW) * 3 > static_cast<std::int64_t>(outH) * 4) {
    layout.height = outH;
    layout.width = static_cast<int>(static_cast<std::int64_t>(outH) * 4 / 3);
  } else {
    layout.width = outW;
    layout.height = static_cast<int>(static_cast<std::int64_t>(outW) * 3 / 4);
  }
  layout.x = (outW - layout.width) / 2;
  layout.y = (outH - layout.height) / 2;
  if (mode == ScaleMode::kSharp) {
    layout.scaleAcross = std::max(1, std::min(layout.width / kScreenWidth, layout.height / kScreenHeight));
    layout.scaleDown = layout.scaleAcross;
  }
  return layout;
}

WindowSize FitWindowToScreen(WindowSize wanted, WindowSize screen) {
  if (screen.width <= 0 || screen.height <= 0 || wanted.width <= 0 || wanted.height <= 0) return wanted;
  if (wanted.width <= screen.width && wanted.height <= screen.height) return wanted;
  // The side that overshoots more sets the shrink.
  if (static_cast<std::int64_t>(wanted.width) * screen.height >= static_cast<std::int64_t>(wanted.height) * screen.width) {
    return {screen.width, static_cast<int>(static_cast<std::int64_t>(wanted.height) * screen.width / wanted.width)};
  }
  return {static_cast<int>(static_cast<std::int64_t>(wanted.width) * screen.height / wanted.height), screen.height};
}

}  // namespace sv
