/*
 * Checks the corridor effect against depths and angles worked out separately from the ray
 * geometry. The corridor has no planes of its own: it is set up with the tunnel's rays and draws
 * into the tunnel's colour planes, from which the frame is then checked as a blurred copy. The
 * tests cover the untouched middle column, texture lookup, missing input, and pinned hashes of
 * frames drawn in turn with the tunnel.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

#include "effects/corridor.h"
#include "effects/tunnel.h"
#include "support/frame_hash.h"
#include "support/ray_checks.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::kUntouched;

// Holds both effects wired together, with no picture files, and a frame prefilled with a marker
// value so that unwritten pixels show. The tunnel must be set up first because the corridor takes
// its rays. Planes() dereferences the tunnel's pointer unchecked, so use it only while the tunnel
// is set up.
struct CorridorRig {
  Random random;
  PictureSource pictures = test::MissingPictures();
  TunnelEffect tunnel;
  CorridorEffect corridor;
  std::vector<Pixel> frame = std::vector<Pixel>(kScreenPixels, kUntouched);
  CorridorRig() {
    tunnel.Setup(SetupEnv{random, pictures});
    corridor.Setup(SetupEnv{random, pictures}, tunnel.Rays());
  }
  ~CorridorRig() {
    tunnel.Release();
    corridor.Release();
  }
  FrameBuffer Frame() { return FrameBuffer(frame.data(), kScreenPixels); }
  const RayPlanes& Planes() const { return *tunnel.Rays().Planes(); }
};

// Every ray is (-40 + x/4, -32, -25 + pair/4) exactly; it meets the wall at
// depth t * dz with t = 512 / dx kept in single precision (so an exact ratio
// such as dz = dx can land just below 512), and at angle
// atan2(-16384 / dx, 512).
long long WallDepth(int pair, int x) {
  // Column 160 gives dx = 0 and no finite depth to convert, so callers must skip it. For x = 224,
  // pair = 50: dx = 16, t = 32, dz = -12.5, depth -400.
  const float dx = 0.25f * (x - 160), dz = 0.25f * (pair - 100);
  const float t = static_cast<float>(512.0 / dx);
  return static_cast<long long>(t * dz);
}
// The result is negative right of the middle and must be masked to give a texel column: x = 161
// gives -398, and -398 & 255 = 114.
int WallColumn(int x) { return static_cast<int>(255 * std::atan2(-16384.0 / (0.25 * (x - 160)), 512.0)); }

std::vector<bool> MiddleColumn() {
  std::vector<bool> skipped(kScreenPixels, false);
  for (int y = 0; y < 200; ++y) skipped[y * 320 + 160] = true;
  return skipped;
}

TEST(CorridorDraw, FirstFrameLeavesColumn160AloneAndShowsTheWall) {
  CorridorRig rig;
  rig.tunnel.Draw(rig.Frame());  // the planes now hold the tunnel's frame
  // This has to be a copy, since the corridor's Draw overwrites the same planes.
  const RayPlanes tunnelPlanes = rig.Planes();
  std::fill(rig.frame.begin(), rig.frame.end(), kUntouched);

  rig.corridor.Draw(rig.Frame());
  EXPECT_EQ(rig.corridor.TextureOffset(), 8);
  // Both offsets are 8 after one draw each; a shared counter would have moved twice.
  EXPECT_EQ(rig.tunnel.TextureOffset(), 8);  // each slot has its own

  const std::vector<bool> skipped = MiddleColumn();
  for (int y = 0; y < 200; ++y) {
    const int i = y * 320 + 160;
    ASSERT_EQ(rig.frame[i], kUntouched) << "row " << y;
    ASSERT_EQ(rig.Planes().red[i], tunnelPlanes.red[i]) << "row " << y;
  }
  test::ExpectPlanesShowWash(rig.Planes(), skipped, WallDepth);
  test::ExpectBlurredFromPlanes(rig.frame, rig.Planes(), skipped, [](int x) { return x != 160; });

  // The white wedge is 12 columns wide each side at the top row pair.
  for (int n = 1; n <= 13; ++n) {
    // At pair 0 the depth n columns from the middle is 51200 / n in size, with opposite signs left
    // and right. n = 12 gives 4266, still white; n = 13 is the first column below that.
    const int want = n <= 12 ? 255 : 107;  // trunc(51200 / 13) = 3938
    EXPECT_EQ(rig.Planes().blue[160 - n], want) << n;
    EXPECT_EQ(rig.Planes().blue[160 + n], want) << n;
  }
}

TEST(CorridorDraw, TexelRowFollowsDepthPlusOffsetAndColumnFollowsAngle) {
  CorridorRig rig;
  // Texel (v, u) holds red v, green u, blue 0.
  std::vector<std::uint8_t> red(65536), green(65536), blue(65536, 0);
  // Storing each texel's own coordinates as its colour lets the planes reveal which texel a ray
  // picked.
  for (int i = 0; i < 65536; ++i) {
    red[i] = static_cast<std::uint8_t>(i >> 8);
    green[i] = static_cast<std::uint8_t>(i & 255);
  }
  RayPlanes planes{std::vector<std::uint8_t>(kScreenPixels), std::vector<std::uint8_t>(kScreenPixels),
                   std::vector<std::uint8_t>(kScreenPixels)};
  int offset = 250;
  WalkRays<WallSurface>(rig.tunnel.Rays().TurnViewWindow(64, 0, 0), offset, {red.data(), green.data(), blue.data()}, planes,
                        rig.Frame());
  // The walk advances the offset by 8 and wraps it at 256: 250 + 8 = 258, kept as 2. The expected
  // rows below use 2, so the step comes before the texture is read.
  ASSERT_EQ(offset, 2);
  int checked = 0;
  for (int pair = 0; pair < 100; ++pair) {
    for (int x = 0; x < 320; ++x) {
      if (x == 160) continue;
      const long long k = WallDepth(pair, x);
      if (k >= 4048 || k <= -4048) continue;
      // A pair spans two screen rows, 640 pixels; only the upper row is compared here.
      const int i = pair * 640 + x;
      const int add = test::WashOnBlack(k);
      // Masking also wraps negative depths: k = -400 gives -398 & 255 = 114. The wash is added
      // after the lookup and the sum stops at 255.
      const int wantRed = std::min(255, static_cast<int>((k + 2) & 255) + add);
      const int wantGreen = std::min(255, (WallColumn(x) & 255) + add);
      ASSERT_EQ(planes.red[i], wantRed) << x << "," << pair << " k " << k;
      ASSERT_EQ(planes.green[i], wantGreen) << x << "," << pair;
      ASSERT_EQ(planes.blue[i], add);
      ++checked;
    }
  }
  // Of the 31900 rays outside column 160, most must survive the depth limit, or the loop would
  // pass while comparing little.
  EXPECT_GT(checked, 30000);
}

TEST(CorridorDraw, UndersizedTextureReadsAsBlackAndDrawAllocatesNothing) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  // 200 x 100 is 20000 pixels, short of the 65536 texels a full texture needs.
  WriteArchive(archive, {{"fdf.jpg", test::Jpeg(test::NoiseRgb(200, 100, 5), 200, 100)}});
  CorridorRig small;
  PictureSource pictures = test::MissingPictures();
  pictures.archive.path = archive;
  small.corridor.Setup(SetupEnv{small.random, pictures}, small.tunnel.Rays());
  EXPECT_EQ(test::AllocationsDuring([&] { small.corridor.Draw(small.Frame()); }), 0u);

  CorridorRig missing;
  missing.corridor.Draw(missing.Frame());
  // Whole frames can be compared because column 160 keeps the same marker value in both rigs.
  EXPECT_EQ(small.frame, missing.frame);

  // Without the tunnel's planes there is nothing to draw into.
  missing.tunnel.Release();
  std::fill(missing.frame.begin(), missing.frame.end(), kUntouched);
  missing.corridor.Draw(missing.Frame());
  EXPECT_EQ(missing.frame, std::vector<Pixel>(kScreenPixels, kUntouched));
}

// Whole draws on noise textures, pinned so that faster forms of the walk keep
// every pixel: the corridor alone, then over the tunnel's planes with tunnel
// frames drawn in between.
TEST(CorridorDraw, FramesOnNoiseTexturesStayTheSame) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  WriteArchive(archive, {{"fdt.jpg", test::Jpeg(test::NoiseRgb(256, 256, 12), 256, 256)},
                         {"fdf.jpg", test::Jpeg(test::NoiseRgb(256, 256, 13), 256, 256)}});
  PictureSource pictures = test::MissingPictures();
  pictures.archive.path = archive;
  CorridorRig rig;
  rig.tunnel.Setup(SetupEnv{rig.random, pictures});
  rig.corridor.Setup(SetupEnv{rig.random, pictures}, rig.tunnel.Rays());
  // Covers the planes as well as the frame, so a change in either one alters the value.
  auto hash = [&] {
    const RayPlanes& p = rig.Planes();
    test::FrameHash h;
    h.Add(std::span<const Pixel>(rig.frame)).Add(std::span<const std::uint8_t>(p.red));
    h.Add(std::span<const std::uint8_t>(p.green)).Add(std::span<const std::uint8_t>(p.blue));
    return h.Value();
  };
  struct Step {
    int tunnelDraws;
    std::uint64_t want;
  };
  // Offsets and planes carry over from step to step, so changing one step or its order invalidates
  // the later hashes too.
  const Step steps[] = {{0, 0xe5ba2e7e87a8371dull}, {0, 0x6bc36bfc2abbb099ull}, {0, 0xfeb24a1c708996cdull},
                        {5, 0xa7503909723d81e5ull}, {20, 0xf576e6abc5bc65e9ull}, {0, 0xa06cd086b5401975ull}};
  int n = 0;
  for (const Step& s : steps) {
    for (int i = 0; i < s.tunnelDraws; ++i) rig.tunnel.Draw(rig.Frame());
    rig.corridor.Draw(rig.Frame());
    ++n;
    // A failure prints the new hash in hex next to the corridor frame's number.
    EXPECT_EQ(hash(), s.want) << "corridor frame " << n << std::hex << " hash 0x" << hash();
  }
}

}  // namespace
}  // namespace sv
