#include "engine3d/glow_canvas.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv {
namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kScreenHeight;
constexpr int kLastColumn = kWidth - 1;
constexpr int kLastRow = kHeight - 1;

// Truncation toward zero of a clip result. Clip results of on-screen lines
// are small, but endpoints may be anywhere in the int range and the float
// products can then reach beyond it; saturating keeps the conversion
// defined without changing any in-range value.
std::int64_t TruncToInt64(float value) {
  constexpr float kLimit = 4.0e18f;
  if (value >= kLimit) return static_cast<std::int64_t>(kLimit);
  if (value <= -kLimit) return -static_cast<std::int64_t>(kLimit);
  return static_cast<std::int64_t>(value);
}

// base - (difference / extent) * distance: integer differences, the
// quotient and the product in float, the result truncated.
std::int64_t ClipCoordinate(std::int64_t base, std::int64_t difference, std::int64_t extent, std::int64_t distance) {
  const float quotient = static_cast<float>(difference) / static_cast<float>(extent);
  const float moved = static_cast<float>(base) - quotient * static_cast<float>(distance);
  return TruncToInt64(moved);
}

// Clips the line to 0..last along one axis, `a`, ordering its ends along
// it first; the other axis, `b`, moves with the clipped ends. False when
// the line lies wholly off that range.
bool ClipAlong(std::int64_t& a0, std::int64_t& b0, std::int64_t& a1, std::int64_t& b1, LineColour& start,
               LineColour& end, std::int64_t last) {
  if (a1 < a0) {
    std::swap(a0, a1);
    std::swap(b0, b1);
    std::swap(start, end);
  }
  if (a0 > last || a1 < 0) return false;
  if (a0 < 0) {
    b0 = ClipCoordinate(b1, b1 - b0, a1 - a0, a1);
    a0 = 0;
  }
  if (a1 > last) {
    b1 = ClipCoordinate(b1, b1 - b0, a1 - a0, a1 - last);
    a1 = last;
  }
  return true;
}

// Average of what the plane holds and the line's colour, truncated. The
// halving is exact in float as in double (a value too small to halve
// exactly truncates to 0 either way), so float serves.
inline void Blend(std::uint8_t& pixel, float colour) {
  const float sum = static_cast<float>(pixel) + colour;
  pixel = static_cast<std::uint8_t>(static_cast<int>(sum * 0.5f));
}

// The blur's row passes. lanes[x] holds pixel x of one row as red, green
// and blue in the low three 16-bit lanes of a 64-bit word; x runs 1..318.

// lanes[x] = the right, upper and lower neighbours' sum in each plane.
void SumNeighboursScalar(const std::uint8_t* redRow, const std::uint8_t* greenRow, const std::uint8_t* blueRow,
                         std::uint64_t* lanes, int from) {
  for (int x = from; x < kLastColumn; ++x) {
    const std::uint64_t r = redRow[x + 1] + redRow[x - kWidth] + redRow[x + kWidth];
    const std::uint64_t g = greenRow[x + 1] + greenRow[x - kWidth] + greenRow[x + kWidth];
    const std::uint64_t b = blueRow[x + 1] + blueRow[x - kWidth] + blueRow[x + kWidth];
    lanes[x] = r | g << 16 | b << 32;
  }
}

// The new values back into the planes and packed into the frame row.
void StoreRowScalar(const std::uint64_t* lanes, std::uint8_t* redRow, std::uint8_t* greenRow, std::uint8_t* blueRow,
                    Pixel* out, int from) {
  for (int x = from; x < kLastColumn; ++x) {
    const std::uint64_t v = lanes[x];
    redRow[x] = static_cast<std::uint8_t>(v);
    greenRow[x] = static_cast<std::uint8_t>(v >> 16);
    blueRow[x] = static_cast<std::uint8_t>(v >> 32);
    out[x] = static_cast<Pixel>(((v & 0xF8) << 8) | ((v >> 13) & 0x7E0) | ((v >> 35) & 0x1F));
  }
}

#if defined(__SSE2__)

// Eight pixels at a time; the last few of the row go the scalar way.
constexpr int kBlockEnd = 1 + (kLastColumn - 1) / 8 * 8;

__m128i Widen(const std::uint8_t* at) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

__m128i NeighbourSum(const std::uint8_t* at) {
  return _mm_add_epi16(_mm_add_epi16(Widen(at + 1), Widen(at - kWidth)), Widen(at + kWidth));
}

void SumNeighboursSse2(const std::uint8_t* redRow, const std::uint8_t* greenRow, const std::uint8_t* blueRow,
                       std::uint64_t* lanes) {
  const __m128i zero = _mm_setzero_si128();
  for (int x = 1; x < kBlockEnd; x += 8) {
    const __m128i r = NeighbourSum(redRow + x);
    const __m128i g = NeighbourSum(greenRow + x);
    const __m128i b = NeighbourSum(blueRow + x);
    const __m128i rgLow = _mm_unpacklo_epi16(r, g);
    const __m128i rgHigh = _mm_unpackhi_epi16(r, g);
    const __m128i bLow = _mm_unpacklo_epi16(b, zero);
    const __m128i bHigh = _mm_unpackhi_epi16(b, zero);
    __m128i* to = reinterpret_cast<__m128i*>(lanes + x);
    _mm_storeu_si128(to, _mm_unpacklo_epi32(rgLow, bLow));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi32(rgLow, bLow));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi32(rgHigh, bHigh));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi32(rgHigh, bHigh));
  }
  SumNeighboursScalar(redRow, greenRow, blueRow, lanes, kBlockEnd);
}

void StoreRowSse2(const std::uint64_t* lanes, std::uint8_t* redRow, std::uint8_t* greenRow, std::uint8_t* blueRow,
                  Pixel* out) {
  const __m128i redBits = _mm_set1_epi16(0xF8);
  const __m128i greenBits = _mm_set1_epi16(0xFC);
  for (int x = 1; x < kBlockEnd; x += 8) {
    const __m128i* from = reinterpret_cast<const __m128i*>(lanes + x);
    const __m128i w0 = _mm_loadu_si128(from);
    const __m128i w1 = _mm_loadu_si128(from + 1);
    const __m128i w2 = _mm_loadu_si128(from + 2);
    const __m128i w3 = _mm_loadu_si128(from + 3);
    // Pixels 0 and 2 with 1 and 3, then the lanes sorted by plane.
    const __m128i t0 = _mm_unpacklo_epi16(w0, w1);
    const __m128i t1 = _mm_unpackhi_epi16(w0, w1);
    const __m128i t2 = _mm_unpacklo_epi16(w2, w3);
    const __m128i t3 = _mm_unpackhi_epi16(w2, w3);
    const __m128i rgLow = _mm_unpacklo_epi16(t0, t1);
    const __m128i bLow = _mm_unpackhi_epi16(t0, t1);
    const __m128i rgHigh = _mm_unpacklo_epi16(t2, t3);
    const __m128i bHigh = _mm_unpackhi_epi16(t2, t3);
    const __m128i r = _mm_unpacklo_epi64(rgLow, rgHigh);
    const __m128i g = _mm_unpackhi_epi64(rgLow, rgHigh);
    const __m128i b = _mm_unpacklo_epi64(bLow, bHigh);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(redRow + x), _mm_packus_epi16(r, r));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(greenRow + x), _mm_packus_epi16(g, g));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(blueRow + x), _mm_packus_epi16(b, b));
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_slli_epi16(_mm_and_si128(r, redBits), 8), _mm_slli_epi16(_mm_and_si128(g, greenBits), 3)),
        _mm_srli_epi16(b, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
  }
  StoreRowScalar(lanes, redRow, greenRow, blueRow, out, kBlockEnd);
}

#endif

void SumNeighboursPlain(const std::uint8_t* redRow, const std::uint8_t* greenRow, const std::uint8_t* blueRow,
                        std::uint64_t* lanes) {
  SumNeighboursScalar(redRow, greenRow, blueRow, lanes, 1);
}

void StoreRowPlain(const std::uint64_t* lanes, std::uint8_t* redRow, std::uint8_t* greenRow, std::uint8_t* blueRow,
                   Pixel* out) {
  StoreRowScalar(lanes, redRow, greenRow, blueRow, out, 1);
}

}  // namespace

void GlowCanvas::Create() {
  red.assign(kScreenPixels, 0);
  green.assign(kScreenPixels, 0);
  blue.assign(kScreenPixels, 0);
}

void GlowCanvas::Release() {
  red = {};
  green = {};
  blue = {};
}

bool GlowCanvas::Ready() const {
  return red.size() == kScreenPixels && green.size() == kScreenPixels && blue.size() == kScreenPixels;
}

void DrawGradientLine(GlowCanvas& canvas, int startX, int startY, int endX, int endY, LineColour start,
                      LineColour end) {
  if (!canvas.Ready()) return;

  // 64-bit so that differences of far-apart endpoints cannot overflow.
  std::int64_t x0 = startX, y0 = startY, x1 = endX, y1 = endY;

  if (!ClipAlong(x0, y0, x1, y1, start, end, kLastColumn)) return;
  if (!ClipAlong(y0, x0, y1, x1, start, end, kLastRow)) return;
  // The rows are exact now. The columns lie on the screen for any sensible
  // line; only float rounding of enormous coordinates could push them off,
  // and the walk must never leave the planes.
  x0 = std::clamp<std::int64_t>(x0, 0, kLastColumn);
  x1 = std::clamp<std::int64_t>(x1, 0, kLastColumn);

  int dx = static_cast<int>(x1 - x0);
  int xstep = 1;
  if (dx < 0) {
    dx = -dx;
    xstep = -1;
  }
  const int dy = static_cast<int>(y1 - y0);
  const bool xMajor = dx >= dy;
  const int extent = xMajor ? dx : dy;

  float r = start.red, g = start.green, b = start.blue;
  float stepR = 0.0f, stepG = 0.0f, stepB = 0.0f;
  if (extent > 0) {
    const float m = static_cast<float>(extent);
    stepR = static_cast<float>(int{end.red} - int{start.red}) / m;
    stepG = static_cast<float>(int{end.green} - int{start.green}) / m;
    stepB = static_cast<float>(int{end.blue} - int{start.blue}) / m;
  }

  int error = extent > 1 ? 1 : 0;
  int offset = static_cast<int>(y0) * kWidth + static_cast<int>(x0);
  std::uint8_t* const red = canvas.red.data();
  std::uint8_t* const green = canvas.green.data();
  std::uint8_t* const blue = canvas.blue.data();

  // Both walks are one rule with the axes' roles swapped.
  const int majorStep = xMajor ? xstep : kWidth;
  const int minorStep = xMajor ? kWidth : xstep;
  const int errorDown = xMajor ? dy : dx;
  const int errorUp = xMajor ? dx : dy;
  for (int k = 0; k <= extent; ++k) {
    Blend(red[offset], r);
    Blend(green[offset], g);
    Blend(blue[offset], b);
    r += stepR;
    g += stepG;
    b += stepB;
    offset += majorStep;
    error -= errorDown;
    if (error < 0) {
      offset += minorStep;
      error += errorUp;
    }
  }
}

void BlurToFrame(GlowCanvas& canvas, FrameBuffer frame, CodePath path) {
  auto sumNeighbours = SumNeighboursPlain;
  auto storeRow = StoreRowPlain;
#if defined(__SSE2__)
  if (path == CodePath::kSse2) {
    sumNeighbours = SumNeighboursSse2;
    storeRow = StoreRowSse2;
  }
#else
  (void)path;
#endif
  if (!canvas.Ready()) {
    std::fill(frame.begin(), frame.end(), Pixel{0});
    return;
  }
  std::uint8_t* const red = canvas.red.data();
  std::uint8_t* const green = canvas.green.data();
  std::uint8_t* const blue = canvas.blue.data();

  // In place and in raster order: the left and upper neighbours are
  // already this pass's values, which is what gives the trails their lean.
  // Of the four neighbours only the left one depends on this row's new
  // values, so each row first sums the other three for the whole row, the
  // three planes side by side in 16-bit lanes of one 64-bit word (sums stay
  // below 1021, so lanes never carry into each other). The serial chain is
  // then one add, shift and mask per pixel for all three planes; the mask
  // drops the bits a shift pulls down from the lane above.
  constexpr std::uint64_t kLaneMask = 0x000000FF00FF00FFull;
  std::uint64_t lanes[kWidth];
  for (int y = 1; y < kLastRow; ++y) {
    const int row = y * kWidth;
    std::uint8_t* const redRow = red + row;
    std::uint8_t* const greenRow = green + row;
    std::uint8_t* const blueRow = blue + row;
    sumNeighbours(redRow, greenRow, blueRow, lanes);
    std::uint64_t n = redRow[0] | std::uint64_t{greenRow[0]} << 16 | std::uint64_t{blueRow[0]} << 32;
    for (int x = 1; x < kLastColumn; ++x) {
      n = ((n + lanes[x]) >> 2) & kLaneMask;
      lanes[x] = n;
    }
    storeRow(lanes, redRow, greenRow, blueRow, frame.data() + row);
  }

  // The planes' own border is never blurred and never shown.
  for (int x = 0; x < kWidth; ++x) {
    frame[x] = 0;
    frame[kLastRow * kWidth + x] = 0;
  }
  for (int y = 1; y < kLastRow; ++y) {
    frame[y * kWidth] = 0;
    frame[y * kWidth + kLastColumn] = 0;
  }
}

}  // namespace sv
