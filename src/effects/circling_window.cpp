#include "effects/circling_window.h"

#include <algorithm>
#include <cmath>

namespace sv {
namespace {

// The window's origin reaches (W/2, H/2), so the picture must be at least
// twice the screen in each direction.
constexpr int kMinWidth = 2 * kScreenWidth;
constexpr int kMinHeight = 2 * kScreenHeight;

}  // namespace

void CirclingWindowEffect::Setup(const SetupEnv& env) {
  picture_ = LoadHicolorPicture(env.pictures, "fab.jpg");
  if (picture_.width < kMinWidth || picture_.height < kMinHeight ||
      picture_.pixels.size() < static_cast<std::size_t>(picture_.width) * picture_.height) {
    picture_.pixels.assign(static_cast<std::size_t>(kMinWidth) * kMinHeight, 0);
    picture_.width = kMinWidth;
    picture_.height = kMinHeight;
  }
  const int quarterW = picture_.width / 4;
  const int quarterH = picture_.height / 4;
  swingX_.assign(320, 0);
  swingY_.assign(320, 0);
  for (int i = 0; i < 320; ++i) {
    const double s = std::sin(i * 0.02454369260617026);
    swingX_[i] = static_cast<std::int32_t>(s * quarterW);
    swingY_[i] = static_cast<std::int32_t>(s * quarterH);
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
  a_ = (a_ + 1) & 255;
  b_ = (b_ + 1) & 255;
}

void CirclingWindowEffect::Release() {
  picture_ = {};
  swingX_ = {};
  swingY_ = {};
}

}  // namespace sv
