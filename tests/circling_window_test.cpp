#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/circling_window.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using Env = test::EffectEnv;

TEST(CirclingWindow, CopiesTheWindowAndRepeatsEvery256Frames) {
  // A size that is not a multiple of four checks the whole-number quarters.
  constexpr int kW = 646, kH = 403;
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fab.jpg", test::NoiseJpeg(kW, kH, 5)}}));
  Env env(dir.File("pvorn.qpk"));
  CirclingWindowEffect fx;
  fx.Setup(env.Get());
  const HicolorPicture picture = LoadHicolorPicture(env.pictures, "fab.jpg");
  ASSERT_EQ(fx.PictureWidth(), kW);
  ASSERT_EQ(fx.PictureHeight(), kH);

  // Whole quarters are 646 / 4 = 161 and 403 / 4 = 100. The path starts at its far end
  // horizontally (twice the quarter) but at the middle of its range vertically.
  EXPECT_EQ(fx.OriginX(), 161 + 161);
  EXPECT_EQ(fx.OriginY(), 100);
  std::vector<Pixel> first(kScreenPixels), pixels(kScreenPixels);
  fx.Draw(FrameBuffer(first.data(), kScreenPixels));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(first[y * 320 + x], picture.pixels[(100 + y) * kW + 322 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(fx.Phase(), 1);

  int minX = 322, maxX = 322, minY = 100, maxY = 100;  // the first frame's
  // The origin is read before Draw because Draw advances the phase. With the first frame above,
  // these 255 draws complete one cycle and bring the phase back to 0.
  for (int frame = 1; frame < 256; ++frame) {
    minX = std::min(minX, fx.OriginX()), maxX = std::max(maxX, fx.OriginX());
    minY = std::min(minY, fx.OriginY()), maxY = std::max(maxY, fx.OriginY());
    fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  }
  // A quarter turn in, the horizontal swing is at its lowest and the vertical at its highest.
  EXPECT_EQ(minX, 0);
  EXPECT_EQ(maxX, 322);
  EXPECT_EQ(minY, 0);
  EXPECT_EQ(maxY, 200);
  EXPECT_EQ(fx.Phase(), 0);
  fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  EXPECT_EQ(pixels, first);
}

TEST(CirclingWindow, KeepsEveryPictureTheWholePathFitsIn) {
  // 638 x 398 is the smallest size whose window stays inside at the path's
  // far corner (x0 = 2 * 159, y0 = 2 * 99); one pixel less falls back.
  struct Case {
    int width, height;
    bool kept;
  };
  for (const Case c : {Case{638, 398, true}, Case{637, 398, false}, Case{638, 397, false}}) {
    test::TempDir dir;
    ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fab.jpg", test::NoiseJpeg(c.width, c.height, 8)}}));
    Env env(dir.File("pvorn.qpk"));
    CirclingWindowEffect fx;
    fx.Setup(env.Get());
    // 637 / 4 is still 159, so the path would need 318 + 320 = 638 columns. No case is 640 wide,
    // so that width can only mean the fallback.
    ASSERT_EQ(fx.PictureWidth(), c.kept ? c.width : 640) << c.width << "x" << c.height;
    if (!c.kept) continue;
    const HicolorPicture picture = LoadHicolorPicture(env.pictures, "fab.jpg");
    std::vector<Pixel> pixels(kScreenPixels);
    int maxX = 0, maxY = 0;
    for (int frame = 0; frame < 256; ++frame) {
      const int x0 = fx.OriginX(), y0 = fx.OriginY();
      maxX = std::max(maxX, x0), maxY = std::max(maxY, y0);
      fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
      // The first and last screen pixels are opposite corners of the window, so together they
      // catch a wrong origin or row stride.
      ASSERT_EQ(pixels[0], picture.pixels[y0 * c.width + x0]) << frame;
      ASSERT_EQ(pixels[kScreenPixels - 1], picture.pixels[(y0 + 199) * c.width + x0 + 319]) << frame;
    }
    EXPECT_EQ(maxX + kScreenWidth, c.width);
    EXPECT_EQ(maxY + kScreenHeight, c.height);
  }
}

TEST(CirclingWindow, SmallOrMissingPictureDrawsBlack) {
  test::TempDir dir;
  // Enough pixels overall, but too narrow for the window's path.
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fab.jpg", test::NoiseJpeg(320, 900, 6)}}));
  // 320 x 900 is 288000 pixels against 256000 for 640 x 400, so a check on the pixel count alone
  // would accept it.
  for (const std::string& archive : {dir.File("pvorn.qpk"), dir.File("missing.qpk")}) {
    Env env(archive);
    CirclingWindowEffect fx;
    fx.Setup(env.Get());
    EXPECT_EQ(fx.PictureWidth(), 640);
    EXPECT_EQ(fx.PictureHeight(), 400);
    // The nonzero fill proves that Draw writes the black itself.
    std::vector<Pixel> pixels(kScreenPixels, 0x1234);
    for (int frame = 0; frame < 256; ++frame) fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == 0; }));
  }
}

}  // namespace
}  // namespace sv
