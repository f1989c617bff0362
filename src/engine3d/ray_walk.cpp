#include "engine3d/ray_walk.h"

#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "common/simd_convert.h"
#endif

namespace sv {

namespace {

// A row's rays step 1/320 of the window's width; row pairs step 1/200 of
// its height, starting 50 steps down, so the 100 pairs cover the middle
// half of the window.
constexpr double kColumnStep = 1.0 / kScreenWidth;
constexpr double kPairStep = 1.0 / kScreenHeight;
constexpr int kStepsAboveFirstPair = 50;
static_assert(kColumnStep == 0.003125 && kPairStep == 0.005);

// The window's first ray and its steps along a row and from pair to pair.
struct RaySteps {
  Vec3 eye;
  Vec3 start;     // ray target for row pair 0, column 0
  Vec3 h;         // along a row
  float vy, vz;   // from one row pair to the next
};

RaySteps StepsOf(const ViewWindow& w) {
  const Vec3 c1 = w.corner1, c2 = w.corner2, c4 = w.corner4;
  RaySteps s;
  s.eye = w.eye;
  // The row step has no x part: rows are not turned with the window.
  s.h = {static_cast<float>((c2.x - c1.x) * kColumnStep), static_cast<float>((c2.y - c1.y) * kColumnStep),
         static_cast<float>((c2.z - c1.z) * kColumnStep)};
  s.vy = static_cast<float>((c4.y - c1.y) * kPairStep);
  s.vz = static_cast<float>((c4.z - c1.z) * kPairStep);
  s.start = {c1.x, c1.y + kStepsAboveFirstPair * s.vy, c1.z};
  return s;
}

// An eye at +0 (every bit clear) makes d = target - eye the target itself.
// (memcpy rather than std::bit_cast: the WebAssembly build's libc++ lacks it.)
std::uint32_t FloatBits(float v) {
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool EyeAtOrigin(const Vec3& eye) { return FloatBits(eye.x) == 0 && FloatBits(eye.y) == 0 && FloatBits(eye.z) == 0; }

// The planes' upper line of one row pair, where its rays are coloured.
struct RowPlanes {
  std::uint8_t* red;
  std::uint8_t* green;
  std::uint8_t* blue;
};

struct ShadeTarget {
  std::uint8_t* red;
  std::uint8_t* green;
  std::uint8_t* blue;
  Pixel* frame;
  std::uint8_t* skips;  // skipped rays per column, over the whole walk
};

using AngleColumnsFn = void (*)(const float*, const float*, int, std::uint8_t*);

void AngleColumnsPlain(const float* hitX, const float* hitY, int count, std::uint8_t* columns) {
  for (int n = 0; n < count; ++n) columns[n] = static_cast<std::uint8_t>(AngleColumn(hitX[n], hitY[n]));
}

#if defined(__SSE2__)
// atan2 in double precision two rays at a time, good to a few 1e-9 of a
// radian: a ray whose angle times 255 lies within kColumnMargin of a whole
// number could go either way (and its float rounding could carry it onto
// the whole number), so it is sent to the C library's atan2, as are rays
// at the origin and NaNs. For every other ray the column is the one
// AngleColumn gives, far from any doubt.
constexpr double kColumnMargin = 1e-4;

// Columns of two rays, each in the low 32 bits of its 64-bit lane, with the
// lanes in doubt set in `doubt`.
inline __m128d AngleColumnPair(__m128d x, __m128d y, __m128d& doubt) {
  const __m128d signBit = _mm_set1_pd(-0.0);
  const __m128d ax = _mm_andnot_pd(signBit, x), ay = _mm_andnot_pd(signBit, y);
  const __m128d most = _mm_max_pd(ax, ay), least = _mm_min_pd(ax, ay);
  // Beyond tan(pi/8) the angle is pi/4 + atan((least - most) / (least + most)).
  const __m128d far = _mm_cmpgt_pd(least, _mm_mul_pd(most, _mm_set1_pd(0.41421356237309503)));
  const __m128d z = _mm_div_pd(_mm_sub_pd(least, _mm_and_pd(far, most)), _mm_add_pd(most, _mm_and_pd(far, least)));
  // atan(z) for |z| <= tan(pi/8) by its series to z^17; the next term is
  // below 3e-9.
  const __m128d z2 = _mm_mul_pd(z, z);
  __m128d sum = _mm_set1_pd(1.0 / 17);
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(-1.0 / 15));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(1.0 / 13));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(-1.0 / 11));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(1.0 / 9));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(-1.0 / 7));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(1.0 / 5));
  sum = _mm_add_pd(_mm_mul_pd(sum, z2), _mm_set1_pd(-1.0 / 3));
  __m128d angle = _mm_add_pd(_mm_add_pd(z, _mm_mul_pd(_mm_mul_pd(z, z2), sum)),
                             _mm_and_pd(far, _mm_set1_pd(std::numbers::pi / 4)));
  // pi/2 - angle above the diagonal, pi - that left of the y axis, and the
  // sign of y.
  const __m128d steep = _mm_cmpgt_pd(ay, ax);
  angle = _mm_add_pd(_mm_and_pd(steep, _mm_set1_pd(std::numbers::pi / 2)), _mm_xor_pd(angle, _mm_and_pd(steep, signBit)));
  const __m128d left = _mm_cmplt_pd(x, _mm_setzero_pd());
  angle = _mm_add_pd(_mm_and_pd(left, _mm_set1_pd(std::numbers::pi)), _mm_xor_pd(angle, _mm_and_pd(left, signBit)));
  angle = _mm_or_pd(angle, _mm_and_pd(signBit, y));
  const __m128d scaled = _mm_mul_pd(angle, _mm_set1_pd(255.0));
  // Adding 1.5 * 2^52 rounds to a whole number, which then fills the low
  // bits of the sum: no conversions, which WebAssembly does lane by lane.
  const __m128d shifter = _mm_set1_pd(6755399441055744.0);
  const __m128d offWhole = _mm_andnot_pd(signBit, _mm_sub_pd(scaled, _mm_sub_pd(_mm_add_pd(scaled, shifter), shifter)));
  // Not >= also holds for a NaN, which 0/0 at the origin gives.
  doubt = _mm_or_pd(_mm_cmpnge_pd(offWhole, _mm_set1_pd(kColumnMargin)), _mm_cmpunord_pd(x, y));
  // Away from whole numbers truncation is rounding half a unit nearer 0.
  const __m128d nearerZero = _mm_sub_pd(scaled, _mm_or_pd(_mm_and_pd(signBit, scaled), _mm_set1_pd(0.5)));
  return _mm_add_pd(nearerZero, shifter);
}

// Four rays' columns to out[0..3].
inline void AngleColumnsOfFour(const float* x4, const float* y4, std::uint8_t* out) {
  const __m128 x = _mm_loadu_ps(x4), y = _mm_loadu_ps(y4);
  __m128d doubtLow, doubtHigh;
  const __m128d low = AngleColumnPair(_mm_cvtps_pd(x), _mm_cvtps_pd(y), doubtLow);
  const __m128d high = AngleColumnPair(_mm_cvtps_pd(_mm_movehl_ps(x, x)), _mm_cvtps_pd(_mm_movehl_ps(y, y)), doubtHigh);
  const __m128i whole = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(low), _mm_castpd_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i columns = _mm_and_si128(whole, _mm_set1_epi32(255));
  const __m128i words = _mm_packs_epi32(columns, columns);
  const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
  std::memcpy(out, &bytes, 4);
  const int doubt = _mm_movemask_pd(doubtLow) | _mm_movemask_pd(doubtHigh) << 2;
  if (doubt == 0) return;
  for (int lane = 0; lane < 4; ++lane) {
    if (doubt >> lane & 1) out[lane] = static_cast<std::uint8_t>(AngleColumn(x4[lane], y4[lane]));
  }
}

void AngleColumnsSse2(const float* hitX, const float* hitY, int count, std::uint8_t* columns) {
  int n = 0;
  for (; n + 4 <= count; n += 4) AngleColumnsOfFour(hitX + n, hitY + n, columns + n);
  if (n < count) {
    // The last few, padded with a ray at 45 degrees, which is in no doubt.
    float x4[4] = {1, 1, 1, 1}, y4[4] = {1, 1, 1, 1};
    std::uint8_t out[4];
    std::memcpy(x4, hitX + n, (count - n) * sizeof(float));
    std::memcpy(y4, hitY + n, (count - n) * sizeof(float));
    AngleColumnsOfFour(x4, y4, out);
    std::memcpy(columns + n, out, count - n);
  }
}
#endif

// Rays of one row pair that still need their angle: where they hit, the
// rest of their hit, and their column.
struct AngledRays {
  float hitX[kScreenWidth];
  float hitY[kScreenWidth];
  RayHit hit[kScreenWidth];
  std::uint16_t column[kScreenWidth];
  int count = 0;
};

// The rays of one row pair towards (rowX + x hx, rowY + x hy, rowZ + x hz):
// white and skipped ones are settled here, the others are left in `angled`.
// atan2 is a call, and keeping it out of this loop keeps its values in
// registers. `white(x)` and `skip(x)` take the settled ones.
template <class Surface, bool kEyeAtOrigin, class White, class Skip>
void TraceRow(const RaySteps& s, float rowY, float rowZ, AngledRays& angled, White white, Skip skip) {
  const Vec3 eye = kEyeAtOrigin ? Vec3{} : s.eye;
  const Vec3 h = s.h;
  int count = 0;
  // Steps are added, not recomputed, so rounding accumulates as it should.
  float dx = s.start.x, dy = rowY, dz = rowZ;
  for (int x = 0; x < kScreenWidth; ++x, dx += h.x, dy += h.y, dz += h.z) {
    const Vec3 d{dx - eye.x, dy - eye.y, dz - eye.z};
    float t;
    if (!Surface::Scale(d, t)) {
      skip(x);
      continue;
    }
    const RayHit hit = HitAtDepth(Surface::Depth(t, d, eye));
    if (hit.wash == 255) {
      white(x);
      continue;
    }
    angled.hitX[count] = t * d.x + eye.x;
    angled.hitY[count] = t * d.y + eye.y;
    angled.hit[count] = hit;
    angled.column[count] = static_cast<std::uint16_t>(x);
    ++count;
  }
  angled.count = count;
}

// The 2x2 box at linear offsets 0, -1, -320, -321 of the planes (column 0
// takes the end of the row above), shown on both lines of the pair.
using BlurRowFn = void (*)(const std::uint8_t*, const std::uint8_t*, const std::uint8_t*, Pixel*, Pixel*);

void BlurRowPlain(const std::uint8_t* __restrict red, const std::uint8_t* __restrict green,
                  const std::uint8_t* __restrict blue, Pixel* __restrict upper, Pixel* __restrict lower) {
  for (int x = 0; x < kScreenWidth; ++x) {
    const unsigned r = (red[x] + red[x - 1] + red[x - kScreenWidth] + red[x - kScreenWidth - 1]) >> 2;
    const unsigned g = (green[x] + green[x - 1] + green[x - kScreenWidth] + green[x - kScreenWidth - 1]) >> 2;
    const unsigned b = (blue[x] + blue[x - 1] + blue[x - kScreenWidth] + blue[x - kScreenWidth - 1]) >> 2;
    const Pixel p = PackRgb565(r, g, b);
    upper[x] = p;
    lower[x] = p;
  }
}

#if defined(__SSE2__)
// Sixteen pixels of one plane's box sum, as two halves of eight 16-bit sums.
inline void BoxSums(const std::uint8_t* at, __m128i& low, __m128i& high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - 1));
  const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - kScreenWidth));
  const __m128i upLeft = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at - kScreenWidth - 1));
  low = _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(here, zero), _mm_unpacklo_epi8(left, zero)),
                      _mm_add_epi16(_mm_unpacklo_epi8(up, zero), _mm_unpacklo_epi8(upLeft, zero)));
  high = _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(here, zero), _mm_unpackhi_epi8(left, zero)),
                       _mm_add_epi16(_mm_unpackhi_epi8(up, zero), _mm_unpackhi_epi8(upLeft, zero)));
}

// BlurRowPlain sixteen pixels at a time.
void BlurRowSse2(const std::uint8_t* red, const std::uint8_t* green, const std::uint8_t* blue, Pixel* upper,
                 Pixel* lower) {
  const __m128i redBits = _mm_set1_epi16(0xF8), greenBits = _mm_set1_epi16(0xFC);
  for (int x = 0; x < kScreenWidth; x += 16) {
    __m128i r[2], g[2], b[2];
    BoxSums(red + x, r[0], r[1]);
    BoxSums(green + x, g[0], g[1]);
    BoxSums(blue + x, b[0], b[1]);
    for (int half = 0; half < 2; ++half) {
      const __m128i packed = _mm_or_si128(
          _mm_or_si128(_mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(r[half], 2), redBits), 8),
                       _mm_slli_epi16(_mm_and_si128(_mm_srli_epi16(g[half], 2), greenBits), 3)),
          _mm_srli_epi16(b[half], 5));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + x + 8 * half), packed);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + x + 8 * half), packed);
    }
  }
}
#endif

// Skipped rays of one row pair: their columns, then what their pixels held.
struct SkippedRays {
  std::uint16_t column[kScreenWidth];
  int count = 0;
  void Add(int x) { column[count++] = static_cast<std::uint16_t>(x); }
};

// With the upper line of a row pair's planes coloured: the lower line
// repeats it and, past the first pair, the blur is shown. A skipped ray's
// pixels are put back as they were.
void FinishRow(int pair, const SkippedRays& skipped, const ShadeTarget& to, BlurRowFn blurRow) {
  const int top = pair * 2 * kScreenWidth;
  std::uint8_t* const red = to.red + top;
  std::uint8_t* const green = to.green + top;
  std::uint8_t* const blue = to.blue + top;
  Pixel* const upper = to.frame + top;
  Pixel* const lower = upper + kScreenWidth;
  struct Kept {
    std::uint8_t r, g, b;
    Pixel upper, lower;
  };
  Kept kept[kScreenWidth];
  for (int n = 0; n < skipped.count; ++n) {
    const int x = skipped.column[n];
    kept[n] = {red[x + kScreenWidth], green[x + kScreenWidth], blue[x + kScreenWidth], upper[x], lower[x]};
  }
  std::memcpy(red + kScreenWidth, red, kScreenWidth);
  std::memcpy(green + kScreenWidth, green, kScreenWidth);
  std::memcpy(blue + kScreenWidth, blue, kScreenWidth);
  // The first row pair is never shown; its blur would read before the
  // planes, so it is not formed.
  if (pair > 0) blurRow(red, green, blue, upper, lower);
  for (int n = 0; n < skipped.count; ++n) {
    const int x = skipped.column[n];
    red[x + kScreenWidth] = kept[n].r;
    green[x + kScreenWidth] = kept[n].g;
    blue[x + kScreenWidth] = kept[n].b;
    upper[x] = kept[n].upper;
    lower[x] = kept[n].lower;
    ++to.skips[x];
  }
}

// Rows 0 and 1 are black wherever a ray was cast in that column.
void ClearTopRows(const std::uint8_t* skips, FrameBuffer frame) {
  for (int x = 0; x < kScreenWidth; ++x) {
    if (skips[x] < kRayPairs) frame[x] = frame[x + kScreenWidth] = 0;
  }
}

// The skeleton of every walk: the texture offset moves on by 8, then row
// pair by row pair `colour(row, skipped)` colours the upper line of the
// pair's planes from `offset` and notes its skipped rays, and the pair is
// finished; last the top rows are cleared.
template <class ColourRow>
void ShadeRowPairs(int& textureOffset, RayPlanes& planes, FrameBuffer frame, BlurRowFn blurRow, ColourRow&& colour) {
  textureOffset = (textureOffset + 8) & 255;
  const int offset = textureOffset;
  std::uint8_t skips[kScreenWidth] = {};
  const ShadeTarget to{planes.red.data(), planes.green.data(), planes.blue.data(), frame.data(), skips};
  SkippedRays skipped;
  for (int pair = 0; pair < kRayPairs; ++pair) {
    const int top = pair * 2 * kScreenWidth;
    skipped.count = 0;
    colour(offset, RowPlanes{to.red + top, to.green + top, to.blue + top}, skipped);
    FinishRow(pair, skipped, to, blurRow);
  }
  ClearTopRows(skips, frame);
}

// What a walk that casts its rays keeps from pair to pair: the window's
// steps, the texture, and the row pair's targets, stepped down the window.
class CastingRows {
 protected:
  CastingRows(const RaySteps& s, const RayTexture& texture) : s_(s), texture_(texture) {}
  void NextPair() {
    rowY_ += s_.vy;
    rowZ_ += s_.vz;
  }

  const RaySteps& s_;
  const RayTexture texture_;
  float rowY_ = s_.start.y, rowZ_ = s_.start.z;
};

// Casts and colours a row pair's rays, pair after pair down the window.
template <class Surface, bool kEyeAtOrigin>
class CastRows : CastingRows {
 public:
  CastRows(const RaySteps& s, const RayTexture& texture, AngleColumnsFn angleColumns)
      : CastingRows(s, texture), angleColumns_(angleColumns) {}
  void operator()(int offset, RowPlanes row, SkippedRays& skipped) {
    std::uint8_t* __restrict const red = row.red;
    std::uint8_t* __restrict const green = row.green;
    std::uint8_t* __restrict const blue = row.blue;
    auto white = [&](int x) { red[x] = green[x] = blue[x] = 255; };
    auto skip = [&](int x) { skipped.Add(x); };
    TraceRow<Surface, kEyeAtOrigin>(s_, rowY_, rowZ_, angled_, white, skip);
    // The angles alone first: little is live across the call.
    const int count = angled_.count;
    angleColumns_(angled_.hitX, angled_.hitY, count, angles_);
    const RayTexture texture = texture_;
    for (int n = 0; n < count; ++n) {
      RayHit hit = angled_.hit[n];
      hit.texel = static_cast<std::uint16_t>(hit.texel | angles_[n]);
      const int x = angled_.column[n];
      if (hit.wash == 0) {
        // Near rays show the texel as it is.
        const unsigned index = TexelIndex(hit, offset);
        red[x] = texture.red[index];
        green[x] = texture.green[index];
        blue[x] = texture.blue[index];
        continue;
      }
      const RayColour c = ShadeHit(hit, offset, texture);
      red[x] = c.r;
      green[x] = c.g;
      blue[x] = c.b;
    }
    NextPair();
  }

 private:
  AngleColumnsFn angleColumns_;
  AngledRays angled_;
  std::uint8_t angles_[kScreenWidth];
};

#if defined(__SSE2__)
// Rays of one row pair of the tunnel seen from the origin that still need
// their angle: where they hit, their texel with the texture offset already
// in its depth row, and their column.
struct AngledTunnelRays {
  float hitX[kScreenWidth];
  float hitY[kScreenWidth];
  std::uint16_t texel[kScreenWidth];
  std::uint16_t column[kScreenWidth];
  int count = 0;
};

// TraceRow for the tunnel seen from the origin, four rays at a time: the
// same single- and double-precision steps, lane by lane. The steps along the
// row are still added one by one; `columnX` holds the row's x targets, the
// same for every row pair. Every ray's wash goes to `wash` by column (255
// for a white ray, 0 for a skipped one), so that white rays need no texel
// and washing is one saturating pass over the row; skipped rays go to
// `skip(x)`. Returns whether any wash is not 0.
template <class Skip>
bool TraceTunnelRow(const float* columnX, const RaySteps& s, float rowY, float rowZ, int offset,
                    AngledTunnelRays& angled, std::uint8_t* wash, Skip skip) {
  alignas(16) float ys[kScreenWidth], zs[kScreenWidth];
  float dy = rowY, dz = rowZ;
#pragma GCC unroll 4
  for (int x = 0; x < kScreenWidth; ++x, dy += s.h.y, dz += s.h.z) {
    ys[x] = dy;
    zs[x] = dz;
  }
  const __m128 zero = _mm_setzero_ps();
  const __m128 scale = _mm_set1_ps(262144.0f);
  const __m128d toDepth = _mm_set1_pd(0.0078125);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d white4048 = _mm_set1_pd(kRayWhiteDepth);
  const __m128i low8 = _mm_set1_epi32(255), m512 = _mm_set1_epi32(512);
  const __m128i offsets = _mm_set1_epi32(offset);
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 0, 0, 0, 0);
  __m128i anyWash = _mm_setzero_si128();
  int count = 0;
  for (int x = 0; x < kScreenWidth; x += 4) {
    const __m128 dx = _mm_load_ps(columnX + x), dyv = _mm_load_ps(ys + x), dzv = _mm_load_ps(zs + x);
    const __m128 r2 = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dyv, dyv));
    const __m128 skipLanes = _mm_cmpeq_ps(r2, zero);
    const int skipped = _mm_movemask_ps(skipLanes);
    // A float quotient is the double one rounded, as 262144 and r2 are floats.
    const __m128 t = _mm_div_ps(scale, r2);
    const __m128 hitX = _mm_add_ps(_mm_mul_ps(t, dx), zero);
    const __m128 hitY = _mm_add_ps(_mm_mul_ps(t, dyv), zero);
    const __m128 z = _mm_add_ps(_mm_mul_ps(t, dzv), zero);
    const __m128d depthLow = _mm_mul_pd(_mm_cvtps_pd(z), toDepth);
    const __m128d depthHigh = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(z, z)), toDepth);
    const __m128 nearLanes =
        _mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(_mm_and_pd(depthLow, magnitude), white4048)),
                       _mm_castpd_ps(_mm_cmplt_pd(_mm_and_pd(depthHigh, magnitude), white4048)),
                       _MM_SHUFFLE(2, 0, 2, 0));
    const int near = _mm_movemask_ps(nearLanes);
    // Lanes of white rays convert to an unused value.
    const __m128i k = _mm_unpacklo_epi64(TruncateToInt32(depthLow), TruncateToInt32(depthHigh));
    const __m128i sign = _mm_srai_epi32(k, 31);
    const __m128i m = _mm_sub_epi32(_mm_xor_si128(k, sign), sign);
    // A white lane's wash is at least 255 and packs to 255.
    __m128i washes = _mm_srli_epi32(_mm_and_si128(_mm_sub_epi32(m, m512), _mm_cmpgt_epi32(m, m512)), 5);
    washes = _mm_or_si128(washes, _mm_andnot_si128(_mm_castps_si128(nearLanes), low8));
    washes = _mm_andnot_si128(_mm_castps_si128(skipLanes), washes);
    anyWash = _mm_or_si128(anyWash, washes);
    const __m128i packed = _mm_packs_epi32(washes, washes);
    const std::int32_t washBytes = _mm_cvtsi128_si32(_mm_packus_epi16(packed, packed));
    std::memcpy(wash + x, &washBytes, 4);
    const __m128i rows = _mm_and_si128(_mm_add_epi32(k, offsets), low8);
    const __m128i texels = _mm_slli_epi16(_mm_packs_epi32(rows, rows), 8);
    if (skipped == 0 && near == 15) {
      _mm_storeu_ps(angled.hitX + count, hitX);
      _mm_storeu_ps(angled.hitY + count, hitY);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(angled.texel + count), texels);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(angled.column + count),
                       _mm_add_epi16(_mm_set1_epi16(static_cast<short>(x)), lanes));
      count += 4;
      continue;
    }
    alignas(16) float hx[4], hy[4];
    alignas(16) std::uint16_t tx[8];
    _mm_store_ps(hx, hitX);
    _mm_store_ps(hy, hitY);
    _mm_store_si128(reinterpret_cast<__m128i*>(tx), texels);
    for (int lane = 0; lane < 4; ++lane) {
      if (skipped >> lane & 1) {
        skip(x + lane);
      } else if (near >> lane & 1) {
        angled.hitX[count] = hx[lane];
        angled.hitY[count] = hy[lane];
        angled.texel[count] = tx[lane];
        angled.column[count] = static_cast<std::uint16_t>(x + lane);
        ++count;
      }
    }
  }
  angled.count = count;
  return _mm_movemask_epi8(_mm_cmpeq_epi8(anyWash, _mm_setzero_si128())) != 0xFFFF;
}

// The tunnel seen from the origin: a row pair's rays are traced four at a
// time, their angles taken, their texels put down unwashed and the wash
// added over the whole row at once.
class CastTunnelRowsFromOrigin : CastingRows {
 public:
  CastTunnelRowsFromOrigin(const RaySteps& s, const RayTexture& texture) : CastingRows(s, texture) {
    float dx = s.start.x;
    for (int x = 0; x < kScreenWidth; ++x, dx += s.h.x) columnX_[x] = dx;
  }
  void operator()(int offset, RowPlanes row, SkippedRays& skipped) {
    std::uint8_t* __restrict const red = row.red;
    std::uint8_t* __restrict const green = row.green;
    std::uint8_t* __restrict const blue = row.blue;
    const bool washed =
        TraceTunnelRow(columnX_, s_, rowY_, rowZ_, offset, angled_, wash_, [&](int x) { skipped.Add(x); });
    const int count = angled_.count;
    AngleColumnsSse2(angled_.hitX, angled_.hitY, count, angles_);
    const RayTexture texture = texture_;
    for (int n = 0; n < count; ++n) {
      const unsigned index = angled_.texel[n] | angles_[n];
      const int x = angled_.column[n];
      red[x] = texture.red[index];
      green[x] = texture.green[index];
      blue[x] = texture.blue[index];
    }
    if (washed) {
      for (int x = 0; x < kScreenWidth; x += 16) {
        const __m128i w = _mm_load_si128(reinterpret_cast<const __m128i*>(wash_ + x));
        for (std::uint8_t* plane : {red, green, blue}) {
          __m128i* const at = reinterpret_cast<__m128i*>(plane + x);
          _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), w));
        }
      }
    }
    NextPair();
  }

 private:
  AngledTunnelRays angled_;
  std::uint8_t angles_[kScreenWidth];
  alignas(16) std::uint8_t wash_[kScreenWidth];
  alignas(16) float columnX_[kScreenWidth];
};
#endif

// Colours kept rays: the same for every frame but for the texture offset.
class ShadeKeptRows {
 public:
  ShadeKeptRows(std::span<const RayHit, kRayCount> hits, const RayTexture& texture)
      : hits_(hits.data()), texture_(texture) {}
  void operator()(int offset, RowPlanes row, SkippedRays& skipped) {
    std::uint8_t* __restrict const red = row.red;
    std::uint8_t* __restrict const green = row.green;
    std::uint8_t* __restrict const blue = row.blue;
    const RayHit* const hits = hits_;
    const RayTexture texture = texture_;
    for (int x = 0; x < kScreenWidth; ++x) {
      const RayHit hit = hits[x];
      if (hit.skipped) {
        skipped.Add(x);
        continue;
      }
      const RayColour c = ShadeHit(hit, offset, texture);
      red[x] = c.r;
      green[x] = c.g;
      blue[x] = c.b;
    }
    hits_ += kScreenWidth;
  }

 private:
  const RayHit* hits_;
  const RayTexture texture_;
};

AngleColumnsFn AngleColumnsOn(CodePath path) {
#if defined(__SSE2__)
  if (path != CodePath::kPlain) return AngleColumnsSse2;
#else
  (void)path;
#endif
  return AngleColumnsPlain;
}

BlurRowFn BlurRowOn(CodePath path) {
#if defined(__SSE2__)
  if (path != CodePath::kPlain) return BlurRowSse2;
#else
  (void)path;
#endif
  return BlurRowPlain;
}

}  // namespace

void AngleColumns(const float* hitX, const float* hitY, int count, std::uint8_t* columns, CodePath path) {
  AngleColumnsOn(path)(hitX, hitY, count, columns);
}

template <class Surface>
void WalkRays(const ViewWindow& w, int& textureOffset, const RayTexture& texture, RayPlanes& planes,
              FrameBuffer frame, CodePath path) {
  const RaySteps s = StepsOf(w);
  const AngleColumnsFn angleColumns = AngleColumnsOn(path);
  const BlurRowFn blurRow = BlurRowOn(path);
  if (!EyeAtOrigin(s.eye)) {
    ShadeRowPairs(textureOffset, planes, frame, blurRow, CastRows<Surface, false>(s, texture, angleColumns));
    return;
  }
#if defined(__SSE2__)
  if constexpr (std::is_same_v<Surface, TunnelSurface>) {
    if (path != CodePath::kPlain) {
      ShadeRowPairs(textureOffset, planes, frame, blurRow, CastTunnelRowsFromOrigin(s, texture));
      return;
    }
  }
#endif
  ShadeRowPairs(textureOffset, planes, frame, blurRow, CastRows<Surface, true>(s, texture, angleColumns));
}

template <class Surface>
void TraceRays(const ViewWindow& w, std::span<RayHit, kRayCount> hits, CodePath path) {
  const RaySteps s = StepsOf(w);
  const AngleColumnsFn angleColumns = AngleColumnsOn(path);
  std::uint8_t angles[kScreenWidth];
  AngledRays angled;
  float rowY = s.start.y, rowZ = s.start.z;
  for (int pair = 0; pair < kRayPairs; ++pair) {
    RayHit* const row = hits.data() + pair * kScreenWidth;
    TraceRow<Surface, false>(
        s, rowY, rowZ, angled, [&](int x) { row[x] = {0, 255, false}; }, [&](int x) { row[x] = {0, 0, true}; });
    angleColumns(angled.hitX, angled.hitY, angled.count, angles);
    for (int n = 0; n < angled.count; ++n) {
      RayHit hit = angled.hit[n];
      hit.texel = static_cast<std::uint16_t>(hit.texel | angles[n]);
      row[angled.column[n]] = hit;
    }
    rowY += s.vy;
    rowZ += s.vz;
  }
}

void ShadeRays(std::span<const RayHit, kRayCount> hits, int& textureOffset, const RayTexture& texture,
               RayPlanes& planes, FrameBuffer frame, CodePath path) {
  ShadeRowPairs(textureOffset, planes, frame, BlurRowOn(path), ShadeKeptRows(hits, texture));
}

template void WalkRays<TunnelSurface>(const ViewWindow&, int&, const RayTexture&, RayPlanes&, FrameBuffer, CodePath);
template void WalkRays<WallSurface>(const ViewWindow&, int&, const RayTexture&, RayPlanes&, FrameBuffer, CodePath);
template void TraceRays<TunnelSurface>(const ViewWindow&, std::span<RayHit, kRayCount>, CodePath);
template void TraceRays<WallSurface>(const ViewWindow&, std::span<RayHit, kRayCount>, CodePath);

void RayCaster::Setup() {
  window_.eye = {0, 0, 0};
  window_.corner1 = {-40, -25, 32};
  window_.corner2 = {40, -25, 32};
  window_.corner3 = {40, 25, 32};
  window_.corner4 = {-40, 25, 32};
  // One step of the tables is 1/256 of a turn.
  constexpr double kAngleStep = 2 * std::numbers::pi / 256;
  static_assert(kAngleStep == 0.02454369260617026);
  for (int i = 0; i < 256; ++i) {
    sine_[i] = static_cast<float>(std::sin(i * kAngleStep));
    cosine_[i] = static_cast<float>(std::cos(i * kAngleStep));
  }
  planes_ = std::make_unique<RayPlanes>();
  planes_->red.assign(kScreenPixels, 0);
  planes_->green.assign(kScreenPixels, 0);
  planes_->blue.assign(kScreenPixels, 0);
}

void RayCaster::Release() { planes_.reset(); }

void RayCaster::RotateByAngles(Vec3& v, int a, int b, int c) const {
  const float sa = sine_[a & 255], ca = cosine_[a & 255];
  const float sb = sine_[b & 255], cb = cosine_[b & 255];
  const float sc = sine_[c & 255], cc = cosine_[c & 255];
  float y = v.y * ca - v.z * sa;
  float z = v.y * sa + v.z * ca;
  v.y = y;
  v.z = z;
  float x = v.x * cb + v.z * sb;
  z = v.z * cb - v.x * sb;
  v.x = x;
  v.z = z;
  x = v.x * cc - v.y * sc;
  y = v.x * sc + v.y * cc;
  v.x = x;
  v.y = y;
}

ViewWindow RayCaster::TurnViewWindow(int a, int b, int c) const {
  ViewWindow w = window_;
  RotateByAngles(w.corner1, a, b, c);
  RotateByAngles(w.corner2, a, b, c);
  RotateByAngles(w.corner3, a, b, c);
  RotateByAngles(w.corner4, a, b, c);
  return w;
}

}  // namespace sv
