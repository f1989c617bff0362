// The new-effect template builds against the real interfaces and behaves as
// its comments say: it reads the owner's polar maps and its own texture,
// moves one step per frame, allocates nothing while drawing, and survives a
// missing picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/archive_writer.h"
#include "example_effect.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

struct Rig {
  explicit Rig(const std::string& archive) {
    pictures.archive.path = archive;
    pictures.errors = nullptr;
    const SetupEnv env{random, pictures};
    polar.Setup(env);
    effect.Setup(env, polar);
  }
  ~Rig() {
    effect.Release();
    polar.Release();
  }
  FrameBuffer Frame() { return FrameBuffer(pixels.data(), kScreenPixels); }

  Random random;
  PictureSource pictures;
  PolarPlasmaEffect polar;
  ExampleRingsEffect effect;
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0x1234);
};

TEST(EffectTemplate, DrawsTheTextureAroundTheCentreAndMoves) {
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"fdt.jpg", test::Jpeg(test::NoiseRgb(256, 256, 7), 256, 256)}}));
  Rig rig(dir.File("pvorn.qpk"));

  EXPECT_EQ(test::AllocationsDuring([&] { rig.effect.Draw(rig.Frame()); }), 0u);
  EXPECT_EQ(rig.effect.Phase(), 2);
  EXPECT_EQ(std::count(rig.pixels.begin(), rig.pixels.end(), Pixel{0x1234}), 0) << "every pixel is written";
  const std::vector<Pixel> first = rig.pixels;
  EXPECT_GT(std::count_if(first.begin(), first.end(), [](Pixel p) { return p != 0; }), kScreenPixels / 2);

  rig.effect.Draw(rig.Frame());
  EXPECT_NE(rig.pixels, first);
  for (int n = 2; n < 128; ++n) rig.effect.Draw(rig.Frame());
  EXPECT_EQ(rig.effect.Phase(), 0) << "the phase wraps at 256";
  rig.effect.Draw(rig.Frame());
  EXPECT_EQ(rig.pixels, first) << "after a full turn the picture repeats";
}

TEST(EffectTemplate, MissingPictureDrawsBlack) {
  Rig rig("no-such-archive.qpk");
  rig.effect.Draw(rig.Frame());
  EXPECT_TRUE(std::all_of(rig.pixels.begin(), rig.pixels.end(), [](Pixel p) { return p == 0; }));
}

}  // namespace
}  // namespace sv
