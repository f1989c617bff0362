#include "effects/circling_window.h"

#include <algorithm>
#include <cmath>

namespace sv {
namespace {

// Stand-in when the picture is missing or too small: the smallest picture
// a window of quarter-size swings always fits in.
constexpr int kFallbackWidth = kCirclingWindowPicture.width;
constexpr int kFallbackHeight = kCirclingWindowPicture.height;
static_assert(kFallbackWidth == 2 * kScreenWidth && kFallbackHeight == 2 * kScreenHeight);

void FillSwings(int width, int height, std::vector<std::int32_t>& swingX, std::vector<std::int32_t>& swingY) {
  const int quarterW = width / 4;
  const int quarterH = height / 4;
  swingX.assign(320, 0);
  swingY.assign(320, 0);
  for (int i = 0; i < 320; ++i) {
    const double s = std::sin(i * 0.02454369260617026);
    swingX[i] = static_cast<std::int32_t>(s * quarterW);
    swingY[i] = static_cast<std::int32_t>(s * quarterH);
  }
}

}  // namespace

void CirclingWindowEffect::Setup(const SetupEnv& env) {
  picture_ = LoadHicolorPicture(env.pictures, kCirclingWindowPicture);
  bool fits = picture_.width > 0 && picture_.height > 0 &&
              picture_.pixels.size() >= static_cast<std::size_t>(picture_.width) * picture_.height;
  if (fits) {
    FillSwings(picture_.width, picture_.height, swingX_, swingY_);
    // Every window on the path must lie inside the picture's rows and columns;
    // the swings' exact extremes decide, so a picture just big enough is kept.
    for (int phase = 0; phase < 256 && fits; ++phase) {
      const int x0 = picture_.width / 4 + swingX_[phase + 64];
      const int y0 = picture_.height / 4 + swingY_[phase];
      fits = x0 >= 0 && y0 >= 0 && x0 + kScreenWidth <= picture_.width && y0 + kScreenHeight <= picture_.height;
    }
  }
  if (!fits) {
    picture_.pixels.assign(static_cast<std::size_t>(kFallbackWidth) * kFallbackHeight, 0);
    picture_.width = kFallbackWidth;
    picture_.height = kFallbackHeight;
    FillSwings(picture_.width, picture_.height, swingX_, swingY_);
  }
}

void CirclingWindowEffect::Draw(FrameBuffer frame) {
  if (picture_.pixels.empty()) return;  // not set up
  const int width = picture_.width;
  const int x0 = OriginX();
  const int y0 = OriginY();
  for (int y = 0; y < kScreenHeight; ++y) {
    const Pixel* source = picture_.pixels.data() + static_cast<std::size_t>(y0 + y) * width + x0;
    std::copy_n(source, kScreenWidth, frame.data() + y * kScreenWidth);
  }
  phase_ = (phase_ + 1) & 255;
}

void CirclingWindowEffect::Release() {
  picture_ = {};
  swingX_ = {};
  swingY_ = {};
}

}  // namespace sv
