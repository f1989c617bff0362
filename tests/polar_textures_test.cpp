/*
 * Sets up PolarTexturesEffect together with the two effects whose maps it uses, over an archive
 * written for the test, and compares its texel indices and drawn pixels with values worked out
 * here. SetUpWith has to run before anything is drawn, and it sets up the polar and twin effects
 * before the one that takes them. Draw uses the counters as they stand and then advances them, so
 * the values expected of a frame depend on how many draws came before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/polar_textures.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

class PolarTexturesTest : public ::testing::Test {
 protected:
  void SetUpWith(const std::vector<ArchiveMember>& members) {
    pictures.archive.path = dir.File("t.qpk");
    pictures.errors = nullptr;
    ASSERT_TRUE(WriteArchive(pictures.archive.path, members));
    const SetupEnv env{random, pictures};
    polar.Setup(env);
    twin.Setup(env);
    effect.Setup(env, polar, twin);
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
  int Light(int i) const { return twin.SpotlightMap()[i]; }

  test::TempDir dir;
  Random random;
  PictureSource pictures;
  PolarPlasmaEffect polar;
  TwinPlanesEffect twin;
  PolarTexturesEffect effect;
  // Braces around the two arguments would make a vector of two elements; the parentheses give
  // kScreenPixels black ones.
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
};

TEST_F(PolarTexturesTest, TexelIndicesFollowTheCounters) {
  SetUpWith({});
  // Centre pixel on the first frame; a pixel near the centre reads the
  // turning texture from its bottom rows.
  EXPECT_EQ(effect.TexelsAt(64, 0).wobbling, 0 * 256 + 64);
  // Both coordinates lose 15 and wrap to 0..255: radius 0 - 15 gives row 241, angle 64 - 15 gives
  // column 49.
  EXPECT_EQ(effect.TexelsAt(64, 0).turning, 241 * 256 + 49);
  effect.Draw(Frame());
  EXPECT_EQ(effect.AngleScroll(), 2);
  EXPECT_EQ(effect.Wobble(), 4);
  // With p = 2, q = 4 the wobbles are 6 on the angle and 12 on the radius.
  EXPECT_EQ(effect.TexelsAt(200, 10).wobbling, 22 * 256 + 206);
  EXPECT_EQ(effect.TexelsAt(200, 10).turning, 251 * 256 + 187);
  for (int n = 1; n < 64; ++n) effect.Draw(Frame());
  EXPECT_EQ(effect.AngleScroll(), 128);
  // 64 draws of 4 make 256, which wraps to 0, while 64 draws of 2 have only reached 128.
  EXPECT_EQ(effect.Wobble(), 0);
}

// Missing and undersized textures draw as black, leaving half the spotlight.
TEST_F(PolarTexturesTest, MissingOrSmallTexturesShowHalfTheSpotlight) {
  for (int size : {0, 64}) {
    SCOPED_TRACE(size);
    std::vector<ArchiveMember> members;
    if (size) {
      members = {{"ranzig3.jpg", test::Jpeg(test::NoiseRgb(size, size, 3), size, size)},
                 {"ranzig2.jpg", test::Jpeg(test::NoiseRgb(size, size, 2), size, size)}};
    }
    SetUpWith(members);
    effect.Draw(Frame());
    EXPECT_EQ(Light(32160), 350);
    for (int i : {0, 32160, 40000, 63999}) {
      // With both texels 0, just the light is left to halve: at the centre, 350 / 2 = 175 in each
      // channel.
      const unsigned half = static_cast<unsigned>(Light(i) / 2);
      EXPECT_EQ(pixels[i], PackRgb565(half, half, half)) << i;
    }
  }
}

TEST_F(PolarTexturesTest, BlendsBothTexelsWithTheSpotlightAndSaturates) {
  SetUpWith({{"ranzig3.jpg", test::Jpeg(test::NoiseRgb(256, 256, 3), 256, 256)},
             {"ranzig2.jpg", test::Jpeg(test::NoiseRgb(256, 256, 2), 256, 256)}});
  // Decoded from the archive again rather than taken from NoiseRgb, because JPEG does not give
  // back the exact values.
  const PlanePicture t3 = LoadPlanePicture(pictures, "ranzig3.jpg");
  const PlanePicture t2 = LoadPlanePicture(pictures, "ranzig2.jpg");
  ASSERT_EQ(t3.PixelCount(), 65536u);
  effect.Draw(Frame());  // p = q = 0
  effect.Draw(Frame());  // p = 2, q = 4
  int saturated = 0;
  for (int i : {0, 319, 32160, 32161, 40123, 63999}) {
    const int a = polar.PolarAngleMap()[i];
    const int d = polar.PolarRadiusMap()[i];
    const int j1 = ((d + 12) & 255) * 256 + ((a + 6) & 255);
    const int j2 = ((d - 15) & 255) * 256 + ((a + 2 - 15) & 255);
    auto channel = [&](const std::vector<std::uint8_t>& p3, const std::vector<std::uint8_t>& p2) {
      const int sum = p3[j1] + Light(i) + p2[j2];
      // A sum of 511 still halves to 255, so the cap matters from 512 on; the largest sum at the
      // centre is 350 + 255 + 255 = 860.
      if (sum > 511) ++saturated;
      return static_cast<unsigned>(std::min(255, sum / 2));
    };
    const unsigned red = channel(t3.red, t2.red);
    const unsigned green = channel(t3.green, t2.green);
    const unsigned blue = channel(t3.blue, t2.blue);
    EXPECT_EQ(pixels[i], PackRgb565(red, green, blue)) << i;
  }
  EXPECT_GT(saturated, 0);  // the centre's 350 plus noise passes 511 somewhere
}

TEST_F(PolarTexturesTest, DrawAllocatesNothing) {
  SetUpWith({});
  EXPECT_EQ(test::AllocationsDuring([&] { effect.Draw(Frame()); }), 0u);
}

}  // namespace
}  // namespace sv
