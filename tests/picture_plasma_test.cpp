/*
 * Checks a plasma blended over a picture, first as arithmetic on single pixels and then as whole
 * frames. Shade is called directly with colour and plasma values; the fixture tests write a small
 * archive, set the effect up from it and draw into a shared pixel buffer. Each Draw moves the
 * effect's two counters on, so a frame hash holds only for an exact number of draws since Setup.
 */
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

// The expected fields follow from (4 * colour + a) >> 2. For 100 and 255 that is 655 >> 2 = 163,
// which packs to 163 >> 3 = 20 in red and 163 >> 2 = 40 in green. A negative green keeps its low
// six bits: -54 >> 2 = -14, and -14 & 63 = 50.
TEST(PicturePlasmaShade, SaturatesRedAndBlueAndWrapsNegativeGreen) {
  struct Case {
    int red, green, blue, a1, a2, a3;
    int redField, greenField, blueField;
  };
  for (const Case& c : {
           Case{0, 0, 0, 0, -255, 0, 0, 48, 0},        // green -64
           Case{0, 0, 0, 0, -1, 0, 0, 63, 0},          // green -1
           Case{0, 10, 0, 0, -255, 0, 0, 50, 0},       // (40 - 255) >> 2 = -54
           Case{255, 255, 255, 255, 255, 255, 31, 63, 31},
           Case{250, 250, 250, 63, 63, 63, 31, 63, 31},  // 265 -> 255
           Case{100, 100, 100, 0, 0, 0, 12, 25, 12},
           Case{100, 100, 100, 255, 255, 255, 20, 40, 20},  // 163
       }) {
    const Pixel p = PicturePlasmaEffect::Shade(c.red, c.green, c.blue, c.a1, c.a2, c.a3);
    EXPECT_EQ(RedField(p), c.redField) << c.red << " " << c.a1;
    EXPECT_EQ(GreenField(p), c.greenField) << c.green << " " << c.a2;
    EXPECT_EQ(BlueField(p), c.blueField) << c.blue << " " << c.a3;
  }
}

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
    // Each pass needs a new effect, because the hashes count draws from the counters' starting
    // values.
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
    // These 126 draws make 128 in all. c1 steps by 2 and reaches 256, which wraps to 0; c2 steps
    // by -3 and reaches -384, which wraps to 128.
    for (int n = 2; n < 128; ++n) fresh.Draw(Frame());
    EXPECT_EQ(fresh.C1(), 0);
    EXPECT_EQ(fresh.C2(), 128);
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

TEST_F(PicturePlasmaTest, CountersStep) {
  SetUpWith({});
  const int c2s[] = {0, 253, 250, 247};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(effect.C1(), 2 * n);
    EXPECT_EQ(effect.C2(), c2s[n]);
    effect.Draw(Frame());
  }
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
