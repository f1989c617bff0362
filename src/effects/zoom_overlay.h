// Slot 15: Zooming picture overlay.
#pragma once

#include <array>
#include <vector>

#include "effects/effect.h"

namespace sv {

class ZoomOverlayEffect {
 public:
  // One zooming greyscale picture.
  struct ZoomSprite {
    std::vector<std::uint8_t> plane;  // the picture's red plane, used as grey levels
    std::vector<std::int32_t> rows;   // rows[k] = k * width
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t zoomMin = 0;   // the record ends when its zoom falls below this
    std::int32_t zoomMax = 0;   // or rises above this
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t zoomStep = 0;
    std::int32_t zoom = 0;      // texel step per screen pixel in 256ths: 256 is 1:1
    std::int32_t active = 0;
  };
  static constexpr int kSprites = 3;

  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Draws one record at its current zoom; texels that mix to 0 are see-through.
  static void DrawZoomSprite(FrameBuffer frame, const ZoomSprite& sprite);

  // Read-only views for checks.
  const ZoomSprite& Sprite(int k) const { return sprites_[k]; }
  int Started() const { return started_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    for (ZoomSprite& sprite : sprites_) {
      visit(sprite.zoom);
      visit(sprite.active);
    }
    visit(count_);
    visit(started_);
  }

 private:
  void StartNextZoomSprite();

  std::array<ZoomSprite, kSprites> sprites_;
  int count_ = 0;
  int started_ = 0;
};

}  // namespace sv
