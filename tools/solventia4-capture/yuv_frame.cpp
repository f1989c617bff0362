#include "yuv_frame.h"

#include "encoders.h"

#if SOLVENTIA_CAPTURE_VIDEO

#include <array>
#include <cmath>
#include <cstring>
#include <utility>

namespace sv::capture {
namespace {

constexpr int kColours = 1 << 16;

// Each of `count` bytes written `N` times; a constant count lets the
// compiler use wide stores.
template <int N>
void Repeat(const std::uint8_t* in, int count, std::uint8_t* out) {
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < N; ++k) *out++ = in[i];
  }
}

using Repeater = void (*)(const std::uint8_t*, int, std::uint8_t*);
template <std::size_t... N>
constexpr std::array<Repeater, sizeof...(N)> MakeRepeaters(std::index_sequence<N...>) {
  return {&Repeat<static_cast<int>(N) + 1>...};
}
// Every scale there is.
constexpr auto kRepeaters = MakeRepeaters(std::make_index_sequence<YuvScaler::kMaxScale>());

// The mean of four 1/256-step values, given as the sums of two.
std::uint8_t MeanOf(unsigned pairA, unsigned pairB) { return static_cast<std::uint8_t>((pairA + pairB + 512u) >> 10); }

// A chroma row at the odd scale 2 * n + 1 from its source columns' sums:
// two source columns span 2 * n + 1 samples, the middle one half the left
// column and half the right.
template <int n>
void OddChromaRow(const unsigned* sums, std::uint8_t* out) {
  for (int x = 0; x < kScreenWidth; x += 2) {
    const unsigned left = sums[x], right = sums[x + 1];
    const std::uint8_t l = MeanOf(left, left), r = MeanOf(right, right);
    for (int k = 0; k < n; ++k) out[k] = l;
    out[n] = MeanOf(left, right);
    for (int k = 0; k < n; ++k) out[n + 1 + k] = r;
    out += 2 * n + 1;
  }
}

using OddRow = void (*)(const unsigned*, std::uint8_t*);
template <std::size_t... N>
constexpr std::array<OddRow, sizeof...(N)> MakeOddRows(std::index_sequence<N...>) {
  return {&OddChromaRow<static_cast<int>(N)>...};
}
constexpr auto kOddRows = MakeOddRows(std::make_index_sequence<(YuvScaler::kMaxScale + 1) / 2>());

// BT.709, which players assume for video of this size; the stream is
// labelled with it too. Cb and Cr in 1/256 steps.
struct Studio709 {
  std::uint8_t y;
  std::uint16_t cb, cr;
};
Studio709 Studio709Of(Rgb8 c) {
  constexpr double kr = 0.2126, kb = 0.0722, kg = 1.0 - kr - kb;
  const double luma = kr * c.r + kg * c.g + kb * c.b;
  const double cb = 128.0 + 224.0 * (c.b - luma) / (2.0 * (1.0 - kb) * 255.0);
  const double cr = 128.0 + 224.0 * (c.r - luma) / (2.0 * (1.0 - kr) * 255.0);
  return {static_cast<std::uint8_t>(std::lround(16.0 + 219.0 * luma / 255.0)),
          static_cast<std::uint16_t>(std::lround(cb * 256.0)), static_cast<std::uint16_t>(std::lround(cr * 256.0))};
}

}  // namespace

YuvScaler::YuvScaler(int scale)
    : scale_(scale),
      width_(scale * kScreenWidth),
      height_(scale * kRows),
      lumaOf_(kColours),
      blueOf_(kColours),
      redOf_(kColours),
      sourceRow_(static_cast<std::size_t>(height_)),
      columnSums_(kScreenWidth),
      narrowRow_(kScreenWidth) {
  for (int p = 0; p < kColours; ++p) {
    const Studio709 v = Studio709Of(WidenRgb565(static_cast<Pixel>(p)));
    lumaOf_[p] = v.y;
    blueOf_[p] = v.cb;
    redOf_[p] = v.cr;
  }
  for (int y = 0; y < height_; ++y) sourceRow_[static_cast<std::size_t>(y)] = y * kScreenHeight / height_;
}

void YuvScaler::StretchRow(const std::uint8_t* in, int by, std::uint8_t* out) const {
  kRepeaters[static_cast<std::size_t>(by) - 1](in, kScreenWidth, out);
}

// One chroma row of the plane `valueOf` gives (for a source pixel's index),
// from the source rows its two output rows show (the same row twice, or two
// neighbours).
template <typename Value>
void YuvScaler::ChromaRow(Value valueOf, int top, int bottom, std::uint8_t* out) {
  unsigned* sums = columnSums_.data();
  const int t = top * kScreenWidth, b = bottom * kScreenWidth;
  for (int x = 0; x < kScreenWidth; ++x) sums[x] = valueOf(t + x) + valueOf(b + x);
  if (scale_ % 2 == 0) {
    // Both columns of every sample show the same source column.
    for (int x = 0; x < kScreenWidth; ++x) narrowRow_[static_cast<std::size_t>(x)] = MeanOf(sums[x], sums[x]);
    StretchRow(narrowRow_.data(), scale_ / 2, out);
    return;
  }
  kOddRows[static_cast<std::size_t>(scale_ / 2)](sums, out);
}

void YuvScaler::Make(const Pixel* pixels, std::uint8_t* out) {
  const std::uint8_t* luma = lumaOf_.data();
  const std::uint16_t *blue = blueOf_.data(), *red = redOf_.data();
  MakeFrom([=](int i) { return luma[pixels[i]]; }, [=](int i) { return unsigned{blue[pixels[i]]}; },
           [=](int i) { return unsigned{red[pixels[i]]}; }, out);
}

void YuvScaler::MakeRgb(const std::uint8_t* rgb, std::uint8_t* out) {
  lumaPlane_.resize(kScreenPixels);
  bluePlane_.resize(kScreenPixels);
  redPlane_.resize(kScreenPixels);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kScreenPixels); ++i) {
    const Studio709 v = Studio709Of(Rgb8{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
    lumaPlane_[i] = v.y;
    bluePlane_[i] = v.cb;
    redPlane_[i] = v.cr;
  }
  const std::uint8_t* luma = lumaPlane_.data();
  const std::uint16_t *blue = bluePlane_.data(), *red = redPlane_.data();
  MakeFrom([=](int i) { return luma[i]; }, [=](int i) { return unsigned{blue[i]}; },
           [=](int i) { return unsigned{red[i]}; }, out);
}

template <typename Luma, typename Blue, typename Red>
void YuvScaler::MakeFrom(Luma lumaOf, Blue blueOf, Red redOf, std::uint8_t* out) {
  // Output rows that show the same source row follow each other: the first
  // is made, the rest copied from the one above.
  const auto w = static_cast<std::size_t>(width_);
  for (int y = 0; y < height_; ++y) {
    std::uint8_t* row = out + static_cast<std::size_t>(y) * w;
    const int sy = sourceRow_[static_cast<std::size_t>(y)];
    if (y > 0 && sourceRow_[static_cast<std::size_t>(y) - 1] == sy) {
      std::memcpy(row, row - w, w);
    } else {
      const int in = sy * kScreenWidth;
      for (int x = 0; x < kScreenWidth; ++x) narrowRow_[static_cast<std::size_t>(x)] = lumaOf(in + x);
      StretchRow(narrowRow_.data(), scale_, row);
    }
  }
  const std::size_t half = w / 2;
  std::uint8_t* blue = out + w * static_cast<std::size_t>(height_);
  std::uint8_t* red = blue + half * static_cast<std::size_t>(height_ / 2);
  for (int y = 0; y < height_ / 2; ++y) {
    const int top = sourceRow_[static_cast<std::size_t>(2 * y)];
    const int bottom = sourceRow_[static_cast<std::size_t>(2 * y + 1)];
    std::uint8_t* b = blue + static_cast<std::size_t>(y) * half;
    std::uint8_t* r = red + static_cast<std::size_t>(y) * half;
    if (y > 0 && sourceRow_[static_cast<std::size_t>(2 * y - 2)] == top &&
        sourceRow_[static_cast<std::size_t>(2 * y - 1)] == bottom) {
      std::memcpy(b, b - half, half);
      std::memcpy(r, r - half, half);
      continue;
    }
    ChromaRow(blueOf, top, bottom, b);
    ChromaRow(redOf, top, bottom, r);
  }
}

}  // namespace sv::capture

#endif  // SOLVENTIA_CAPTURE_VIDEO
