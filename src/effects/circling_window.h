// Slot 1: Window circling over a large picture.
#pragma once

#include <vector>

#include "effects/effect.h"

namespace sv {

class CirclingWindowEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Read-only views for checks.
  int PictureWidth() const { return picture_.width; }
  int PictureHeight() const { return picture_.height; }
  int Phase() const { return phase_; }
  // Top-left corner of the window the next draw shows.
  int OriginX() const { return picture_.width / 4 + swingX_[phase_ + 64]; }
  int OriginY() const { return picture_.height / 4 + swingY_[phase_]; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(phase_);
  }

 private:
  HicolorPicture picture_;            // "fab.jpg"
  std::vector<std::int32_t> swingX_;  // 320 entries: a quarter turn past one full turn
  std::vector<std::int32_t> swingY_;
  int phase_ = 0;  // the phase of both swings
};

}  // namespace sv
