#include "effects/zoom_overlay.h"

#include <algorithm>

namespace sv {
namespace {

struct SpriteSetup {
  const EffectMember& picture;
  std::int32_t zoomMin, zoomMax, centreX, centreY, zoomStep;
};

constexpr SpriteSetup kSetups[ZoomOverlayEffect::kSprites] = {
    {kZoomPictures[0], 5, 850, 160, 50, 4},
    {kZoomPictures[1], 50, 850, 160, 100, 5},
    {kZoomPictures[2], 100, 850, 160, 150, -3},
};

}  // namespace

void ZoomOverlayEffect::Setup(const SetupEnv& env) {
  count_ = kSprites;
  for (int k = 0; k < kSprites; ++k) {
    const SpriteSetup& setup = kSetups[k];
    ZoomSprite& sprite = sprites_[k];
    PlanePicture picture = LoadPlanePicture(env.pictures, setup.picture);
    // Only the red plane is kept; the other two go at once.
    picture.green = {};
    picture.blue = {};
    sprite.plane = std::move(picture.red);
    sprite.width = picture.width;
    sprite.height = picture.height;
    if (sprite.width <= 0 || sprite.height <= 0 ||
        sprite.plane.size() < static_cast<std::size_t>(sprite.width) * sprite.height) {
      // Nothing loaded: a record of no size, which draws nothing.
      sprite.plane = {};
      sprite.width = 0;
      sprite.height = 0;
    }
    sprite.zoomMin = setup.zoomMin;
    sprite.zoomMax = setup.zoomMax;
    sprite.centreX = setup.centreX;
    sprite.centreY = setup.centreY;
    sprite.zoomStep = setup.zoomStep;
    sprite.zoom = 256;
    sprite.active = 0;
    sprite.rows.assign(static_cast<std::size_t>(sprite.height), 0);
    for (int row = 0; row < sprite.height; ++row) sprite.rows[row] = row * sprite.width;
  }
  sprites_[0].active = 1;
  started_ = 1;
}

void ZoomOverlayEffect::StartNextZoomSprite() {
  started_ = std::min(started_ + 1, count_);
  sprites_[started_ - 1].active = 1;
}

void ZoomOverlayEffect::Draw(FrameBuffer frame) {
  // A record started here is drawn in the same call when it comes later.
  for (int k = 0; k < count_; ++k) {
    ZoomSprite& sprite = sprites_[k];
    if (!sprite.active) continue;
    DrawZoomSprite(frame, sprite);
    // The last record runs on past its limit for ever; let its zoom wrap as
    // 32-bit arithmetic would rather than overflow.
    sprite.zoom = static_cast<std::int32_t>(static_cast<std::uint32_t>(sprite.zoom) +
                                            static_cast<std::uint32_t>(sprite.zoomStep));
    if (sprite.zoom > sprite.zoomMax || sprite.zoom < sprite.zoomMin) {
      sprite.active = 0;
      StartNextZoomSprite();
    }
  }
}

void ZoomOverlayEffect::DrawZoomSprite(FrameBuffer frame, const ZoomSprite& sprite) {
  // 64-bit intermediates give the same values as the 32-bit ones wherever
  // those do not overflow.
  const std::int64_t z = sprite.zoom;
  const std::int64_t width = sprite.width;
  const std::int64_t height = sprite.height;
  if (z == 0 || width <= 0 || height <= 0) return;
  const std::int64_t size = width * height;
  if (sprite.plane.size() < static_cast<std::size_t>(size) || sprite.rows.size() < static_cast<std::size_t>(height)) {
    return;
  }
  const std::int64_t lastRow = height - 1;
  const std::int64_t cx = sprite.centreX;
  const std::int64_t cy = sprite.centreY;

  const std::int64_t hw = (width * 256) / (2 * z);
  const std::int64_t hh = (lastRow * 256) / (2 * z);
  std::int64_t x0 = cx - hw, x1 = cx + hw, y0 = cy - hh, y1 = cy + hh;
  if (x0 < 0) x0 = 0;
  if (x1 > kScreenWidth) x1 = kScreenWidth;
  if (y0 < 0) y0 = 0;
  if (y1 > kScreenHeight) y1 = kScreenHeight;
  if (x0 >= x1 || y0 >= y1) return;

  std::int64_t u0 = ((width >> 1) - (((cx - x0) * z) >> 8)) * 256;
  if (u0 < 0) u0 = 0;
  std::int64_t v = ((lastRow >> 1) - (((cy - y0) * z) >> 8)) * 256;
  if (v < 0) v = 0;

  const std::uint8_t* plane = sprite.plane.data();
  // The right-hand samples of a row's last column are the next row's first
  // pixels; a sample at or past the end of the plane is taken from the row
  // above instead, so the last row blends with itself.
  auto sample = [&](std::int64_t index) -> int {
    if (index >= size) index -= ((index - size) / width + 1) * width;
    return plane[index];
  };
  auto drawRow = [&]<bool kNearEnd>(Pixel* out, std::int64_t base, int fv) {
    std::int64_t u = u0;
    for (std::int64_t x = x0; x < x1; ++x, u += z) {
      const std::int64_t s = base + (u >> 8);
      const int fu = static_cast<int>(u & 255);
      int p00, p01, p10, p11;
      if constexpr (kNearEnd) {
        p00 = sample(s);
        p01 = sample(s + 1);
        p10 = sample(s + width);
        p11 = sample(s + width + 1);
      } else {
        const std::uint8_t* texel = plane + s;
        p00 = texel[0];
        p01 = texel[1];
        p10 = texel[width];
        p11 = texel[width + 1];
      }
      const int top = p00 + (((p01 - p00) * fu) >> 8);
      const int bottom = p10 + (((p11 - p10) * fu) >> 8);
      const int g = top + (((bottom - top) * fv) >> 8);
      if (g != 0) out[x] = PackRgb565(static_cast<unsigned>(g), static_cast<unsigned>(g), static_cast<unsigned>(g));
    }
  };
  // u grows along a row (z > 0 here), so its last column reads furthest.
  const std::int64_t uLast = u0 + (x1 - 1 - x0) * z;
  for (std::int64_t y = y0; y < y1; ++y, v += z) {
    const std::int64_t row = v >> 8;
    if (row >= height) break;  // past the picture's last row: nothing more to read
    const std::int64_t base = sprite.rows[static_cast<std::size_t>(row)];
    const int fv = static_cast<int>(v & 255);
    Pixel* out = frame.data() + y * kScreenWidth;
    // Only rows whose furthest sample reaches the plane's end need the guard.
    if (base + (uLast >> 8) + width + 1 < size) {
      drawRow.operator()<false>(out, base, fv);
    } else {
      drawRow.operator()<true>(out, base, fv);
    }
  }
}

void ZoomOverlayEffect::Release() {
  for (ZoomSprite& sprite : sprites_) {
    sprite.plane = {};
    sprite.rows = {};
  }
}

}  // namespace sv
