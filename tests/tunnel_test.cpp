#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "effects/tunnel.h"
#include "support/frame_hash.h"
#include "support/ray_checks.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::kUntouched;

// Colour of one ray, from the ray walk's own pieces: white far away,
// otherwise the texel at depth row k + o and angle column
// trunc(atan2(Y, X) * 255), washed towards white beyond depth 512.
RayColour ShadeRay(double depth, float hitX, float hitY, int offset, const RayTexture& texture) {
  RayHit hit = HitAtDepth(depth);
  if (hit.wash != 255) hit.texel = static_cast<std::uint16_t>(hit.texel | AngleColumn(hitX, hitY));
  return ShadeHit(hit, offset, texture);
}

struct TunnelRig {
  Random random;
  PictureSource pictures = test::MissingPictures();
  TunnelEffect tunnel;
  std::vector<Pixel> frame = std::vector<Pixel>(kScreenPixels, kUntouched);
  TunnelRig() { tunnel.Setup(SetupEnv{random, pictures}); }
  ~TunnelRig() { tunnel.Release(); }
  FrameBuffer Frame() { return FrameBuffer(frame.data(), kScreenPixels); }
  const RayPlanes& Planes() const { return *tunnel.Rays().Planes(); }
};

constexpr int kAxis = 100 * 320 + 160;  // row pair 50, column 160

TEST(TunnelRotation, TurnsEachStageInOrderWithTableValues) {
  TunnelRig rig;
  struct Case {
    int a, b, c;
    Vec3 in, want;
  };
  const Vec3 c1{-40, -25, 32};
  for (const Case& k : {
           Case{0, 0, 0, c1, c1},
           Case{64, 0, 0, c1, {-40, -32, -25}},
           Case{64, 0, 0, {40, -25, 32}, {40, -32, -25}},
           Case{64, 0, 0, {-40, 25, 32}, {-40, -32, 25}},
           Case{0, 64, 0, c1, {32, -25, 40}},
           Case{0, 0, 64, c1, {25, -40, 32}},
           Case{64, 64, 0, c1, {-25, -32, 40}},  // x first, then y
           Case{64, 64, 64, c1, {32, -25, 40}},
       }) {
    Vec3 v = k.in;
    rig.tunnel.Rays().RotateByAngles(v, k.a, k.b, k.c);
    EXPECT_EQ(v, k.want) << k.a << "," << k.b << "," << k.c << ": " << v.x << " " << v.y << " " << v.z;
  }
}

TEST(TunnelRotation, TurnedWindowIsACopyWithTheEyeKept) {
  TunnelRig rig;
  const ViewWindow w = rig.tunnel.Rays().TurnViewWindow(64, 0, 0);
  EXPECT_EQ(w.eye, (Vec3{0, 0, 0}));
  EXPECT_EQ(w.corner1, (Vec3{-40, -32, -25}));
  EXPECT_EQ(w.corner3, (Vec3{40, -32, 25}));
  EXPECT_EQ(rig.tunnel.Rays().Window().corner1, (Vec3{-40, -25, 32}));
  EXPECT_EQ(rig.tunnel.Rays().Window().corner3, (Vec3{40, 25, 32}));
}

TEST(TunnelShading, DepthCutOffWashAndTextureWrap) {
  // Texel (v, u) holds red v, green u, blue 200.
  std::vector<std::uint8_t> red(65536), green(65536), blue(65536, 200);
  for (int i = 0; i < 65536; ++i) {
    red[i] = static_cast<std::uint8_t>(i >> 8);
    green[i] = static_cast<std::uint8_t>(i & 255);
  }
  const RayTexture texture{red.data(), green.data(), blue.data()};
  const float pi = static_cast<float>(std::numbers::pi);
  struct Case {
    double depth;
    float x, y;
    int offset;
    RayColour want;
  };
  for (const Case& c : {
           Case{4047.0, 1, 0, 0, {255, 110, 255}},        // 4047 & 255 = 207, +110
           Case{4047.9, 1, 0, 0, {255, 110, 255}},        // truncated to 4047
           Case{-4047.9, 1, 0, 0, {159, 110, 255}},       // -4047 & 255 = 49
           Case{4048.0, 1, 0, 0, {255, 255, 255}},
           Case{-4048.0, 1, 0, 0, {255, 255, 255}},
           Case{1e30, 1, 0, 0, {255, 255, 255}},          // far beyond int range
           Case{std::nan(""), 1, 0, 0, {255, 255, 255}},  // a ray parallel to the wall's depth
           Case{512.0, 1, 0, 0, {0, 0, 200}},             // no wash up to 512
           Case{543.0, 1, 0, 0, {31, 0, 200}},            // (543 - 512) / 32 < 1
           Case{544.0, 1, 0, 0, {33, 1, 201}},
           Case{-1.0, 1, 0, 8, {7, 0, 200}},              // row k + o wraps
           Case{-0.5, 1, 0, 8, {8, 0, 200}},              // truncated towards zero
           Case{0.0, 0, 1, 0, {0, 144, 200}},             // trunc(pi / 2 * 255) = 400
           Case{0.0, -1, -1e-6f, 0, {0, 223, 200}},       // -801 & 255
           Case{0.0, -1, 0, 0, {0, 33, 200}},             // 801 & 255
           Case{0.0, std::cos(pi / 4), std::sin(pi / 4), 0, {0, 200, 200}},
       }) {
    EXPECT_EQ(ShadeRay(c.depth, c.x, c.y, c.offset, texture), c.want) << c.depth << " at " << c.x << "," << c.y;
  }
}

// On the unturned first frame every ray is (-40 + x/4, -12.5 + pair/4, 32)
// exactly, and its depth is 65536 / (dx^2 + dy^2).
long long UnturnedDepth(int pair, int x) {
  const double dx = -40 + 0.25 * x, dy = -12.5 + 0.25 * pair;
  return static_cast<long long>(65536.0 / (dx * dx + dy * dy));
}

TEST(TunnelDraw, FirstFrameIsUnturnedBlurredAndSkipsTheAxis) {
  TunnelRig rig;
  rig.tunnel.Draw(rig.Frame());
  EXPECT_EQ(rig.tunnel.TextureOffset(), 8);
  EXPECT_EQ(rig.tunnel.AngleX(), 0);

  std::vector<bool> skipped(kScreenPixels, false);
  skipped[kAxis] = true;
  test::ExpectPlanesShowWash(rig.Planes(), skipped, UnturnedDepth);
  test::ExpectBlurredFromPlanes(rig.frame, rig.Planes(), skipped, [](int) { return true; });
  // The ray on the axis writes nothing, in the frame or in the planes.
  for (int i : {kAxis, kAxis + 320}) {
    EXPECT_EQ(rig.frame[i], kUntouched);
    EXPECT_EQ(rig.Planes().red[i], 0);
  }
  // Its neighbours' blur took the planes' zero there.
  EXPECT_EQ(rig.frame[kAxis + 1], PackRgb565(191, 191, 191));
}

TEST(TunnelDraw, TurnsFromTheTenthCallAndWrapsItsCounters) {
  TunnelRig rig;
  for (int n = 1; n <= 137; ++n) {
    if (n == 137) rig.frame[kAxis] = rig.frame[kAxis + 320] = kUntouched;
    const int a = rig.tunnel.AngleX(), c = rig.tunnel.AngleZ();
    const bool compare = n == 10 || n == 136 || n == 137;
    // What this call must draw: the walk with the angles it started with.
    std::vector<Pixel> want = rig.frame;
    RayPlanes wantPlanes = rig.Planes();
    if (compare) {
      int offset = rig.tunnel.TextureOffset();
      const std::vector<std::uint8_t> zeros(65536, 0);
      WalkRays<TunnelSurface>(rig.tunnel.Rays().TurnViewWindow(a, 0, c), offset,
                              {zeros.data(), zeros.data(), zeros.data()}, wantPlanes,
                              FrameBuffer(want.data(), kScreenPixels));
    }
    const std::uint8_t axisBefore = rig.Planes().green[kAxis];

    rig.tunnel.Draw(rig.Frame());

    const int drawnWith = n <= 9 ? 0 : (2 * (n - 9)) & 255;
    ASSERT_EQ(a, drawnWith) << "call " << n;
    ASSERT_EQ(c, drawnWith) << "call " << n;
    ASSERT_EQ(rig.tunnel.AngleY(), 0);
    ASSERT_EQ(rig.tunnel.TextureOffset(), (8 * n) & 255);
    if (compare) {
      EXPECT_EQ(rig.frame, want) << "call " << n;
      EXPECT_EQ(rig.Planes().green, wantPlanes.green) << "call " << n;
    }
    if (n <= 9 || n == 137) {
      // Back at angle 0 the axis ray is skipped again.
      EXPECT_EQ(rig.frame[kAxis], kUntouched) << "call " << n;
      EXPECT_EQ(rig.Planes().green[kAxis], axisBefore) << "call " << n;
    }
  }
  EXPECT_EQ(rig.tunnel.AngleX(), 2);
  EXPECT_EQ(rig.tunnel.StartDelay(), 8 - 137);
}

TEST(TunnelDraw, RowsAreNotTurnedWithTheWindow) {
  // A quarter turn about z makes the window's rows run down its columns;
  // the row step keeps no x part (and the y and z parts are 0 here), so
  // every row pair casts the same rays.
  TunnelRig rig;
  std::vector<std::uint8_t> red(65536), green(65536), blue(65536, 0);
  for (int i = 0; i < 65536; ++i) {
    red[i] = static_cast<std::uint8_t>(i >> 8);
    green[i] = static_cast<std::uint8_t>(i & 255);
  }
  RayPlanes planes = rig.Planes();
  int offset = 0;
  WalkRays<TunnelSurface>(rig.tunnel.Rays().TurnViewWindow(0, 0, 64), offset, {red.data(), green.data(), blue.data()}, planes,
                          rig.Frame());
  const std::vector<std::uint8_t> row0(planes.red.begin(), planes.red.begin() + 320);
  EXPECT_NE(row0.front(), row0[160]);
  for (int y = 1; y < 200; ++y) {
    ASSERT_TRUE(std::equal(row0.begin(), row0.end(), planes.red.begin() + y * 320)) << "row " << y;
  }
}

TEST(TunnelDraw, TurnedRaysKeepEveryStepInSinglePrecision) {
  // Texel (v, u) holds red v and green u, so a ray's colour shows its texel
  // row and column (plus the wash). Each case flips under one looser reading:
  // r2 rounded only once, the turn's products left unrounded, the row start's
  // 50 steps taken in double, or atan2 * 255 truncated without rounding.
  TunnelRig rig;
  std::vector<std::uint8_t> red(65536), green(65536), blue(65536, 0);
  for (int i = 0; i < 65536; ++i) {
    red[i] = static_cast<std::uint8_t>(i >> 8);
    green[i] = static_cast<std::uint8_t>(i & 255);
  }
  struct Case {
    int angle, pair, x;
    RayColour want;
  };
  for (const Case& c : {
           Case{104, 34, 43, {126, 209, 0}},   // r2 from rounded squares
           Case{104, 20, 127, {91, 225, 30}},  // turn products rounded
           Case{104, 3, 151, {93, 206, 71}},   // row start in single precision
           Case{104, 16, 127, {118, 214, 37}},
           Case{126, 17, 181, {217, 177, 9}},  // turn products rounded
           Case{126, 24, 277, {192, 252, 0}},  // angle rounded before truncation
           Case{126, 85, 210, {49, 117, 0}},
       }) {
    RayPlanes planes = rig.Planes();
    std::vector<Pixel> frame(kScreenPixels, 0);
    int offset = 0;
    WalkRays<TunnelSurface>(rig.tunnel.Rays().TurnViewWindow(c.angle, 0, c.angle), offset,
                            {red.data(), green.data(), blue.data()}, planes, FrameBuffer(frame.data(), kScreenPixels));
    const int i = c.pair * 640 + c.x;
    EXPECT_EQ((RayColour{planes.red[i], planes.green[i], planes.blue[i]}), c.want)
        << "angle " << c.angle << " pair " << c.pair << " column " << c.x;
  }
}

TEST(TunnelDraw, UndersizedTextureReadsAsBlackAndDrawAllocatesNothing) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  WriteArchive(archive, {{"fdt.jpg", test::Jpeg(test::NoiseRgb(64, 64, 3), 64, 64)}});
  Random random;
  PictureSource pictures = test::MissingPictures();
  pictures.archive.path = archive;
  TunnelEffect small;
  small.Setup(SetupEnv{random, pictures});
  std::vector<Pixel> frame(kScreenPixels, kUntouched);
  EXPECT_EQ(test::AllocationsDuring([&] { small.Draw(FrameBuffer(frame.data(), kScreenPixels)); }), 0u);

  TunnelRig missing;
  missing.tunnel.Draw(missing.Frame());
  EXPECT_EQ(frame, missing.frame);
  small.Release();
}

// Whole draws on a noise texture, pinned so that faster forms of the walk
// keep every pixel: the unturned start, the first turned frame and one long
// after the angles have wrapped.
TEST(TunnelDraw, FramesOnANoiseTextureStayTheSame) {
  test::TempDir dir;
  const std::string archive = dir.File("pvorn.qpk");
  WriteArchive(archive, {{"fdt.jpg", test::Jpeg(test::NoiseRgb(256, 256, 11), 256, 256)}});
  PictureSource pictures = test::MissingPictures();
  pictures.archive.path = archive;
  TunnelRig rig;
  rig.tunnel.Setup(SetupEnv{rig.random, pictures});
  const std::pair<int, std::uint64_t> expected[] = {
      {1, 0xcebc0e84e94011e5ull}, {10, 0x10e42e769a45990dull}, {300, 0xc86e4d1fe0e72bedull}};
  int n = 0;
  for (const auto& [frame, hash] : expected) {
    while (n < frame) {
      rig.tunnel.Draw(rig.Frame());
      ++n;
    }
    const RayPlanes& p = rig.Planes();
    test::FrameHash h;
    h.Add(std::span<const Pixel>(rig.frame)).Add(std::span<const std::uint8_t>(p.red));
    h.Add(std::span<const std::uint8_t>(p.green)).Add(std::span<const std::uint8_t>(p.blue));
    EXPECT_EQ(h.Value(), hash) << "frame " << frame << std::hex << " hash 0x" << h.Value();
  }
}

// The angle columns of rays right beside every column boundary (where the
// vector atan2 must hand over to the C library), on the axes, at signed
// zeros and at the origin, by every path against AngleColumn.
TEST(RayWalkPaths, AngleColumnsOfEveryPathAreTheCLibrarys) {
  std::vector<float> xs, ys;
  for (int k = -801; k <= 801; ++k) {
    for (const double nudge : {-1e-4, -3e-7, -1e-9, 0.0, 1e-9, 3e-7, 1e-4, 0.5}) {
      const double angle = (k + nudge) / 255.0;
      for (const double radius : {1.0, 317.0, 4.0e6}) {
        xs.push_back(static_cast<float>(radius * std::cos(angle)));
        ys.push_back(static_cast<float>(radius * std::sin(angle)));
      }
    }
  }
  for (const auto& [x, y] : std::vector<std::pair<float, float>>{
           {0, 0}, {-0.0f, 0}, {0, -0.0f}, {-0.0f, -0.0f}, {1, 0}, {-1, 0}, {-1, -0.0f}, {0, 1}, {-0.0f, -1},
           {1e-40f, 1e-40f}, {-3e38f, 1e-30f}, {1e-30f, -3e38f}}) {
    xs.push_back(x);
    ys.push_back(y);
  }
  const int count = static_cast<int>(xs.size());
  std::vector<std::uint8_t> want(xs.size());
  for (int n = 0; n < count; ++n) want[n] = static_cast<std::uint8_t>(AngleColumn(xs[n], ys[n]));
  for (const CodePath path : kRayWalkPaths) {
    if (!PathRuns(path)) continue;
    SCOPED_TRACE(PathName(path));
    // Counts that are no multiple of the vector width leave a tail.
    for (const int taken : {count, count - 3}) {
      std::vector<std::uint8_t> got(xs.size(), 0xEE);
      AngleColumns(xs.data(), ys.data(), taken, got.data(), path);
      for (int n = 0; n < taken; ++n) ASSERT_EQ(got[n], want[n]) << xs[n] << "," << ys[n];
      if (taken < count) {
        EXPECT_EQ(got[taken], 0xEE) << "wrote past the count";
      }
    }
  }
}

// Whole walks, traces and shades by every path against the plain one: the tunnel
// and the wall, unturned (the axis ray skipped), turned, and with the eye
// away from the origin (which the walks take another way).
TEST(RayWalkPaths, EveryPathWalksAndTracesLikeThePlainOne) {
  TunnelRig rig;
  const std::vector<std::uint8_t> rgb = test::NoiseRgb(256, 256, 5);
  std::vector<std::uint8_t> red(65536), green(65536), blue(65536);
  for (int i = 0; i < 65536; ++i) {
    red[i] = rgb[3 * i];
    green[i] = rgb[3 * i + 1];
    blue[i] = rgb[3 * i + 2];
  }
  const RayTexture texture{red.data(), green.data(), blue.data()};
  struct Case {
    const char* name;
    int a, c;
    Vec3 eye;
  };
  const Case cases[] = {{"unturned", 0, 0, {}},
                        {"turned", 104, 104, {}},
                        {"quarter turn", 64, 0, {}},
                        {"eye moved", 126, 126, {3.5f, -2.0f, 40.0f}}};
  struct Result {
    RayPlanes planes;
    std::vector<Pixel> frame;
    std::vector<RayHit> hits;
    bool operator==(const Result& o) const {
      return planes.red == o.planes.red && planes.green == o.planes.green && planes.blue == o.planes.blue &&
             frame == o.frame &&
             std::equal(hits.begin(), hits.end(), o.hits.begin(), [](const RayHit& p, const RayHit& q) {
               return p.texel == q.texel && p.wash == q.wash && p.skipped == q.skipped;
             });
    }
  };
  auto run = [&](const Case& c, bool tunnel, CodePath path) {
    ViewWindow w = rig.tunnel.Rays().TurnViewWindow(c.a, 0, c.c);
    w.eye = c.eye;
    Result r{rig.Planes(), std::vector<Pixel>(kScreenPixels, test::kUntouched), std::vector<RayHit>(kRayCount)};
    int offset = 40;
    const FrameBuffer frame(r.frame.data(), kScreenPixels);
    const std::span<RayHit, kRayCount> hits(r.hits.data(), kRayCount);
    if (tunnel) {
      WalkRays<TunnelSurface>(w, offset, texture, r.planes, frame, path);
      TraceRays<TunnelSurface>(w, hits, path);
    } else {
      WalkRays<WallSurface>(w, offset, texture, r.planes, frame, path);
      TraceRays<WallSurface>(w, hits, path);
    }
    // The traced rays shaded again, over what the walk left.
    ShadeRays(hits, offset, texture, r.planes, frame, path);
    return r;
  };
  for (const Case& c : cases) {
    for (const bool tunnel : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (tunnel ? ", tunnel" : ", wall"));
      const Result plain = run(c, tunnel, CodePath::kPlain);
      for (const CodePath path : kRayWalkPaths) {
        if (PathRuns(path) && path != CodePath::kPlain) {
          EXPECT_TRUE(run(c, tunnel, path) == plain) << PathName(path);
        }
      }
    }
  }
}

}  // namespace
}  // namespace sv
