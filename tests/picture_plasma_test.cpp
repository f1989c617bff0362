#include <gtest/gtest.h>

#include <vector>

#include "effects/picture_plasma.h"
#include "support/alloc_counter.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using test::Fnv;

int RedField(Pixel p) { return p >> 11; }
int GreenField(Pixel p) { return (p >> 5) & 63; }
int BlueField(Pixel p) { return p & 31; }

class PicturePlasmaTest : public ::testing::Test {
 protected:
  // An empty list gives an archive without the picture. A failed ASSERT leaves only this helper,
  // not the test that called it.
  void SetUpWith(const std::vector<ArchiveMember>& members) {
    pictures.archive.path = dir.File("p.qpk");
    pictures.errors = nullptr;
    ASSERT_TRUE(WriteArchive(pictures.archive.path, members));
    effect.Setup(SetupEnv{random, pictures});
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }

  test::TempDir dir;
  Random random;
  PictureSource pictures;
  PicturePlasmaEffect effect;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
};

// Over black (no picture, or one too small) the frame is the plasma alone;
// hashes from an independent model. c1 wraps after 128 frames.
TEST_F(PicturePlasmaTest, PlasmaOverBlackMatchesTheModel) {
  for (bool small : {false, true}) {
    SCOPED_TRACE(small);
    PicturePlasmaEffect fresh;
    std::vector<ArchiveMember> members;
    if (small) members = {{"silver.jpg", test::NoiseJpeg(160, 100, 6)}};
    pictures.archive.path = dir.File(small ? "small.qpk" : "none.qpk");
    pictures.errors = nullptr;
    ASSERT_TRUE(WriteArchive(pictures.archive.path, members));
    fresh.Setup(SetupEnv{random, pictures});
    fresh.Draw(Frame());
    EXPECT_EQ(Fnv(pixels), 0xd05b6da1u);
    EXPECT_EQ(pixels[32160], 0x39a5);
    fresh.Draw(Frame());
    EXPECT_EQ(Fnv(pixels), 0x22bc94e2u);
    // 129th frame: c1 back at 0, c2 at 128.
    for (int n = 2; n < 128; ++n) fresh.Draw(Frame());
    fresh.Draw(Frame());
    EXPECT_EQ(Fnv(pixels), 0x31cf68e6u);
    // Negative greens show as bright fields 48..63, the rest stay under 16.
    bool sawNegative = false;
    for (Pixel p : pixels) {
      const int g = GreenField(p);
      EXPECT_TRUE(g < 16 || g >= 48) << g;
      sawNegative = sawNegative || g >= 48;
    }
    EXPECT_TRUE(sawNegative);
  }
}

// The phases step 2 forward and 3 back a frame: over a still picture the
// plasma comes round again after 256 frames, and not after 128, where only
// the forward one is back.
TEST_F(PicturePlasmaTest, ComesRoundAfter256Frames) {
  SetUpWith({{"silver.jpg", test::NoiseJpeg(320, 200, 9)}});
  effect.Draw(Frame());
  const std::vector<Pixel> first = pixels;
  for (int n = 1; n < 128; ++n) effect.Draw(Frame());
  effect.Draw(Frame());
  EXPECT_NE(pixels, first);
  for (int n = 129; n < 256; ++n) effect.Draw(Frame());
  effect.Draw(Frame());
  EXPECT_EQ(pixels, first);
}

TEST_F(PicturePlasmaTest, RedAndBlueNeverFallBelowThePicture) {
  SetUpWith({{"silver.jpg", test::NoiseJpeg(320, 200, 9)}});
  // Decoded by the loader itself, so JPEG losses are already in the values compared. SetUpWith has
  // to run first, as it sets the archive path.
  const PlanePicture picture = LoadPlanePicture(pictures, "silver.jpg");
  ASSERT_EQ(picture.PixelCount(), 64000u);
  effect.Draw(Frame());
  for (int i = 0; i < kScreenPixels; ++i) {
    // Packing drops the low three bits, so the picture's value is cut to five bits as well.
    ASSERT_GE(RedField(pixels[i]), picture.red[i] >> 3) << i;
    ASSERT_GE(BlueField(pixels[i]), picture.blue[i] >> 3) << i;
  }
}

TEST_F(PicturePlasmaTest, WhitePictureSaturates) {
  SetUpWith({{"silver.jpg", test::Jpeg(test::SolidRgb(320, 200, 255, 255, 255), 320, 200)}});
  effect.Draw(Frame());
  for (Pixel p : pixels) {
    ASSERT_EQ(RedField(p), 31);
    ASSERT_EQ(BlueField(p), 31);
    // The lowest green, 191, packs to 191 >> 2 = 47.
    ASSERT_GE(GreenField(p), 47);  // 255 - 64 at the lowest
  }
}

TEST_F(PicturePlasmaTest, DrawAllocatesNothing) {
  SetUpWith({});
  EXPECT_EQ(test::AllocationsDuring([&] { effect.Draw(Frame()); }), 0u);
}

}  // namespace
}  // namespace sv
