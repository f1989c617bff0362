#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/circling_window.h"
#include "support/fixture.h"

namespace sv {
namespace {

struct Env {
  Random random;
  PictureSource pictures;
  explicit Env(const std::string& archive) {
    pictures.archive.path = archive;
    pictures.errors = nullptr;
  }
  SetupEnv Get() { return SetupEnv{random, pictures}; }
};

TEST(CirclingWindow, CopiesTheWindowAndRepeatsEvery256Frames) {
  // A size that is not a multiple of four checks the whole-number quarters.
  constexpr int kW = 646, kH = 403;
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fab.jpg", test::Jpeg(test::NoiseRgb(kW, kH, 5), kW, kH)}}));
  Env env(dir.File("pvorn.qpk"));
  CirclingWindowEffect fx;
  fx.Setup(env.Get());
  const HicolorPicture picture = LoadHicolorPicture(env.pictures, "fab.jpg");
  ASSERT_EQ(fx.PictureWidth(), kW);
  ASSERT_EQ(fx.PictureHeight(), kH);

  EXPECT_EQ(fx.OriginX(), 161 + 161);
  EXPECT_EQ(fx.OriginY(), 100);
  std::vector<Pixel> first(kScreenPixels), pixels(kScreenPixels);
  fx.Draw(FrameBuffer(first.data(), kScreenPixels));
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(first[y * 320 + x], picture.pixels[(100 + y) * kW + 322 + x]) << x << "," << y;
    }
  }
  EXPECT_EQ(fx.PhaseA(), 1);
  EXPECT_EQ(fx.PhaseB(), 1);

  int minX = 322, maxX = 322, minY = 100, maxY = 100;  // the first frame's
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
  EXPECT_EQ(fx.PhaseA(), 0);
  fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  EXPECT_EQ(pixels, first);
}

TEST(CirclingWindow, SmallOrMissingPictureDrawsBlack) {
  test::TempDir dir;
  // Enough pixels overall, but too narrow for the window's path.
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fab.jpg", test::Jpeg(test::NoiseRgb(320, 900, 6), 320, 900)}}));
  for (const std::string& archive : {dir.File("pvorn.qpk"), dir.File("missing.qpk")}) {
    Env env(archive);
    CirclingWindowEffect fx;
    fx.Setup(env.Get());
    EXPECT_EQ(fx.PictureWidth(), 640);
    EXPECT_EQ(fx.PictureHeight(), 400);
    std::vector<Pixel> pixels(kScreenPixels, 0x1234);
    for (int frame = 0; frame < 256; ++frame) fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == 0; }));
  }
}

}  // namespace
}  // namespace sv
