/*
 * Checks the sectors effect pixel by pixel against a model worked out in the test. The fixture
 * writes an archive with one noise texture, sets up the two effects that the sectors effect is
 * given, and loads the same texture for the model. The tests draw into one shared pixel buffer and
 * compare it with the frame expected for given scroll counters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "effects/sectors.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using Env = test::EffectEnv;

class SectorsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"ranzig3.jpg", test::NoiseJpeg(256, 256, 11)}}));
    env = std::make_unique<Env>(dir.File("pvorn.qpk"));
    polar.Setup(env->Get());
    planes.Setup(env->Get());
    sectors.Setup(env->Get(), polar, planes);
    texture = LoadPlanePicture(env->pictures, "ranzig3.jpg");
    // ExpectFrame indexes the planes up to 255 * 256 + 255 = 65535, so a smaller texture must stop
    // the test here.
    ASSERT_EQ(texture.PixelCount(), 65536u);
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
  // The whole frame as it should look with counters p, q and a fade level.
  void ExpectFrame(int p, int q, int level) {
    const int wobble = sectors.WaveTable()[q];
    for (int i = 0; i < kScreenPixels; ++i) {
      // The angle picks the texture row and the depth the column, each wrapped at 256: angle 200
      // with q 64 and wobble 127 gives 391, so row 135.
      const int j = ((polar.PolarAngleMap()[i] + q + wobble) & 255) * 256 + ((sectors.DepthTable()[i] + p) & 255);
      auto channel = [&](const std::vector<std::uint8_t>& plane) {
        // The sum is capped before the fade is taken off: 200 + 100 at level 100 gives 155, not
        // 200.
        return std::max(std::min(plane[j] + planes.SpotlightMap()[i], 255) - level, 0);
      };
      ASSERT_EQ(pixels[i], PackRgb565(channel(texture.red), channel(texture.green), channel(texture.blue)))
          << "p=" << p << " q=" << q << " level=" << level << " pixel " << i;
    }
  }

  test::TempDir dir;
  // Held by pointer because the archive has to be written before the environment is built on its
  // path.
  std::unique_ptr<Env> env;
  PolarPlasmaEffect polar;
  TwinPlanesEffect planes;
  SectorsEffect sectors;
  PlanePicture texture;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels);
};

TEST_F(SectorsTest, TablesAtListedPoints) {
  struct Case {
    int c, r, depth;
  };
  for (const Case& k : {Case{160, 100, 0}, Case{150, 110, 0}, Case{200, 100, 0}, Case{10, 100, 0},
                        Case{160, 101, 208}, Case{160, 99, 208}, Case{170, 110, 141}, Case{0, 0, 12},
                        Case{319, 199, 12}, Case{100, 150, 0}}) {
    EXPECT_EQ(sectors.DepthTable()[k.r * 320 + k.c], k.depth) << k.c << "," << k.r;
  }
  struct Wave {
    int q, value;
  };
  for (const Wave& w : {Wave{0, 0}, Wave{64, 127}, Wave{128, 0}, Wave{192, -127}, Wave{32, 89}}) {
    EXPECT_EQ(sectors.WaveTable()[w.q], w.value) << w.q;
  }
}

TEST_F(SectorsTest, DrawScrollsDepthByOneAndAngleByTwo) {
  sectors.Draw(Frame());
  ExpectFrame(0, 0, 0);
  // Draws 2 to 33. A draw uses the counters and then advances them, so the last one shows 32 and
  // 64 and leaves 33 and 66.
  for (int frame = 1; frame < 33; ++frame) sectors.Draw(Frame());
  ExpectFrame(32, 64, 0);  // the wobble at its top
  EXPECT_EQ(sectors.DepthScroll(), 33);
  EXPECT_EQ(sectors.AngleScroll(), 66);
  // The centre is white whatever the texel.
  EXPECT_EQ(pixels[100 * 320 + 160], 0xFFFF);
}

TEST_F(SectorsTest, FadeOutStartsFromItsOwnCountersAndEndsBlack) {
  for (int frame = 0; frame < 5; ++frame) sectors.Draw(Frame());
  sectors.DrawFadeOut(Frame(), 1);
  ExpectFrame(0, 0, 1);
  sectors.DrawFadeOut(Frame(), 100);
  ExpectFrame(1, 2, 100);
  // No channel exceeds 255 after the cap, so this level blackens every pixel.
  sectors.DrawFadeOut(Frame(), 255);
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == 0; }));
  EXPECT_EQ(sectors.FadeDepthScroll(), 3);
  EXPECT_EQ(sectors.FadeAngleScroll(), 6);
  EXPECT_EQ(sectors.DepthScroll(), 5);  // slot 11's own counters are untouched
}

TEST(Sectors, MissingTextureShowsOnlyTheSpotlight) {
  Env env("missing.qpk");
  PolarPlasmaEffect polar;
  TwinPlanesEffect planes;
  SectorsEffect sectors;
  polar.Setup(env.Get());
  planes.Setup(env.Get());
  sectors.Setup(env.Get(), polar, planes);
  std::vector<Pixel> pixels(kScreenPixels);
  sectors.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  for (int i : {0, 100 * 320 + 160, 110 * 320 + 170}) {
    // With no texture the texel adds nothing, which leaves the capped spotlight as an equal level
    // in all three channels.
    const int l = std::min(planes.SpotlightMap()[i], 255);
    EXPECT_EQ(pixels[i], PackRgb565(l, l, l)) << i;
  }
}

}  // namespace
}  // namespace sv
