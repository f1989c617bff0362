#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/zoom_overlay.h"
#include "support/effect_fixture.h"

namespace sv {
namespace {

using Sprite = ZoomOverlayEffect::ZoomSprite;

constexpr Pixel kUntouched = 0x1234;

using Env = test::EffectEnv;

Pixel Grey(int g) { return PackRgb565(g, g, g); }

// The loaders take three-component pictures only.
std::vector<std::uint8_t> GreyPicture(int width, int height, std::uint8_t level) {
  return test::Jpeg(test::SolidRgb(width, height, level, level, level), width, height);
}

Sprite MakeSprite(std::vector<std::uint8_t> plane, int width, int height, int zoom, int cx, int cy) {
  Sprite s;
  s.plane = std::move(plane);
  s.width = width;
  s.height = height;
  s.zoom = zoom;
  s.centreX = cx;
  s.centreY = cy;
  for (int k = 0; k < height; ++k) s.rows.push_back(k * width);
  return s;
}

std::vector<std::uint8_t> Noise(int n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}

TEST(ZoomOverlay, RecordsFollowOneAnother) {
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"zm_s4.jpg", GreyPicture(64, 32, 200)},
                                                   {"zm_qrb.jpg", GreyPicture(48, 48, 150)},
                                                   {"zm_vornm.jpg", GreyPicture(32, 32, 100)}}));
  Env env(dir.File("pvorn.qpk"));
  ZoomOverlayEffect fx;
  fx.Setup(env.Get());
  EXPECT_EQ(fx.Started(), 1);
  EXPECT_EQ(fx.Sprite(0).width, 64);
  EXPECT_EQ(fx.Sprite(0).height, 32);
  EXPECT_EQ(fx.Sprite(0).rows[31], 31 * 64);
  EXPECT_EQ(fx.Sprite(1).active, 0);

  std::vector<Pixel> pixels(kScreenPixels);
  const int centreRow[3] = {50, 100, 150};
  for (int call = 1; call <= 450; ++call) {
    int before[3];
    for (int k = 0; k < 3; ++k) before[k] = fx.Sprite(k).zoom;
    std::fill(pixels.begin(), pixels.end(), kUntouched);
    fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
    for (int k = 0; k < 3; ++k) {
      // A record's zoom moves only on calls that draw it.
      const bool drawn = fx.Sprite(k).zoom != before[k];
      bool expected = false;
      int zoom = 0;
      if (k == 0) expected = call <= 149, zoom = 256 + 4 * (call - 1);
      if (k == 1) expected = call >= 149 && call <= 267, zoom = 256 + 5 * (call - 149);
      if (k == 2) expected = call >= 267, zoom = 256 - 3 * (call - 267);
      ASSERT_EQ(drawn, expected) << "record " << k << " call " << call;
      if (!drawn) continue;
      ASSERT_EQ(before[k], zoom) << "record " << k << " call " << call;
      // Something shows at a positive zoom, nothing at all at a negative one.
      const Pixel centre = pixels[centreRow[k] * 320 + 160];
      if (zoom > 0) {
        ASSERT_NE(centre, kUntouched) << "record " << k << " call " << call;
      } else {
        ASSERT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == kUntouched; }))
            << "call " << call;
      }
    }
  }
  EXPECT_EQ(fx.Started(), 3);
  EXPECT_EQ(fx.Sprite(2).active, 1);
  EXPECT_EQ(fx.Sprite(0).active, 0);
  EXPECT_EQ(fx.Sprite(1).active, 0);
}

TEST(ZoomOverlay, FirstFrameDrawsTheFirstPictureOneToOne) {
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"zm_s4.jpg", GreyPicture(64, 32, 200)}}));
  Env env(dir.File("pvorn.qpk"));
  ZoomOverlayEffect fx;
  fx.Setup(env.Get());
  EXPECT_EQ(fx.Sprite(1).width, 0);  // failed to load: no size
  const PlanePicture picture = LoadPlanePicture(env.pictures, "zm_s4.jpg");
  ASSERT_TRUE(std::all_of(picture.red.begin(), picture.red.end(), [&](std::uint8_t g) { return g == picture.red[0]; }));
  std::vector<Pixel> pixels(kScreenPixels, kUntouched);
  fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  // hw = 32 and hh = 31 * 256 / 512 = 15 around (160, 50).
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const bool inside = x >= 128 && x < 192 && y >= 35 && y < 65;
      ASSERT_EQ(pixels[y * 320 + x], inside ? Grey(picture.red[0]) : kUntouched) << x << "," << y;
    }
  }
}

TEST(ZoomOverlay, DrawZoomSpriteCases) {
  std::vector<Pixel> pixels(kScreenPixels);
  const FrameBuffer frame(pixels.data(), kScreenPixels);
  auto reset = [&] { std::fill(pixels.begin(), pixels.end(), kUntouched); };

  // At 256, texel for pixel with no blending; texels of 0 leave the frame as it is.
  {
    auto plane = Noise(40 * 20, 1);
    plane[5] = 0;
    const Sprite s = MakeSprite(plane, 40, 20, 256, 160, 100);
    reset();
    ZoomOverlayEffect::DrawZoomSprite(frame, s);
    // hw = 20, hh = 19 * 256 / 512 = 9: columns 140..179, rows 91..108.
    for (int y = 85; y < 115; ++y) {
      for (int x = 130; x < 190; ++x) {
        const bool inside = x >= 140 && x < 180 && y >= 91 && y < 109;
        const int texel = inside ? plane[(y - 91) * 40 + (x - 140)] : 0;
        ASSERT_EQ(pixels[y * 320 + x], texel != 0 ? Grey(texel) : kUntouched) << x << "," << y;
      }
    }
  }
  // Wider than the screen: clipped to 0..319, texels start further in.
  {
    auto plane = Noise(400 * 10, 2);
    for (auto& b : plane) b = std::max<std::uint8_t>(b, 1);
    const Sprite s = MakeSprite(plane, 400, 10, 256, 160, 100);
    reset();
    ZoomOverlayEffect::DrawZoomSprite(frame, s);
    // hh = 4: rows 96..103 from texel rows 0..7, columns from texel 40.
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(pixels[96 * 320 + x], Grey(plane[40 + x])) << x;
      ASSERT_EQ(pixels[103 * 320 + x], Grey(plane[7 * 400 + 40 + x])) << x;
    }
    EXPECT_EQ(pixels[95 * 320 + 10], kUntouched);
    EXPECT_EQ(pixels[104 * 320 + 10], kUntouched);
  }
  // Magnified: the lowest screen rows fall on the picture's last row, whose
  // lower samples would lie past the plane; they blend the row with itself.
  {
    std::vector<std::uint8_t> plane(4 * 3, 10);
    std::fill(plane.begin() + 8, plane.end(), 90);
    const Sprite s = MakeSprite(plane, 4, 3, 40, 160, 100);
    reset();
    ZoomOverlayEffect::DrawZoomSprite(frame, s);
    // hw = 12, hh = 6; v starts at 256 and steps by 40, u at 256 by 40.
    for (int x = 148; x < 172; ++x) {
      // Row 100 (v = 496) mixes rows 1 and 2 up to the last texel column,
      // whose right-hand samples come from the next row.
      if (x < 161) {
        EXPECT_EQ(pixels[100 * 320 + x], Grey(10 + ((80 * 240) >> 8))) << x;
      }
      for (int y = 101; y < 106; ++y) EXPECT_EQ(pixels[y * 320 + x], Grey(90)) << x << "," << y;
    }
    EXPECT_EQ(pixels[106 * 320 + 160], kUntouched);
    EXPECT_EQ(pixels[100 * 320 + 172], kUntouched);
  }
  // A zoom of 0, a negative zoom and a record of no size draw nothing.
  for (const Sprite& s : {MakeSprite(Noise(64, 3), 8, 8, 0, 160, 100), MakeSprite(Noise(64, 3), 8, 8, -2, 160, 100),
                          MakeSprite({}, 0, 0, 256, 160, 100)}) {
    reset();
    ZoomOverlayEffect::DrawZoomSprite(frame, s);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == kUntouched; }));
  }
}

TEST(ZoomOverlay, MissingPicturesDrawNothingButTheSequenceRuns) {
  Env env("missing.qpk");
  ZoomOverlayEffect fx;
  fx.Setup(env.Get());
  std::vector<Pixel> pixels(kScreenPixels, kUntouched);
  for (int call = 0; call < 300; ++call) fx.Draw(FrameBuffer(pixels.data(), kScreenPixels));
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](Pixel p) { return p == kUntouched; }));
  EXPECT_EQ(fx.Started(), 3);
  EXPECT_EQ(fx.Sprite(2).zoom, 256 - 3 * (300 - 266));
}

}  // namespace
}  // namespace sv
