// Slot 4: Mesh-warped palette fire.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/code_path.h"
#include "effects/effect.h"

namespace sv {

inline constexpr int kFireWidth = 160;
inline constexpr int kFireHeight = 200;
inline constexpr int kFireFieldBytes = kFireWidth * kFireHeight;
inline constexpr int kFireMeshColumns = 11;
inline constexpr int kFireMeshRows = 13;
inline constexpr int kFireMeshNodes = kFireMeshColumns * kFireMeshRows;

// One node of the spring mesh; its rest position is (16 column, 16 row).
struct FireNode {
  float x = 0, y = 0, vx = 0, vy = 0;
};

// Node (column j, row i) is at index i * 11 + j.
using FireMeshView = std::span<FireNode, kFireMeshNodes>;

// One physics step: impulses from every interior node to its eight
// neighbours, then the interior nodes move and are damped.
void FireSpringStep(FireMeshView mesh);

// The warp's paths: eight pixel rows side by side, or one by one.
inline constexpr CodePath kFireWarpPaths[] = {CodePath::kPlain, CodePath::kSse2};
inline constexpr CodePath kFireWarpPath = kSse2OrPlain;

// Resamples rows 0..191 of `heat` into `source` through the mesh's cells.
// `path` must run here (PathRuns).
void FireWarp(std::span<const FireNode, kFireMeshNodes> mesh, const std::uint8_t* heat, std::uint8_t* source,
              CodePath path = kFireWarpPath);

class FireEffect {
 public:
  void Setup(const SetupEnv& env);
  void Draw(FrameBuffer frame);
  void Release();

  // The three heat fields, each 160 x 200 bytes.
  const std::uint8_t* Source() const { return fields_.data(); }
  const std::uint8_t* Heat() const { return fields_.data() + kFireFieldBytes; }
  const std::uint8_t* Cooling() const { return fields_.data() + 2 * kFireFieldBytes; }
  // Red, green, blue of palette entry n.
  std::array<std::uint8_t, 3> PaletteEntry(int n) const {
    return {palette_[3 * n], palette_[3 * n + 1], palette_[3 * n + 2]};
  }
  std::span<const FireNode, kFireMeshNodes> Mesh() const { return std::span<const FireNode, kFireMeshNodes>(mesh_.data(), kFireMeshNodes); }
  int RingPhase() const { return ringPhase_; }
  float Amp() const { return amp_; }
  int Count() const { return count_; }
  int Phase() const { return phase_; }

  // Where on the ring the spots' radius wobble starts at frame counter t.
  static int RingStart(int t);

  // Calls visit(member) for everything a draw changes, in a fixed order:
  // the show's snapshots keep and restore these (driver/seek.h).
  template <class Visit>
  void VisitState(Visit& visit) {
    visit(fields_);
    visit(mesh_);
    visit(ringPhase_);
    visit(amp_);
    visit(step_);
    visit(count_);
    visit(phase_);
  }

 private:
  void BuildMesh(Random& random);
  void BuildFields(Random& random);
  void LoadPalette(const PictureSource& pictures);
  void HotRing();

  // W, T and U back to back: the set-up's smoothing and noise passes read
  // past the end of one field into the start of the next on purpose.
  std::vector<std::uint8_t> fields_;
  std::vector<std::uint8_t> palette_;  // 256 x (red, green, blue)
  std::array<Pixel, 256> packedPalette_{};  // the same entries as frame pixels
  // The hot ring's trigonometry, which depends only on the spot number i
  // (cos a, sin a) and on m = -512..1024 (the radius wobble's two factors).
  std::vector<double> spotCos_, spotSin_;
  std::vector<double> wobbleCos_, wobbleSin_;
  std::vector<FireNode> mesh_;
  std::array<std::uint8_t, kFireWidth> row_{};
  std::int32_t ringPhase_ = 0;  // where the hot ring starts, 0..700 and round again
  float amp_ = 0.0f;
  float step_ = 0.2f;
  std::int32_t count_ = 1;
  int phase_ = 0;
};

}  // namespace sv
