#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effects/polar_table_plasma.h"
#include "support/alloc_counter.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using test::Fnv;

class PolarTablePlasmaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    polar.Setup(env.Get());
    effect.Setup(env.Get(), polar);
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }

  test::EffectEnv env{"no-such-archive.qpk"};
  PolarPlasmaEffect polar;
  PolarTablePlasmaEffect effect;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
};

TEST_F(PolarTablePlasmaTest, FirstFrameCentrePixel) {
  effect.Draw(Frame());
  // x1 = T2[128] = 255, red = T2[T4[382]] = 133, green 109, blue 166.
  EXPECT_EQ(pixels[100 * 320 + 160], PackRgb565(133, 109, 166));
  EXPECT_EQ(Fnv(pixels), 0x43d7ff6fu);
}

// Hashes from an independent model of the plasma; cb wraps after 64 frames.
TEST_F(PolarTablePlasmaTest, CountersAdvanceAndWrap) {
  effect.Draw(Frame());
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0xbf783762u);
  // The 64th frame has cb at 252, the 65th (ca 128, cb 0) wraps.
  for (int n = 2; n < 63; ++n) effect.Draw(Frame());
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0xa93f0678u);
  effect.Draw(Frame());
  EXPECT_EQ(Fnv(pixels), 0x1e1ce193u);
}

TEST_F(PolarTablePlasmaTest, DrawAllocatesNothing) {
  EXPECT_EQ(test::AllocationsDuring([&] { effect.Draw(Frame()); }), 0u);
}

}  // namespace
}  // namespace sv
