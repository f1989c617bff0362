// Slot 3: Spring ring over a picture.
#pragma once

#include <array>
#include <vector>

#include "common/geometry.h"
#include "effects/effect.h"

namespace sv {

class SpringRingEffect {
 public:
  static constexpr int kRimPoints = 120;
  static constexpr Pixel kWhite = 0xFFFF;
  static constexpr Pixel kRed = 0xF800;

  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // Read-only views of the ring, relative to the screen centre.
  const std::array<Vec2, kRimPoints>& Positions() const { return position_; }
  const std::array<Vec2, kRimPoints>& Velocities() const { return velocity_; }
  Vec2 Hub() const { return hub_; }

  // The ring's building blocks, open for checks of their edge cases.
  void StepSpringRing();
  void DrawRingFan(FrameBuffer frame) const;
  static void FillFlatTriangle(FrameBuffer frame, const int xs[3], const int ys[3], Pixel colour);

  // Lets a check place the ring anywhere.
  void SetPoint(int i, Vec2 position, Vec2 velocity) {
    position_[i] = position;
    velocity_[i] = velocity;
  }
  void SetHub(Vec2 hub) { hub_ = hub; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(position_);
    visit(velocity_);
    visit(hub_);
  }

 private:
  std::array<Vec2, kRimPoints> position_{};
  std::array<Vec2, kRimPoints> velocity_{};
  std::array<Vec2, kRimPoints> force_{};
  Vec2 hub_{};
  std::vector<Pixel> background_;  // "mech.jpg", its first 64000 pixels used
};

}  // namespace sv
