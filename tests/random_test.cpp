#include <gtest/gtest.h>

#include "common/frame.h"
#include "common/random.h"

namespace sv {
namespace {

TEST(Random, FollowsTheLinearCongruentialRule) {
  Random random;
  // state 1 -> 1103527590 -> value (1103527590 >> 16) & 0x7FFF
  EXPECT_EQ(random.Next(), 16838);
  EXPECT_EQ(random.Next(), 5758);
  EXPECT_EQ(random.Next(), 10113);
}

TEST(Random, BelowStaysUnderItsBoundAndHitsTheTop) {
  struct Case {
    int draw;
    int n;
    int expected;
  };
  // r * k * n, floored; 32767 * k is a hair above 1, so the top value is
  // capped to n - 1.
  for (const Case& c : {Case{0, 2, 0}, Case{16383, 2, 0}, Case{16384, 2, 1}, Case{32767, 2, 1}, Case{32767, 629, 628},
                        Case{32767, 100, 99}}) {
    // Find a state that yields the draw by stepping the generator.
    Random random;
    Random probe;
    int guard = 0;
    while (probe.Next() != c.draw && ++guard < 1 << 20) random.Next();
    ASSERT_LT(guard, 1 << 20);
    EXPECT_EQ(RandomBelow(random, c.n), c.expected) << "draw " << c.draw << " n " << c.n;
  }
}

TEST(Rgb565, DropsTheLowBits) {
  EXPECT_EQ(PackRgb565(255, 0, 0), 0xF800);
  EXPECT_EQ(PackRgb565(0, 255, 0), 0x07E0);
  EXPECT_EQ(PackRgb565(0, 0, 255), 0x001F);
  EXPECT_EQ(PackRgb565(255, 255, 255), 0xFFFF);
  EXPECT_EQ(PackRgb565(7, 3, 7), 0x0000);
}

}  // namespace
}  // namespace sv
