/*
 * Checks the twin-plane effect in two ways: its lookup tables against known values, and its drawn
 * pixels against the mixing formula worked out again in the test. Setup must come before the
 * tables or a draw are used. A draw combines angle, depth, spotlight and the scroll counter into
 * texel indices, then moves the counter on, so the tests read the counter first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/twin_planes.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using Env = test::EffectEnv;

int At(int c, int r) { return r * 320 + c; }

TEST(TwinPlanes, TablesAtListedPixels) {
  Env env("missing.qpk");
  TwinPlanesEffect fx;
  fx.Setup(env.Get());
  struct Case {
    int c, r;
    int angle, above, below, light;  // -1: not checked here
  };
  // The side follows from c + r - 260: (161, 100) gives 1 and has a depth below of 208, while
  // (160, 99) gives -1 and has its 208 above.
  for (const Case& k : {Case{160, 100, 128, 0, 0, 350}, Case{161, 100, 128, 0, 208, 349}, Case{160, 99, 0, 208, 0, -1},
                        Case{160, 101, 0, 0, 208, -1}, Case{0, 0, 174, 124, 0, 0}, Case{170, 110, 192, 0, 191, 304}}) {
    SCOPED_TRACE(testing::Message() << "c=" << k.c << " r=" << k.r);
    const int i = At(k.c, k.r);
    EXPECT_EQ(fx.AngleTable()[i], k.angle);
    EXPECT_EQ(fx.DepthAbove()[i], k.above);
    EXPECT_EQ(fx.DepthBelow()[i], k.below);
    if (k.light >= 0) {
      EXPECT_EQ(fx.SpotlightMap()[i], k.light);
    }
  }
  // Each depth table lives on its own side of the diagonal; both are 0 on it.
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 320; ++c) {
      const int s = (c - 160) + (r - 100);
      if (s >= 0) {
        ASSERT_EQ(fx.DepthAbove()[At(c, r)], 0) << c << "," << r;
      }
      if (s <= 0) {
        ASSERT_EQ(fx.DepthBelow()[At(c, r)], 0) << c << "," << r;
      }
    }
  }
  // The peak of 350 is above a colour byte's 255, so the table needs entries wider than a byte.
  EXPECT_EQ(*std::max_element(fx.SpotlightMap(), fx.SpotlightMap() + kScreenPixels), 350);
  EXPECT_EQ(fx.SpotlightMap()[At(0, 50)], 0);
  EXPECT_EQ(fx.SpotlightMap()[At(100, 0)], 0);
}

TEST(TwinPlanes, DrawMixesBothTexturesAndTheSpotlight) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  ASSERT_TRUE(WriteArchive(archive, {{"ranzig3.jpg", test::NoiseJpeg(256, 256, 3)},
                                     {"ranzig2.jpg", test::NoiseJpeg(256, 256, 2)}}));
  Env env(archive);
  TwinPlanesEffect fx;
  fx.Setup(env.Get());
  // The expected texels come from decoding the same archive, because JPEG is lossy and the
  // generated noise would not match.
  const PlanePicture t3 = LoadPlanePicture(env.pictures, "ranzig3.jpg");
  const PlanePicture t2 = LoadPlanePicture(env.pictures, "ranzig2.jpg");
  // With 256 x 256 texels the largest j2, 255 * 256 + 255 = 65535, is still inside the plane.
  ASSERT_EQ(t3.PixelCount(), 65536u);

  std::vector<Pixel> pixels(kScreenPixels);
  for (int w : {0, 2, 4}) {
    ASSERT_EQ(fx.Scroll(), w);
    fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    // Above the diagonal, below it, on it, the centre, a corner.
    for (auto [c, r] : {std::pair{0, 0}, {319, 199}, {160, 100}, {170, 110}, {150, 90}, {40, 180}, {300, 10}}) {
      const int i = At(c, r);
      const int a = fx.AngleTable()[i];
      const int l = fx.SpotlightMap()[i];
      // The mask wraps the scrolled row within 256. At (0, 0) with w = 4, j1 = 178 * 256 + 124 =
      // 45692 and j2 = 4 * 256 + 174 = 1198.
      const int j1 = ((a + w) & 255) * 256 + fx.DepthAbove()[i];
      const int j2 = ((fx.DepthBelow()[i] + w) & 255) * 256 + a;
      auto mix = [&](const std::vector<std::uint8_t>& p3, const std::vector<std::uint8_t>& p2) {
        return std::min((p3[j1] + l + p2[j2]) / 2, 255);
      };
      EXPECT_EQ(pixels[i], PackRgb565(mix(t3.red, t2.red), mix(t3.green, t2.green), mix(t3.blue, t2.blue)))
          << "w=" << w << " c=" << c << " r=" << r;
    }
  }
  EXPECT_EQ(fx.Scroll(), 6);
}

TEST(TwinPlanes, WhiteTexturesSaturateAndMissingOnesLeaveTheHalvedSpotlight) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  const auto white = test::Jpeg(test::SolidRgb(256, 256, 255, 255, 255), 256, 256);
  ASSERT_TRUE(WriteArchive(archive, {{"ranzig3.jpg", white}, {"ranzig2.jpg", white}}));
  std::vector<Pixel> pixels(kScreenPixels);
  {
    Env env(archive);
    TwinPlanesEffect fx;
    fx.Setup(env.Get());
    fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    // Two white texels and the centre light give (255 + 350 + 255) / 2 = 430, which has to clamp
    // to 255 and not wrap.
    EXPECT_EQ(pixels[At(160, 100)], 0xFFFF);
  }
  {
    // Nothing loaded: the draw reads zero texels and shows only the light.
    Env env(dir.File("none.qpk"));
    TwinPlanesEffect fx;
    fx.Setup(env.Get());
    fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    // With both texels 0 the light alone is halved: 350 / 2 = 175 here, and 304 / 2 = 152 at (170,
    // 110).
    EXPECT_EQ(pixels[At(160, 100)], PackRgb565(175, 175, 175));
    EXPECT_EQ(pixels[At(170, 110)], PackRgb565(152, 152, 152));
    EXPECT_EQ(pixels[At(0, 0)], 0);
  }
}

}  // namespace
}  // namespace sv
