#include "effects/polar_plasma.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "common/code_path.h"
#if defined(SOLVENTIA_SSSE3_PATH)
#include <tmmintrin.h>

#include "common/simd_convert.h"
#endif
#if defined(SOLVENTIA_SSSE3_PATH) && defined(__wasm__)
#include <wasm_simd128.h>
#endif

namespace sv {

void PolarPlasmaEffect::Setup(const SetupEnv& env) {
  (void)env;
  constexpr double pi = std::numbers::pi;
  angle_.assign(kScreenPixels, 0);
  radius_.assign(kScreenPixels, 0);
  height_.assign(kScreenWidth + kScreenPixels, 0);
  cone_.assign(256 * 256, 0);
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    for (int x = -160; x < 160; ++x, ++i) {
      // The angle is rounded to float before scaling; the scaled value is
      // truncated toward zero and negative turns keep their low eight bits.
      const float theta = static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
      const double turn = static_cast<double>(theta) * 128.0 * (1.0 / pi) + 64.0;
      angle_[i] = static_cast<std::uint8_t>(static_cast<int>(turn) & 255);
      radius_[i] = static_cast<std::uint8_t>(static_cast<int>(std::sqrt(static_cast<double>(x * x + y * y))));
    }
  }
  for (int k = 0; k < 320; ++k) {
    k1_[k] = std::abs(static_cast<std::int32_t>(127 * std::sin(2 * k * pi / 128)));
    k2_[k] = std::abs(static_cast<std::int32_t>(255 * std::sin(k * pi / 128)));
  }
  for (int k = 0; k < 256; ++k) k3_[k] = static_cast<std::int32_t>(64 * std::sin(k * pi / 512));
  for (int v = 0; v < 256; ++v) {
    for (int u = 0; u < 256; ++u) {
      const double light = 128 - std::sqrt(static_cast<double>((u - 128) * (u - 128) + (v - 128) * (v - 128)));
      cone_[v * 256 + u] = static_cast<std::uint8_t>(std::max(0, static_cast<int>(light)));
    }
  }
  pixelTerms_.assign(kScreenPixels, 0);
  for (int n = 0; n < kScreenPixels; ++n) {
    const std::int32_t a = angle_[n];
    const std::int32_t d = radius_[n];
    const std::int32_t e0 = k3_[(d - a) & 255];
    const std::uint32_t f0 = static_cast<std::uint32_t>(2 * a + e0 - d) & 255;
    const std::uint32_t ea = static_cast<std::uint32_t>(a + e0) & 255;
    pixelTerms_[n] = f0 | static_cast<std::uint32_t>(d) << 8 | static_cast<std::uint32_t>(a) << 16 | ea << 24;
  }
  for (int k = -287; k <= 287; ++k) {
    const int reach = std::max(0, 127 - std::abs(k));
    bump_[k + 287] = static_cast<std::uint8_t>(reach);
    bumpRows_[k + 287] = static_cast<std::uint16_t>(reach * 256);
  }
  for (int sum = 0; sum < 384; ++sum) {
    const unsigned level = static_cast<unsigned>(std::min(255, sum));
    redBits_[sum] = PackRgb565(level, 0, 0);
    greenBits_[sum] = PackRgb565(0, level, 0);
    blueBits_[sum] = PackRgb565(0, 0, level);
  }
}

void PolarPlasmaEffect::Draw(FrameBuffer frame, CodePath path) {
  const std::int32_t* k1 = k1_.data();
  const std::int32_t* k2 = k2_.data();
  const std::int32_t* k3 = k3_.data();
  const std::int32_t c1 = c1_;
  const std::int32_t c2 = c2_;
  // e = ((c2 + a) & 255) + K3[(d - a) & 255] only ever enters indices taken
  // & 255, so each lookup chain reduces to a byte-indexed stage with the
  // counters folded in once per frame.
  for (int n = 0; n < 256; ++n) {
    redOf_[n] = static_cast<std::uint8_t>(k2[(c2 + k3[k2[(n + c1 + c2) & 255]]) & 255]);
    greenOf_[n] = static_cast<std::uint8_t>(k3[k2[(n + c1) & 255]] + 128);
    blueOf_[n] = static_cast<std::uint8_t>(k2[(c1 - k3[k2[(n + c2) & 255]]) & 255]);
    heightOf_[n] = static_cast<std::uint8_t>(k1[(n + c1 + c2) & 255]);
    lightOf_[n] = static_cast<std::uint8_t>(k1[(n + c2) & 255]);
  }
#if defined(SOLVENTIA_SSSE3_PATH)
  if (path == CodePath::kSsse3) {
    DrawPixelsSsse3(frame);
  } else {
    DrawPixels(frame);
  }
#else
  (void)path;
  DrawPixels(frame);
#endif
  c1_ = (c1_ + 1) & 255;
  c2_ = (c2_ + 2) & 255;
}

void PolarPlasmaEffect::DrawPixels(FrameBuffer frame) {
  const std::uint32_t* terms = pixelTerms_.data();
  const std::uint8_t* red_of = redOf_.data();
  const std::uint8_t* green_of = greenOf_.data();
  const std::uint8_t* blue_of = blueOf_.data();
  const std::uint8_t* height_of = heightOf_.data();
  const std::uint8_t* light_of = lightOf_.data();
  const std::uint8_t* cone = cone_.data();
  const std::uint16_t* red_bits = redBits_.data();
  const std::uint16_t* green_bits = greenBits_.data();
  const std::uint16_t* blue_bits = blueBits_.data();
  // Heights are K1 values, 0..127, so the neighbours' & 127 changes nothing.
  // The row above the top row is the zero row in front of the heights; left
  // of the very first pixel is flat too (height 0).
  std::uint8_t* s = height_.data() + kScreenWidth;
  Pixel* out = frame.data();
  std::int32_t left = 0;
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    // u's offset l - left - x at index l - left - column + 447; v's at
    // l - up - y + 287.
    const std::uint8_t* bump_u = bump_.data() + 287 + 160;
    const std::uint16_t* bump_v = bumpRows_.data() + 287 - y;
    for (int column = 0; column < kScreenWidth; ++column, ++i) {
      const std::uint32_t term = terms[i];
      const std::uint8_t d = static_cast<std::uint8_t>(term >> 8);
      const std::uint8_t a = static_cast<std::uint8_t>(term >> 16);
      const std::uint8_t ea = static_cast<std::uint8_t>(term >> 24);
      const std::int32_t f = red_of[term & 255];
      const std::int32_t g = green_of[static_cast<std::uint8_t>(d + f)];
      const std::int32_t h = blue_of[static_cast<std::uint8_t>(a + g)];
      const std::uint8_t n = static_cast<std::uint8_t>(ea + h);
      const std::int32_t height = height_of[n];
      const std::int32_t l = light_of[n];
      s[i] = static_cast<std::uint8_t>(height);
      const std::int32_t t = cone[bump_v[l - s[i - kScreenWidth]] + bump_u[l - left - column]];
      out[i] = static_cast<Pixel>(red_bits[f + t] | green_bits[g + t] | blue_bits[h + t]);
      left = height;
    }
  }
}

#if defined(SOLVENTIA_SSSE3_PATH)

namespace {

#if defined(SOLVENTIA_SSSE3_AT_RUN_TIME)
#define SV_SSSE3 __attribute__((target("ssse3")))
#else
#define SV_SSSE3
#endif

// A shuffle of sixteen table bytes that gives 0 wherever the index is 16
// or more: WebAssembly's swizzle does that by itself; pshufb gives 0 only
// for bit 7, which a saturating add of 0x70 sets for exactly those indices
// while keeping the low four bits of the others.
#if defined(__wasm__)
inline __m128i ShuffleIndex(__m128i index) { return index; }
inline __m128i Shuffle(__m128i bytes, __m128i at) {
  return static_cast<__m128i>(wasm_i8x16_swizzle(static_cast<v128_t>(bytes), static_cast<v128_t>(at)));
}
#else
SV_SSSE3 inline __m128i ShuffleIndex(__m128i index) { return _mm_adds_epu8(index, _mm_set1_epi8(0x70)); }
SV_SSSE3 inline __m128i Shuffle(__m128i bytes, __m128i at) { return _mm_shuffle_epi8(bytes, at); }
#endif

// table[index] for sixteen byte indices below 16 * kParts: one shuffle per
// sixteen entries, shuffle k serving the lanes whose index - 16k is 0..15.
template <int kParts>
SV_SSSE3 inline __m128i Lookup(const std::uint8_t* table, __m128i index) {
  const __m128i sixteen = _mm_set1_epi8(16);
  __m128i result = _mm_setzero_si128();
#pragma GCC unroll 16
  for (int k = 0; k < kParts; ++k) {
    const __m128i part = _mm_load_si128(reinterpret_cast<const __m128i*>(table + 16 * k));
    result = _mm_or_si128(result, Shuffle(part, ShuffleIndex(index)));
    index = _mm_sub_epi8(index, sixteen);
  }
  return result;
}

// The same for two tables read at one index.
template <int kParts>
SV_SSSE3 inline void LookupTwo(const std::uint8_t* first, const std::uint8_t* second, __m128i index, __m128i& a,
                               __m128i& b) {
  const __m128i sixteen = _mm_set1_epi8(16);
  a = b = _mm_setzero_si128();
#pragma GCC unroll 16
  for (int k = 0; k < kParts; ++k) {
    const __m128i at = ShuffleIndex(index);
    a = _mm_or_si128(a, Shuffle(_mm_load_si128(reinterpret_cast<const __m128i*>(first + 16 * k)), at));
    b = _mm_or_si128(b, Shuffle(_mm_load_si128(reinterpret_cast<const __m128i*>(second + 16 * k)), at));
    index = _mm_sub_epi8(index, sixteen);
  }
}

// max(0, 127 - |k|) of eight 16-bit k.
SV_SSSE3 inline __m128i Reach(__m128i k) { return _mm_subs_epu16(_mm_set1_epi16(127), _mm_abs_epi16(k)); }

// The cone's light max(0, trunc(128 - sqrt((u - 128)^2 + (v - 128)^2))) for
// eight reaches u, v (0..127), as eight 16-bit values. Float serves: a
// square root of a whole number up to 32768 is either whole (and exact) or
// more than 0.002 from one, far beyond float's rounding; the tests compare
// every frame the show can draw with the table's.
SV_SSSE3 inline __m128i ConeLight(__m128i u, __m128i v) {
  const __m128i middle = _mm_set1_epi16(128);
  const __m128i du = _mm_sub_epi16(u, middle), dv = _mm_sub_epi16(v, middle);
  const __m128 top = _mm_set1_ps(128.0f);
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(du, dv), _mm_unpacklo_epi16(du, dv));
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(du, dv), _mm_unpackhi_epi16(du, dv));
  const __m128i lightLow = TruncateToInt32(_mm_sub_ps(top, _mm_sqrt_ps(_mm_cvtepi32_ps(low))));
  const __m128i lightHigh = TruncateToInt32(_mm_sub_ps(top, _mm_sqrt_ps(_mm_cvtepi32_ps(high))));
  return _mm_max_epi16(_mm_packs_epi32(lightLow, lightHigh), _mm_setzero_si128());
}

struct PlasmaStages {
  const std::uint8_t *red, *green, *blue, *height, *light;
};

// Byte k of sixteen 32-bit terms, for k = 0..3.
SV_SSSE3 inline void SplitTerms(const std::uint32_t* terms, __m128i bytes[4]) {
  const __m128i gather = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m128i q[4];
  for (int n = 0; n < 4; ++n) {
    q[n] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(terms + 4 * n)), gather);
  }
  const __m128i ab0 = _mm_unpacklo_epi32(q[0], q[1]), ab1 = _mm_unpackhi_epi32(q[0], q[1]);
  const __m128i cd0 = _mm_unpacklo_epi32(q[2], q[3]), cd1 = _mm_unpackhi_epi32(q[2], q[3]);
  bytes[0] = _mm_unpacklo_epi64(ab0, cd0);
  bytes[1] = _mm_unpackhi_epi64(ab0, cd0);
  bytes[2] = _mm_unpacklo_epi64(ab1, cd1);
  bytes[3] = _mm_unpackhi_epi64(ab1, cd1);
}

// Whether table[n] repeats after `period` entries.
bool Repeats(const std::array<std::uint8_t, 256>& table, int period) {
  return std::equal(table.begin() + period, table.end(), table.begin());
}

// The plain walk sixteen pixels at a time. Nothing in a row depends on the
// row's own new values but the left neighbour's height, which is this
// block's heights moved one lane on (the last one from the block before).
// The colour stages go through K2 and so repeat after 128 entries, the
// height and light ones through K1 after 64, so half and a quarter of the
// shuffles read them.
SV_SSSE3 void DrawPlasmaSsse3(const PlasmaStages& stages, const std::uint32_t* terms, std::uint8_t* s, Pixel* out) {
  constexpr int kColourParts = 8, kHeightParts = 4;
  const __m128i colourIndex = _mm_set1_epi8(static_cast<char>(16 * kColourParts - 1));
  const __m128i heightIndex = _mm_set1_epi8(static_cast<char>(16 * kHeightParts - 1));
  const __m128i zero = _mm_setzero_si128();
  const __m128i redBits = _mm_set1_epi8(static_cast<char>(0xF8)), greenBits = _mm_set1_epi8(static_cast<char>(0xFC));
  const __m128i firstColumns = _mm_setr_epi16(-160, -159, -158, -157, -156, -155, -154, -153);
  __m128i previous = zero;  // the heights of the block before, the first pixel's left flat
  int i = 0;
  for (int y = -100; y < 100; ++y) {
    const __m128i row = _mm_set1_epi16(static_cast<short>(y));
    for (int column = 0; column < kScreenWidth; column += 16, i += 16) {
      __m128i term[4];
      SplitTerms(terms + i, term);
      const __m128i f = Lookup<kColourParts>(stages.red, _mm_and_si128(term[0], colourIndex));
      const __m128i g = Lookup<kColourParts>(stages.green, _mm_and_si128(_mm_add_epi8(term[1], f), colourIndex));
      const __m128i h = Lookup<kColourParts>(stages.blue, _mm_and_si128(_mm_add_epi8(term[2], g), colourIndex));
      __m128i height, light;
      LookupTwo<kHeightParts>(stages.height, stages.light, _mm_and_si128(_mm_add_epi8(term[3], h), heightIndex),
                              height, light);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), height);
      const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i - kScreenWidth));
      const __m128i left = _mm_alignr_epi8(height, previous, 15);
      previous = height;
      __m128i t[2];
      for (int half = 0; half < 2; ++half) {
        const auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
        const __m128i l = widen(light);
        const __m128i x = _mm_add_epi16(firstColumns, _mm_set1_epi16(static_cast<short>(column + 8 * half)));
        const __m128i u = Reach(_mm_sub_epi16(_mm_sub_epi16(l, widen(left)), x));
        const __m128i v = Reach(_mm_sub_epi16(_mm_sub_epi16(l, widen(up)), row));
        t[half] = ConeLight(u, v);
      }
      const __m128i lit = _mm_packus_epi16(t[0], t[1]);
      const __m128i r = _mm_and_si128(_mm_adds_epu8(f, lit), redBits);
      const __m128i gr = _mm_and_si128(_mm_adds_epu8(g, lit), greenBits);
      const __m128i b = _mm_adds_epu8(h, lit);
      for (int half = 0; half < 2; ++half) {
        const __m128i rh = half ? _mm_unpackhi_epi8(zero, r) : _mm_unpacklo_epi8(zero, r);
        const __m128i gh = half ? _mm_unpackhi_epi8(gr, zero) : _mm_unpacklo_epi8(gr, zero);
        const __m128i bh = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8 * half),
                         _mm_or_si128(_mm_or_si128(rh, _mm_slli_epi16(gh, 3)), _mm_srli_epi16(bh, 3)));
      }
    }
  }
}

}  // namespace

void PolarPlasmaEffect::DrawPixelsSsse3(FrameBuffer frame) {
  // The stages repeat wherever the C library's sines do, as they do
  // everywhere we know of; should they not, the plain walk draws.
  if (!(Repeats(redOf_, 128) && Repeats(greenOf_, 128) && Repeats(blueOf_, 128) && Repeats(heightOf_, 64) &&
        Repeats(lightOf_, 64))) {
    DrawPixels(frame);
    return;
  }
  const PlasmaStages stages{redOf_.data(), greenOf_.data(), blueOf_.data(), heightOf_.data(), lightOf_.data()};
  DrawPlasmaSsse3(stages, pixelTerms_.data(), height_.data() + kScreenWidth, frame.data());
}

#endif

void PolarPlasmaEffect::Release() {
  angle_ = {};
  radius_ = {};
  height_ = {};
  cone_ = {};
}

}  // namespace sv
