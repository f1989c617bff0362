#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/polar_plasma.h"
#include "support/alloc_counter.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using test::Fnv;

class PolarPlasmaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    effect.Setup(env.Get());
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }

  test::EffectEnv env{"no-such-archive.qpk"};
  PolarPlasmaEffect effect;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
};

TEST_F(PolarPlasmaTest, PolarMapsAtKnownPixels) {
  struct Case {
    int column, row, angle, radius;
  };
  for (const Case& c : {Case{160, 100, 64, 0}, Case{159, 100, 192, 1}, Case{160, 101, 128, 1}, Case{160, 99, 0, 1},
                        Case{0, 0, 215, 188}}) {
    const int i = c.row * 320 + c.column;
    EXPECT_EQ(effect.PolarAngleMap()[i], c.angle) << c.column << "," << c.row;
    EXPECT_EQ(effect.PolarRadiusMap()[i], c.radius) << c.column << "," << c.row;
  }
}

TEST_F(PolarPlasmaTest, ConePeaksNextToItsMiddle) {
  EXPECT_EQ(effect.Cone(127, 127), 126);
  EXPECT_EQ(effect.Cone(0, 0), 0);
  // Along an axis the light is 0 exactly where u or v is 0.
  EXPECT_EQ(effect.Cone(0, 127), 0);
  EXPECT_EQ(effect.Cone(127, 0), 0);
}

// Frame hashes from an independent model of the plasma (first frame, second
// frame, and the frame drawn with c1 = 255, c2 = 254 just before both wrap).
TEST_F(PolarPlasmaTest, FramesMatchTheModelAndCountersWrap) {
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0x04d84dadu);
  EXPECT_EQ(pixels[0], 0xfdfc);
  EXPECT_EQ(pixels[32160], 0xfdbf);
  EXPECT_EQ(pixels[63999], 0xe5d7);
  EXPECT_EQ(effect.C1(), 1);
  EXPECT_EQ(effect.C2(), 2);
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0xb4f01234u);
  for (int n = 2; n < 255; ++n) effect.Draw(Frame());
  EXPECT_EQ(effect.C1(), 255);
  EXPECT_EQ(effect.C2(), 254);
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0x0568aedau);
  EXPECT_EQ(effect.C1(), 0);
  EXPECT_EQ(effect.C2(), 0);
}

// A frame depends on the two phases alone, which repeat after 256 frames:
// those are all the frames the show can draw, by every path against the
// plain one.
TEST_F(PolarPlasmaTest, EveryPathDrawsEveryFrameLikeThePlainOne) {
  for (const CodePath path : kPolarPlasmaPaths) {
    if (!PathRuns(path) || path == CodePath::kPlain) continue;
    SCOPED_TRACE(PathName(path));
    PolarPlasmaEffect vector;
    vector.Setup(env.Get());
    std::vector<Pixel> plain(kScreenPixels), drawn(kScreenPixels);
    for (int frame = 0; frame < 256; ++frame) {
      effect.Draw(FrameBuffer(plain.data(), kScreenPixels), CodePath::kPlain);
      vector.Draw(FrameBuffer(drawn.data(), kScreenPixels), path);
      ASSERT_EQ(drawn, plain) << "frame " << frame;
    }
  }
}

TEST_F(PolarPlasmaTest, DrawAllocatesNothing) {
  EXPECT_EQ(test::AllocationsDuring([&] { effect.Draw(Frame()); }), 0u);
}

}  // namespace
}  // namespace sv
