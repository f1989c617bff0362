#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <string>
#include <vector>

#include "platform/enlarge.h"

namespace sv {
namespace {

std::vector<Pixel> TestFrame() {
  std::vector<Pixel> frame(kScreenPixels);
  // The multiplication scatters neighbouring indices over unlike colours, so a sample taken one
  // pixel off gives a visibly different value; it is also the same on each run.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<Pixel>((i * 2654435761u) >> 13);
  // Hard edges the smooth step must not blur beyond a pixel's width.
  for (int y = 40; y < 60; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) frame[static_cast<std::size_t>(y * kScreenWidth + x)] = 0xFFFF;
  }
  return frame;
}

unsigned Channel(std::uint32_t p, int shift) { return (p >> shift) & 255u; }

// Blends two colours channel by channel with w/256 of b. The 128 rounds to nearest: 0 and 255 at w
// = 128 give (32640 + 128) >> 8 = 128. With w = 0 the result is exactly a, and no channel can pass
// 255 and spill into the next.
std::uint32_t Mix(std::uint32_t a, std::uint32_t b, unsigned w) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    out |= ((Channel(a, shift) * (256 - w) + Channel(b, shift) * w + 128) >> 8) << shift;
  }
  return out;
}

// The sample of output position i along an axis of the sharp image,
// written out plainly: texel centres, clamped at the edges, in 1/256ths.
void Sample(int i, int outSize, int sharpSize, int& first, int& second, unsigned& weight) {
  // The output pixel's centre is mapped to the sharp axis, less half a texel. With outSize 641,
  // sharpSize 640 and i = 320 this is 81792, or 319 * 256 + 128: halfway between texels 319 and
  // 320. The 64-bit arithmetic keeps the products from overflowing an int.
  const long long at256 = static_cast<long long>((2LL * i + 1) * sharpSize - outSize) * 256 / (2LL * outSize);
  // Positions at or before the first texel's centre take that texel alone. Without this return a
  // negative position could yield a negative index.
  if ((2LL * i + 1) * sharpSize - outSize <= 0) {
    first = second = 0;
    weight = 0;
    return;
  }
  first = static_cast<int>(at256 >> 8);
  weight = static_cast<unsigned>(at256 & 255);
  // The last texel has no right-hand neighbour, so its weight is dropped; second is then clamped
  // to the same texel.
  if (first >= sharpSize - 1) {
    first = sharpSize - 1;
    weight = 0;
  }
  second = std::min(first + 1, sharpSize - 1);
}

// The reference: the blocky image at the whole factors (0: the largest
// that fits both ways), made in full, then a bilinear step across and one
// down, pixel by pixel.
std::vector<std::uint32_t> Reference(const std::vector<Pixel>& frame, int width, int height, int across = 0,
                                     int down = 0) {
  const int factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  if (across == 0) across = factor;
  if (down == 0) down = factor;
  const int sw = kScreenWidth * across;
  const int sh = kScreenHeight * down;
  std::vector<std::uint32_t> sharp(static_cast<std::size_t>(sw) * sh);
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < sw; ++x) {
      const Pixel p = frame[static_cast<std::size_t>((y / down) * kScreenWidth + x / across)];
      const unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      const unsigned r8 = static_cast<unsigned>(std::lround(r * 255.0 / 31.0));
      const unsigned g8 = static_cast<unsigned>(std::lround(g * 255.0 / 63.0));
      const unsigned b8 = static_cast<unsigned>(std::lround(b * 255.0 / 31.0));
      sharp[static_cast<std::size_t>(y) * sw + x] = (r8 << 16) | (g8 << 8) | b8;
    }
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    int y0, y1;
    unsigned wy;
    Sample(y, height, sh, y0, y1, wy);
    for (int x = 0; x < width; ++x) {
      int x0, x1;
      unsigned wx;
      Sample(x, width, sw, x0, x1, wx);
      const std::uint32_t top = Mix(sharp[static_cast<std::size_t>(y0) * sw + x0],
                                    sharp[static_cast<std::size_t>(y0) * sw + x1], wx);
      const std::uint32_t bottom = Mix(sharp[static_cast<std::size_t>(y1) * sw + x0],
                                       sharp[static_cast<std::size_t>(y1) * sw + x1], wx);
      out[static_cast<std::size_t>(y) * width + x] = Mix(top, bottom, wy);
    }
  }
  return out;
}

// How far a pixel is from bilinear filtering in exact arithmetic over the
// sharp image (what a GPU's filter approximates).
int WorstFromExact(const std::vector<Pixel>& frame, const std::vector<std::uint32_t>& got, int width, int height) {
  const int factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  auto at = [&](int sx, int sy, int shift) {
    const std::uint32_t p = ExpandRgb565(frame[static_cast<std::size_t>((sy / factor) * kScreenWidth + sx / factor)]);
    return static_cast<double>(Channel(p, shift));
  };
  auto clampTo = [](double v, int n) { return std::min(std::max(v, 0.0), static_cast<double>(n - 1)); };
  int worst = 0;
  for (int y = 0; y < height; y += 7) {
    // The same centre mapping as in Sample, but without cutting the position to 1/256 of a texel.
    // Clamping to the first and last centre repeats its edge rule.
    const double v = clampTo((y + 0.5) * kScreenHeight * factor / height - 0.5, kScreenHeight * factor);
    const int y0 = static_cast<int>(v);
    const int y1 = std::min(y0 + 1, kScreenHeight * factor - 1);
    for (int x = 0; x < width; x += 3) {
      const double u = clampTo((x + 0.5) * kScreenWidth * factor / width - 0.5, kScreenWidth * factor);
      const int x0 = static_cast<int>(u);
      const int x1 = std::min(x0 + 1, kScreenWidth * factor - 1);
      for (int shift : {0, 8, 16}) {
        const double top = at(x0, y0, shift) * (1 - (u - x0)) + at(x1, y0, shift) * (u - x0);
        const double bottom = at(x0, y1, shift) * (1 - (u - x0)) + at(x1, y1, shift) * (u - x0);
        const double exact = top * (1 - (v - y0)) + bottom * (v - y0);
        const int diff = std::abs(static_cast<int>(Channel(got[static_cast<std::size_t>(y) * width + x], shift)) -
                                  static_cast<int>(std::lround(exact)));
        worst = std::max(worst, diff);
      }
    }
  }
  return worst;
}

TEST(Enlarge, MatchesAPlainSharpThenSmoothResample) {
  const std::vector<Pixel> frame = TestFrame();
  struct Size {
    int width, height;
  };
  // Whole multiples, odd sizes, the smallest window, a shrink, a wide strip.
  for (const Size& s : {Size{960, 720}, Size{641, 481}, Size{320, 240}, Size{333, 250}, Size{1279, 959},
                        Size{300, 225}, Size{1000, 200}, Size{1, 1}}) {
    const std::string name = std::to_string(s.width) + "x" + std::to_string(s.height);
    // A pitch wider than the rows: the gap between them stays untouched.
    const int pitch = s.width + 3;
    // The filler has a nonzero top byte while reference pixels have zero there, so a pixel left
    // unwritten cannot pass for a right one.
    std::vector<std::uint32_t> buffer(static_cast<std::size_t>(pitch) * s.height, 0xDEADBEEFu);
    EnlargeFrame(frame.data(), PixelRows{buffer.data(), pitch, s.width, s.height});
    std::vector<std::uint32_t> got(static_cast<std::size_t>(s.width) * s.height);
    bool gapKept = true;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < pitch; ++x) {
        const std::uint32_t p = buffer[static_cast<std::size_t>(y) * pitch + x];
        if (x < s.width) {
          got[static_cast<std::size_t>(y) * s.width + x] = p;
        } else {
          gapKept = gapKept && p == 0xDEADBEEFu;
        }
      }
    }
    EXPECT_TRUE(gapKept) << name;
    const std::vector<std::uint32_t> expected = Reference(frame, s.width, s.height);
    std::size_t differing = 0;
    // The whole 32-bit value is compared, so the unused top byte must be written as zero too.
    // Counting gives one failure per size instead of one per pixel.
    for (std::size_t i = 0; i < got.size(); ++i) differing += got[i] != expected[i];
    EXPECT_EQ(differing, 0u) << name;
    // Cutting positions to 1/256 and rounding after each blend costs a little accuracy; two levels
    // per channel are allowed for it.
    EXPECT_LE(WorstFromExact(frame, got, s.width, s.height), 2) << name;
  }
}

// Whole factors alone (integer) and one smooth step (smooth) are the same
// resample with other factors for the blocky image.
TEST(Enlarge, IntegerAndSmoothStylesAreThePlainResampleAtTheirFactors) {
  const std::vector<Pixel> frame = TestFrame();
  struct Case {
    int width, height, across, down;
  };
  for (const Case& c : {Case{1600, 1200, 5, 6}, Case{640, 400, 2, 2}, Case{960, 600, 3, 3}, Case{960, 720, 1, 1},
                        Case{1000, 750, 1, 1}, Case{2133, 1600, 1, 1}}) {
    std::vector<std::uint32_t> got(static_cast<std::size_t>(c.width) * c.height);
    EnlargeFrame(frame.data(), PixelRows{got.data(), c.width, c.width, c.height}, EnlargeStyle{c.across, c.down});
    EXPECT_TRUE(got == Reference(frame, c.width, c.height, c.across, c.down))
        << c.width << "x" << c.height << " at " << c.across << "x" << c.down;
  }
}

std::uint32_t Shaded(std::uint32_t p) {
  std::uint32_t out = 0;
  for (int shift : {0, 8, 16}) out |= ((Channel(p, shift) * kScanlineShade + 128) >> 8) << shift;
  return out;
}

// The look is laid over the enlargement: the frame stays as drawn, every
// second row is the row above it darkened (at whole factors of 2 down both
// come from one frame row), and only bright pixels spread a glow.
TEST(CrtLook, ShadesEverySecondRowAndGlowsAroundBrightPixelsOnly) {
  std::vector<Pixel> frame = TestFrame();
  const std::vector<Pixel> drawn = frame;
  constexpr int kW = 640;
  constexpr int kH = 400;
  std::vector<std::uint32_t> crt(static_cast<std::size_t>(kW) * kH);
  EnlargeFrame(frame.data(), PixelRows{crt.data(), kW, kW, kH}, EnlargeStyle{2, 2, true});
  EXPECT_TRUE(frame == drawn);
  std::size_t unshaded = 0;
  for (int y = 0; y < kH; y += 2) {
    for (int x = 0; x < kW; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * kW + x;
      unshaded += crt[i + kW] != Shaded(crt[i]);
    }
  }
  EXPECT_EQ(unshaded, 0u);

  // Nothing above the glow's threshold: the even rows are the plain picture.
  std::vector<Pixel> dark(kScreenPixels);
  for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = static_cast<Pixel>(frame[i] & 0x8410 ? 0x8410 : frame[i] & 0x4208);
  std::vector<std::uint32_t> plain(crt.size());
  EnlargeFrame(dark.data(), PixelRows{plain.data(), kW, kW, kH}, EnlargeStyle{2, 2});
  EnlargeFrame(dark.data(), PixelRows{crt.data(), kW, kW, kH}, EnlargeStyle{2, 2, true});
  for (int y = 0; y < kH; y += 2) {
    EXPECT_TRUE(std::equal(crt.begin() + y * kW, crt.begin() + (y + 1) * kW, plain.begin() + y * kW)) << "row " << y;
  }

  // One white pixel on black: its excess of 111 a channel, blurred 1-2-1
  // both ways (/16) at 160/256, reaches the pixels beside it (+8) and
  // diagonally (+3), no further.
  std::vector<Pixel> dot(kScreenPixels, 0);
  dot[100 * kScreenWidth + 100] = 0xFFFF;
  std::vector<std::uint32_t> glowed(kScreenPixels);
  FrameGlow glow;
  glow.Glow(dot.data(), glowed.data());
  auto at = [&](int x, int y) { return glowed[static_cast<std::size_t>(y) * kScreenWidth + x]; };
  EXPECT_EQ(at(100, 100), 0xFFFFFFu);
  EXPECT_EQ(at(101, 100), 0x080808u);
  EXPECT_EQ(at(100, 99), 0x080808u);
  EXPECT_EQ(at(99, 101), 0x030303u);
  EXPECT_EQ(at(102, 100), 0u);
  EXPECT_EQ(at(100, 102), 0u);
}

TEST(Enlarge, ThreadsAndKeptTablesGiveTheSamePixels) {
  std::vector<Pixel> frame = TestFrame();
  Enlarger enlarger;
  // Large enough to be shared out, then a size change and back, with the
  // look too.
  for (const auto& [w, h, crt] : {std::tuple{3001, 2251, false}, std::tuple{641, 481, false},
                                  std::tuple{3001, 2251, false}, std::tuple{3001, 2251, true}}) {
    std::vector<std::uint32_t> threaded(static_cast<std::size_t>(w) * h);
    std::vector<std::uint32_t> single(threaded.size());
    enlarger.Enlarge(frame.data(), PixelRows{threaded.data(), w, w, h}, EnlargeStyle{0, 0, crt});
    EnlargeFrame(frame.data(), PixelRows{single.data(), w, w, h}, EnlargeStyle{0, 0, crt});
    EXPECT_TRUE(threaded == single) << w << "x" << h;
    if (w == 3001) {
      EXPECT_GT(enlarger.ThreadsUsed(), 1);
    }
    frame[12345] ^= 0x5555;  // a new frame each time
  }
}

// Large outputs are written past the caches: the same pixels, the gap
// between rows untouched, whatever the rows' alignment.
TEST(Enlarge, StoresPastTheCachesGiveTheSamePixels) {
  const std::vector<Pixel> frame = TestFrame();
  Enlarger streamed(1, 1);
  Enlarger cached(1, SIZE_MAX);
  struct Case {
    int width, height, offset;
    bool crt;
  };
  for (const Case& c : {Case{1920, 1440, 0, true}, Case{1279, 959, 1, false}, Case{1279, 959, 3, true},
                        Case{1600, 1200, 2, true}, Case{5, 3, 1, true}, Case{1, 1, 0, false}}) {
    const int pitch = c.width + 7;
    std::vector<std::uint32_t> a(static_cast<std::size_t>(pitch) * c.height + 8, 0xDEADBEEFu);
    std::vector<std::uint32_t> b(a);
    streamed.Enlarge(frame.data(), PixelRows{a.data() + c.offset, pitch, c.width, c.height}, EnlargeStyle{0, 0, c.crt});
    cached.Enlarge(frame.data(), PixelRows{b.data() + c.offset, pitch, c.width, c.height}, EnlargeStyle{0, 0, c.crt});
    EXPECT_TRUE(a == b) << c.width << "x" << c.height << " at +" << c.offset << (c.crt ? " crt" : "");
  }
  EXPECT_EQ(streamed.ThreadsUsed(), 1);
}

TEST(Enlarge, Rgb565ChannelsExpandToFullScale) {
  EXPECT_EQ(ExpandRgb565(0x0000), 0x000000u);
  EXPECT_EQ(ExpandRgb565(0xFFFF), 0xFFFFFFu);
  EXPECT_EQ(ExpandRgb565(0xF800), 0xFF0000u);
  EXPECT_EQ(ExpandRgb565(0x07E0), 0x00FF00u);
  EXPECT_EQ(ExpandRgb565(0x001F), 0x0000FFu);
  // Scaling to 255 gives 131.6, 129.5 and 8.2, rounded to 132, 130 and 8. Shifting the bits up
  // alone would give 128 for both red and green.
  EXPECT_EQ(ExpandRgb565(static_cast<Pixel>(16 << 11 | 32 << 5 | 1)), 0x848208u);  // 132, 130, 8
}

}  // namespace
}  // namespace sv
