/*
 * Checks the floor effect pixel by pixel against a formula built from its own tables: angle and
 * depth pick a texel, the twin planes' spotlight is added, and the sum is limited and packed. The
 * planes must be set up before the floor, which receives them in its Setup. Normal and fade-in
 * drawing each keep a scroll counter, and the tests check that one does not move the other.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/floor.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using Env = test::EffectEnv;

class FloorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"ranzig2.jpg", test::NoiseJpeg(256, 256, 9)}}));
    env = std::make_unique<Env>(dir.File("pvorn.qpk"));
    planes.Setup(env->Get());
    floor.Setup(env->Get(), planes);
    // The test loads its own copy of the texture, so expected colours do not come from the
    // effect's drawing.
    texture = LoadPlanePicture(env->pictures, "ranzig2.jpg");
    ASSERT_EQ(texture.PixelCount(), 65536u);
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
  // One channel before the fade, limited to 0..255.
  int Channel(const std::vector<std::uint8_t>& plane, int i, int scroll) const {
    // The angle picks the texture row and the depth the column, which wraps at 256: depth 201 with
    // scroll 60 reads column 5.
    const int j = floor.AngleTable()[i] * 256 + ((floor.DepthTable()[i] + scroll) & 255);
    return std::min(plane[j] + planes.SpotlightMap()[i], 255);
  }

  test::TempDir dir;
  std::unique_ptr<Env> env;
  TwinPlanesEffect planes;
  FloorEffect floor;
  PlanePicture texture;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels);
};

TEST_F(FloorTest, DepthDependsOnTheRowOnly) {
  for (int r = 0; r < 200; ++r) {
    // Row 101 is one below the centre: 2000 / sqrt(1) is 2000, which leaves 208 in a byte. The -1
    // marks rows whose value is not checked here.
    const int expected = r <= 100 ? 0 : (r == 101 ? 208 : -1);
    for (int c = 0; c < 320; ++c) {
      const int d = floor.DepthTable()[r * 320 + c];
      ASSERT_EQ(d, floor.DepthTable()[r * 320]) << c << "," << r;
      if (expected >= 0) {
        ASSERT_EQ(d, expected) << c << "," << r;
      }
    }
  }
  EXPECT_EQ(floor.DepthTable()[199 * 320], 201);  // 2000 / sqrt(99)
  EXPECT_EQ(floor.AngleTable()[100 * 320 + 161], 128);
  EXPECT_EQ(floor.AngleTable()[0], 174);
}

TEST_F(FloorTest, FloorFramesFollowTheirOwnScrollCounters) {
  for (int frame = 0; frame < 2; ++frame) {
    // A frame is drawn with the scroll as it stood before the call, 0 and then 6, so the counter
    // reads 12 after two.
    const int s = frame * 6;
    floor.Draw(Frame());
    for (int i = 0; i < kScreenPixels; ++i) {
      ASSERT_EQ(pixels[i], PackRgb565(Channel(texture.red, i, s), Channel(texture.green, i, s),
                                      Channel(texture.blue, i, s)))
          << "frame " << frame << " pixel " << i;
    }
  }
  // The spotlight alone makes the centre white.
  EXPECT_EQ(pixels[100 * 320 + 160], 0xFFFF);
  EXPECT_EQ(floor.Scroll(), 12);
  EXPECT_EQ(floor.FadeInScroll(), 0);
}

TEST_F(FloorTest, FadeInScalesEveryChannel) {
  // A fade of 0 gives black but still moves the scroll on, which is why the next call is compared
  // at 6.
  floor.DrawFadeIn(Frame(), 0);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == 0; }));
  // At 255 every value v >= 1 becomes v - 1, and the counter has moved on.
  floor.DrawFadeIn(Frame(), 255);
  auto faded = [](int v) { return std::max(v - 1, 0); };
  for (int i = 0; i < kScreenPixels; ++i) {
    ASSERT_EQ(pixels[i], PackRgb565(faded(Channel(texture.red, i, 6)), faded(Channel(texture.green, i, 6)),
                                    faded(Channel(texture.blue, i, 6))))
        << i;
  }
  EXPECT_EQ(pixels[100 * 320 + 160], PackRgb565(254, 254, 254));
  EXPECT_EQ(floor.FadeInScroll(), 12);
  EXPECT_EQ(floor.Scroll(), 0);
}

// Without the texture its channels count as 0, so the spotlight is left alone as an even grey.
TEST(Floor, MissingTextureShowsOnlyTheSpotlight) {
  Env env("missing.qpk");
  TwinPlanesEffect planes;
  FloorEffect floor;
  planes.Setup(env.Get());
  floor.Setup(env.Get(), planes);
  std::vector<Pixel> pixels(kScreenPixels);
  floor.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  for (int i : {0, 100 * 320 + 160, 110 * 320 + 170}) {
    const int l = std::min(planes.SpotlightMap()[i], 255);
    EXPECT_EQ(pixels[i], PackRgb565(l, l, l)) << i;
  }
}

}  // namespace
}  // namespace sv
