/*
 * Checks the burst scene against the random numbers it draws and against a frame built by hand.
 * SceneFixture sets the effect up from a generator that has already given a chosen count of
 * numbers, and releases it at the end. The tests then repeat the generator's sequence beside the
 * set-up, or copy the canvas and the bursts and carry out a frame's steps on the copies. Order
 * matters, since a Draw changes the state that the next one starts from.
 */
#include "effects/burst_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/alloc_counter.h"

namespace sv {
namespace {

struct SceneFixture {
  Random random;
  PictureSource pictures;
  BurstSceneEffect scene;
  // Filled with white, so that a pixel Draw leaves unwritten shows up where black is expected.
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0xFFFF);

  explicit SceneFixture(int drawsBefore = 0) {
    pictures.archive.path = "no-such-archive.qpk";  // the scene reads no pictures
    pictures.errors = nullptr;
    for (int i = 0; i < drawsBefore; ++i) random.Next();
    scene.Setup(SetupEnv{random, pictures});
  }
  ~SceneFixture() { scene.Release(); }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }
};

TEST(BurstScene, SetupDrawsEachBurstsSizeBeforeItsOwnNumbers) {
  SceneFixture f(155);
  const auto& bursts = f.scene.Bursts();
  ASSERT_EQ(bursts.size(), 30u);

  Random replay;
  for (int i = 0; i < 155; ++i) replay.Next();
  int draws = 155;
  // Each burst takes 3 + 6 + 10 * n numbers, 209 with n = 20. Drawing the sizes of all bursts
  // first would shift the sequence and break the match.
  for (const PointBurst& burst : bursts) {
    const int rmax = 30 + RandomBelow(replay, 50);
    const int rmin = 10 + RandomBelow(replay, 10);
    const int n = 20 + RandomBelow(replay, 30);
    draws += 3;
    ASSERT_EQ(burst.PointCount(), n);
    for (const Vec3& p : burst.base) {
      for (float c : {p.x, p.y, p.z}) {
        ASSERT_GE(std::abs(c), rmin);
        ASSERT_LE(std::abs(c), rmax - 1);
      }
    }
    for (int k = 0; k < 6 + 10 * n; ++k) replay.Next();
    draws += 6 + 10 * n;
  }
  EXPECT_EQ(f.random.State(), replay.State());
  // Counting plain Next calls confirms that RandomBelow uses up one number a call, which the
  // replay by itself would not show.
  Random fresh;
  for (int i = 0; i < draws; ++i) fresh.Next();
  EXPECT_EQ(f.random.State(), fresh.State());
}

TEST(BurstScene, FramesHaveABlackBorderAndAllocateNothing) {
  SceneFixture f;
  for (int frame = 0; frame < 40; ++frame) {
    EXPECT_EQ(test::AllocationsDuring([&] { f.scene.Draw(f.Frame()); }), 0u);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(f.pixels[x] | f.pixels[199 * 320 + x], 0) << "frame " << frame;
    for (int y = 0; y < 200; ++y) ASSERT_EQ(f.pixels[y * 320] | f.pixels[y * 320 + 319], 0) << "frame " << frame;
  }
  // An all-black picture would pass the border check, so the last of the 40 frames must also have
  // more than 1000 lit pixels.
  int lit = 0;
  for (Pixel p : f.pixels) lit += p != 0;
  EXPECT_GT(lit, 1000);
}

TEST(BurstScene, EachFrameBlendsOverWhatTheCanvasHeldThenBlurs) {
  // Frame 1 starts from the black canvas of the set-up; later frames from
  // whatever the earlier ones left, since nothing clears it.
  for (int before : {0, 5}) {
    SceneFixture f;
    if (before == 0) {
      for (int i = 0; i < kScreenPixels; ++i) ASSERT_EQ(f.scene.Canvas().green[i], 0);
    }
    for (int frame = 0; frame < before; ++frame) f.scene.Draw(f.Frame());

    // The same frame built by hand from copies: all bursts move, then all
    // draw in order, then one blur.
    GlowCanvas canvas = f.scene.Canvas();
    std::vector<PointBurst> bursts = f.scene.Bursts();
    std::vector<Pixel> expected(kScreenPixels, 0);
    for (PointBurst& b : bursts) UpdateBurst(b);
    for (const PointBurst& b : bursts) DrawBurst(b, canvas);
    BlurToFrame(canvas, FrameBuffer(expected.data(), kScreenPixels));

    f.scene.Draw(f.Frame());
    EXPECT_EQ(f.pixels, expected) << "after " << before << " frames";
    // The canvas is compared as well, since a difference there could reach the screen only in
    // later frames.
    EXPECT_EQ(f.scene.Canvas().red, canvas.red);
    EXPECT_EQ(f.scene.Canvas().green, canvas.green);
    EXPECT_EQ(f.scene.Canvas().blue, canvas.blue);
  }
}

TEST(BurstScene, DrawWithoutSetupGivesABlackFrame) {
  BurstSceneEffect scene;
  std::vector<Pixel> pixels(kScreenPixels, 0xFFFF);
  scene.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  EXPECT_EQ(pixels, std::vector<Pixel>(kScreenPixels, 0));
}

}  // namespace
}  // namespace sv
