#include "platform/frame_pacing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/frame.h"

namespace sv {

double ParseFrameRate(const char* text) {
  if (text == nullptr || text[0] == '\0') return kDefaultFrameRate;
  char* end = nullptr;
  const double hz = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(hz) || hz < 0.0) return kDefaultFrameRate;
  return hz;
}

FramePacer::FramePacer(double hz) {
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
  lastNs_ = due >= nowNs ? due : nowNs;
  return lastNs_;
}

std::int64_t FramePacer::NextAt(std::int64_t nowNs) const {
  if (periodNs_ == 0 || !started_) return nowNs;
  return std::max(lastNs_ + periodNs_, nowNs);
}

PictureLayout LayoutPicture(int outW, int outH) {
  PictureLayout layout;
  if (outW <= 0 || outH <= 0) return layout;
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
  layout.scale = std::max(1, std::min(layout.width / kScreenWidth, layout.height / kScreenHeight));
  return layout;
}

}  // namespace sv
