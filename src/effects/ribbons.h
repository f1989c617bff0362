// Slot 2: Additive glowing ribbons.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/code_path.h"
#include "common/geometry.h"
#include "effects/effect.h"

namespace sv {

struct RibbonColour {
  std::uint8_t red, green, blue;
};

// One ribbon position: the heads use every field, the trail sections only
// the moved ends, the screen points, the phases, the stretch and the path.
struct RibbonSegment {
  Vec3 baseA, baseB;
  Vec3 endA, endB;
  ScreenPoint screenA, screenB;
  float spread = 0;
  float phase1 = 0;
  float stretch = 0;
  float rate2 = 0;
  float phase2 = 0;
  float phase3 = 0;
  float rate3 = 0;
  Vec3 path;
};

// The three persistent colour planes, 320x200 each, never overlapping.
struct RibbonPlaneRefs {
  std::uint8_t* red;
  std::uint8_t* green;
  std::uint8_t* blue;
};

// The spans and the fade sixteen bytes at a time, or one by one.
inline constexpr CodePath kRibbonPaths[] = {CodePath::kPlain, CodePath::kSse2};
inline constexpr CodePath kRibbonPath = kSse2OrPlain;

class RibbonsEffect {
 public:
  static constexpr int kRibbons = 4;
  static constexpr int kSections = 50;

  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // The drawing steps, on any set of planes.
  static void Turn2D(float theta, float& p, float& q);
  static void Project(const Vec3& end, ScreenPoint& screen);
  static void AdvanceRibbonHead(RibbonSegment& head);
  static void PlaceRibbonSection(RibbonSegment& section, const RibbonSegment& head, float e1, float e2, float e3);
  static void FillAddTriangle(const RibbonPlaneRefs& planes, ScreenPoint p1, ScreenPoint p2, ScreenPoint p3,
                              RibbonColour colour, CodePath path = kRibbonPath);
  // Adds colour on [min(x1, x2), max(x1, x2)) of row y, running on into the
  // neighbouring rows; whatever falls before or after the planes is dropped.
  // `path` must run here (PathRuns).
  static void AddSpan(const RibbonPlaneRefs& planes, std::int64_t x1, std::int64_t x2, int y, RibbonColour colour,
                      CodePath path = kRibbonPath);
  // Fades the planes by 6 and shows them, with the two corner copies.
  static void FadeAndShow(const RibbonPlaneRefs& planes, FrameBuffer frame, CodePath path = kRibbonPath);

  // Read-only views of the state.
  const RibbonSegment& Head(int ribbon) const { return heads_[ribbon]; }
  const RibbonSegment& Section(int ribbon, int n) const { return trails_[ribbon * kSections + n]; }
  RibbonColour Colour(int ribbon) const { return colours_[ribbon]; }
  std::array<float, 3> Accumulators() const { return {alpha1_, alpha2_, alpha3_}; }
  const std::vector<std::uint8_t>& Red() const { return red_; }
  const std::vector<std::uint8_t>& Green() const { return green_; }
  const std::vector<std::uint8_t>& Blue() const { return blue_; }

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(red_);
    visit(green_);
    visit(blue_);
    visit(heads_);
    visit(trails_);
    visit(alpha1_);
    visit(alpha2_);
    visit(alpha3_);
  }

 private:
  std::vector<std::uint8_t> red_, green_, blue_;
  std::array<RibbonSegment, kRibbons> heads_{};
  std::vector<RibbonSegment> trails_;
  std::array<RibbonColour, kRibbons> colours_{};
  float alpha1_ = 0;
  float alpha2_ = 0;
  float alpha3_ = 0;
};

}  // namespace sv
