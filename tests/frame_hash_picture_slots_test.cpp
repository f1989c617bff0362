// Frame hashes of the picture-mapping slots over long runs, on fixed noise
// pictures through the real loaders. The values were taken from the plain
// per-pixel versions of the draws; any faster draw must keep every frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "effects/circling_window.h"
#include "effects/floor.h"
#include "effects/polar_plasma.h"
#include "effects/sectors.h"
#include "effects/spring_ring.h"
#include "effects/twin_planes.h"
#include "effects/zoom_overlay.h"
#include "support/fixture.h"
#include "support/frame_hash.h"

namespace sv {
namespace {


// Noise with black blocks, so the overlay also has see-through texels.
std::vector<std::uint8_t> HoledNoise(int width, int height, std::uint32_t seed) {
  std::vector<std::uint8_t> rgb = test::NoiseRgb(width, height, seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (((x >> 3) + (y >> 3)) % 3 == 0) {
        for (int k = 0; k < 3; ++k) rgb[(static_cast<std::size_t>(y) * width + x) * 3 + k] = 0;
      }
    }
  }
  return rgb;
}

class FrameHashTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new test::TempDir;
    auto noise = [](int w, int h, std::uint32_t seed) { return test::Jpeg(test::NoiseRgb(w, h, seed), w, h); };
    auto holed = [](int w, int h, std::uint32_t seed) { return test::Jpeg(HoledNoise(w, h, seed), w, h); };
    ASSERT_TRUE(WriteArchive(dir->File("pvorn.qpk"), {
                                                         {"fab.jpg", noise(646, 403, 21)},
                                                         {"mech.jpg", noise(320, 200, 22)},
                                                         {"ranzig2.jpg", noise(256, 256, 23)},
                                                         {"ranzig3.jpg", noise(256, 256, 24)},
                                                         {"zm_s4.jpg", holed(400, 120, 25)},
                                                         {"zm_qrb.jpg", holed(173, 151, 26)},
                                                         {"zm_vornm.jpg", holed(256, 97, 27)},
                                                     }));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    pictures.archive.path = dir->File("pvorn.qpk");
    pictures.errors = nullptr;
  }
  SetupEnv Env() { return SetupEnv{random, pictures}; }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
  // Draws frames first..last with draw(n), checks the frames `pinned` names
  // against their own hashes, and gives the hash of the whole run.
  template <class Draw>
  std::uint32_t HashRun(int first, int last, Draw draw, std::initializer_list<std::pair<int, std::uint32_t>> pinned) {
    test::FrameHash32 all;
    for (int n = first; n <= last; ++n) {
      draw(n);
      all.Add(pixels);
      for (const auto& [at, hash] : pinned) {
        if (n == at) {
          EXPECT_EQ(test::Fnv(pixels), hash) << "frame " << n;
        }
      }
    }
    return all.Value();
  }

  static test::TempDir* dir;
  Random random;
  PictureSource pictures;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0x1234);
};

test::TempDir* FrameHashTest::dir = nullptr;

TEST_F(FrameHashTest, CirclingWindow) {
  CirclingWindowEffect fx;
  fx.Setup(Env());
  EXPECT_EQ(HashRun(1, 300, [&](int) { fx.Draw(Frame()); }, {{1, 0xf2ef8d1bu}}), 0x9eca88ffu);
}

// Long enough for rim points to reach the borders and the hub to drift.
TEST_F(FrameHashTest, SpringRing) {
  SpringRingEffect fx;
  fx.Setup(Env());
  EXPECT_EQ(HashRun(1, 1500, [&](int) { fx.Draw(Frame()); }, {{1, 0x1fa59a1au}}), 0xaab5dc85u);
  EXPECT_NE(fx.Hub().y, 0.0f);  // stopped points have moved the hub
}

TEST_F(FrameHashTest, TwinPlanes) {
  TwinPlanesEffect fx;
  fx.Setup(Env());
  EXPECT_EQ(HashRun(1, 300, [&](int) { fx.Draw(Frame()); }, {{1, 0xacaf3f57u}, {2, 0x0c12fe00u}}), 0xe4fef1c8u);
}

TEST_F(FrameHashTest, FloorAndItsFadeIn) {
  TwinPlanesEffect planes;
  planes.Setup(Env());
  FloorEffect fx;
  fx.Setup(Env(), planes);
  EXPECT_EQ(HashRun(0, 255, [&](int level) { fx.DrawFadeIn(Frame(), level); }, {{1, 0x5fa62dc5u}}), 0xad5389e2u);
  EXPECT_EQ(HashRun(1, 300, [&](int) { fx.Draw(Frame()); }, {{1, 0x19b23c71u}}), 0x46a396f5u);
}

TEST_F(FrameHashTest, SectorsAndTheClosingFade) {
  PolarPlasmaEffect polar;
  polar.Setup(Env());
  TwinPlanesEffect planes;
  planes.Setup(Env());
  SectorsEffect fx;
  fx.Setup(Env(), polar, planes);
  EXPECT_EQ(HashRun(1, 300, [&](int) { fx.Draw(Frame()); }, {{1, 0x498da376u}}), 0x98893bceu);
  auto fade = [&](int level) { fx.DrawFadeOut(Frame(), level); };
  EXPECT_EQ(HashRun(1, 255, fade, {{1, 0xedcf8520u}}), 0x56cf6c2au);
}

// The whole sequence: every record, its clipping at small zooms, and the
// last record running on to negative zooms that draw nothing.
TEST_F(FrameHashTest, ZoomOverlay) {
  ZoomOverlayEffect fx;
  fx.Setup(Env());
  auto draw = [&](int n) {
    for (int i = 0; i < kScreenPixels; ++i) pixels[i] = static_cast<Pixel>(i * 7 + n);
    fx.Draw(Frame());
  };
  EXPECT_EQ(HashRun(1, 620, draw, {{1, 0xdcfb14a2u}}), 0xca454633u);
  EXPECT_LT(fx.Sprite(2).zoom, 0);
}

}  // namespace
}  // namespace sv
