/*
 * Each draw moves four ribbon heads on by one step, rebuilds 50 trail sections per ribbon from its
 * head, and adds the strips between neighbouring sections into three persistent byte planes. Ends
 * are stretched, turned, moved along a path and projected to screen points, which the triangle
 * fill turns into row spans. The planes are then faded and packed into the frame, so older light
 * lingers under the new. Set-up has to come before the first draw, since it sizes the planes and
 * trails; heads, planes and accumulators carry over from draw to draw.
 */
#include "effects/ribbons.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv {
namespace {

// Truncation toward zero; values beyond 32 bits (only for an end almost at
// the eye's depth) stop at the limits instead of being undefined.
std::int32_t TruncToInt32(double v) {
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  // Written as a negated test so that NaN, which fails every comparison, ends here instead of
  // reaching the cast.
  if (!(v > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Steps 4 to 8 of a head's advance, with phase 3 already set.
void ShapeAndProject(RibbonSegment& s) {
  // The order matters: stretching before the turn scales the ribbon along its own width, and
  // adding the path last keeps the turn about the ribbon's centre. A stretch of 0 brings both ends
  // together.
  s.endA.x = s.stretch * s.endA.x;
  s.endB.x = s.stretch * s.endB.x;
  RibbonsEffect::Turn2D(s.phase2, s.endA.x, s.endA.y);
  RibbonsEffect::Turn2D(s.phase2, s.endB.x, s.endB.y);
  const double c = std::cos(static_cast<double>(s.phase3));
  const double n = std::sin(static_cast<double>(s.phase3));
  s.path.x = static_cast<float>(c * 75.0);
  s.path.y = static_cast<float>(n * 40.0);
  // c + n stays within about 1.414 either way, so from a base depth of 1000 the ends lie between
  // roughly 660 and 1340 and the division in Project stays clear of zero.
  s.path.z = static_cast<float>((c + n) * 240.0);
  for (Vec3* e : {&s.endA, &s.endB}) {
    e->x = e->x + s.path.x;
    e->y = e->y + s.path.y;
    e->z = e->z + s.path.z;
  }
  RibbonsEffect::Project(s.endA, s.screenA);
  RibbonsEffect::Project(s.endB, s.screenB);
}

}  // namespace

void RibbonsEffect::Setup(const SetupEnv& env) {
  (void)env;
  red_.assign(kScreenPixels, 0);
  green_.assign(kScreenPixels, 0);
  blue_.assign(kScreenPixels, 0);

  struct Start {
    float spread, rate2, rate3;
  };
  constexpr Start kStarts[kRibbons] = {
      {0.05334f, 0.06134232f, 0.02134f},
      {0.032452f, 0.0745324f, 0.01234f},
      {0.026942f, 0.0645234f, 0.02343f},
      {0.012562f, 0.0747567f, 0.03453f},
  };
  for (int k = 0; k < kRibbons; ++k) {
    RibbonSegment& h = heads_[k];
    // The base ends are not moved by a draw. Heads and sections both start from them each time, so
    // rounding gathers in the phases and not in the positions.
    h.baseA = {-90, 0, 1000};
    h.baseB = {90, 0, 1000};
    h.spread = kStarts[k].spread;
    // Radians per draw: 0.06134232 brings the first ribbon round once in about 102 draws.
    h.rate2 = kStarts[k].rate2;
    h.rate3 = kStarts[k].rate3;
    h.phase1 = 0;
    h.stretch = 1.0f;
    h.phase2 = 0;
    h.phase3 = 0;
    h.path = {0, 0, 0};
  }
  // Stored ribbon by ribbon: section n of ribbon k is at k * 50 + n, so section 3 of ribbon 2 is
  // element 103.
  trails_.assign(static_cast<std::size_t>(kRibbons) * kSections, RibbonSegment{});
  // The steps are small because overlapping triangles add up. A blue step of 1 needs eight layers
  // on a black pixel before the 5-bit blue of the packed pixel leaves 0.
  colours_ = {RibbonColour{0, 0, 1}, RibbonColour{2, 2, 0}, RibbonColour{0, 2, 0}, RibbonColour{3, 1, 1}};
}

void RibbonsEffect::Turn2D(float theta, float& p, float& q) {
  const double c = std::cos(static_cast<double>(theta));
  const double s = std::sin(static_cast<double>(theta));
  // Both results need both old values, so they are copied before p is overwritten. A quarter turn
  // takes (1, 0) to (0, -1).
  const float p0 = p, q0 = q;
  p = static_cast<float>(p0 * c + q0 * s);
  q = static_cast<float>(q0 * c - p0 * s);
}

void RibbonsEffect::Project(const Vec3& end, ScreenPoint& screen) {
  // An end at depth 0 has no projection; the screen point keeps its previous value.
  if (end.z == 0.0f) return;
  // Scaled by 512 over depth around the centre (160, 100): x = 255 at depth 1240 gives 265.29, so
  // column 265.
  screen.x = TruncToInt32(512.0 / end.z * end.x + 160.0);
  screen.y = TruncToInt32(512.0 / end.z * end.y + 100.0);
}

void RibbonsEffect::AdvanceRibbonHead(RibbonSegment& h) {
  h.endA = h.baseA;
  h.endB = h.baseB;
  h.phase1 = static_cast<float>(h.phase1 + 0.04);
  // The cosine plus 1 runs from 0 to 2, so the ribbon swings between closed up and twice its base
  // width.
  h.stretch = static_cast<float>(std::cos(static_cast<double>(h.phase1)) + 1);
  h.phase2 = h.phase2 + h.rate2;
  h.phase3 = h.phase3 + h.rate3;
  ShapeAndProject(h);
}

void RibbonsEffect::PlaceRibbonSection(RibbonSegment& s, const RibbonSegment& h, float e1, float e2, float e3) {
  s.endA = h.baseA;
  s.endB = h.baseB;
  // A section is the head at shifted phases, not a stored past position. With n = 50 and m1 near
  // 4.93, the first ribbon's last section is about 13.16 radians behind, over two full turns; a
  // negative e puts it ahead instead.
  s.phase1 = h.phase1 - h.spread * e1;
  s.stretch = static_cast<float>(std::cos(static_cast<double>(s.phase1)) + 1);
  s.phase2 = h.phase2 - h.rate2 * e2;
  s.phase3 = h.phase3 - h.rate3 * e3;
  ShapeAndProject(s);
}

namespace {

// One channel of a span, [first, first + count) of a plane ending at `end`:
// a plane of its own, so the bytes go sixteen at a time; adding 0 changes
// nothing and is left out.
void AddToPlanePlain(std::uint8_t* first, std::int64_t count, std::uint8_t add) {
  // The sum is formed as an int, so 254 + 3 reaches 257 and is held at 255 instead of wrapping to
  // 1.
  for (std::int64_t i = 0; i < count; ++i) first[i] = static_cast<std::uint8_t>(std::min(first[i] + add, 255));
}

#if defined(__SSE2__)
void AddToPlaneSse2(std::uint8_t* first, std::int64_t count, std::uint8_t add, const std::uint8_t* end) {
  std::int64_t i = 0;
  const __m128i all = _mm_set1_epi8(static_cast<char>(add));
  for (; i + 16 <= count; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(first + i);
    _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), all));
  }
  const std::int64_t rest = count - i;
  if (rest > 0 && first + i + 16 <= end) {
    // The last few bytes in one go: the bytes past the span get 0 added.
    alignas(16) static constexpr std::uint8_t kLeading[32] = {
        255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    // Loading from 16 - rest yields rest bytes of 255 followed by zeros: for rest = 5 it starts at
    // byte 11 and takes five 255s, then eleven zeros.
    const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLeading + 16 - rest));
    auto* at = reinterpret_cast<__m128i*>(first + i);
    _mm_storeu_si128(at, _mm_adds_epu8(_mm_loadu_si128(at), _mm_and_si128(all, mask)));
    return;
  }
  // Reached when nothing is left, or when a full sixteen-byte store would run past the plane's
  // end.
  AddToPlanePlain(first + i, count - i, add);
}
#endif

void AddToPlane(std::uint8_t* first, std::int64_t count, std::uint8_t add, const std::uint8_t* end, CodePath path) {
  if (add == 0) return;
#if defined(__SSE2__)
  if (path == CodePath::kSse2) {
    AddToPlaneSse2(first, count, add, end);
    return;
  }
#else
  (void)end;
  (void)path;
#endif
  AddToPlanePlain(first, count, add);
}

}  // namespace

void RibbonsEffect::AddSpan(const RibbonPlaneRefs& planes, std::int64_t x1, std::int64_t x2, int y,
                            RibbonColour colour, CodePath path) {
  if (x1 == x2) return;
  const std::int64_t row = static_cast<std::int64_t>(y) * kScreenWidth;
  // Only the ends of the whole plane clip the span. On row 10, columns 310 to 330 become offsets
  // 3510 to 3530, and the last ten land at the start of row 11.
  const std::int64_t from = std::max<std::int64_t>(row + std::min(x1, x2), 0);
  const std::int64_t to = std::min<std::int64_t>(row + std::max(x1, x2), kScreenPixels);
  if (from >= to) return;
  AddToPlane(planes.red + from, to - from, colour.red, planes.red + kScreenPixels, path);
  AddToPlane(planes.green + from, to - from, colour.green, planes.green + kScreenPixels, path);
  AddToPlane(planes.blue + from, to - from, colour.blue, planes.blue + kScreenPixels, path);
}

void RibbonsEffect::FillAddTriangle(const RibbonPlaneRefs& planes, ScreenPoint top, ScreenPoint mid, ScreenPoint low,
                                    RibbonColour colour, CodePath path) {
  // After the first two exchanges low has the greatest y; the third orders the other two.
  if (low.y < mid.y) std::swap(mid, low);
  if (low.y < top.y) std::swap(top, low);
  if (mid.y < top.y) std::swap(top, mid);
  // A triangle of no height draws nothing, which also keeps the division for dL from dividing by
  // zero.
  if (top.y == low.y) return;

  // 16.16 edges in 64 bits: the same values as 32-bit arithmetic wherever
  // that would not overflow, and no overflow for any screen points. An edge
  // position at row n is its start plus n steps, so rows outside the screen
  // are stepped over in one go.
  using I64 = std::int64_t;
  // The long edge, shared by both halves. Ten columns over four rows give 655360 / 4 = 163840, or
  // 2.5 columns a row.
  const I64 dL = (I64{low.x} - top.x) * 65536 / (I64{low.y} - top.y);
  auto rows = [&](I64 first, I64 last, I64 xL, I64 dl, I64 xS, I64 ds) {
    const I64 from = std::max<I64>(first, 0), to = std::min<I64>(last, kScreenHeight - 1);
    for (I64 y = from; y <= to; ++y) {
      const I64 n = y - first;
      // The shift rounds down, so a position of -0.5 becomes column -1, while the slope divisions
      // round toward zero.
      AddSpan(planes, (xL + n * dl) >> 16, (xS + n * ds) >> 16, static_cast<int>(y), colour, path);
    }
  };
  if (top.y != mid.y) {
    const I64 dS = (I64{mid.x} - top.x) * 65536 / (I64{mid.y} - top.y);
    // Stops one row short of mid.y, because the lower half starts there and a row added twice
    // would come out brighter.
    rows(top.y, I64{mid.y} - 1, I64{top.x} * 65536, dL, I64{top.x} * 65536, dS);
  }
  if (mid.y != low.y) {
    const I64 dS = (I64{low.x} - mid.x) * 65536 / (I64{low.y} - mid.y);
    // The long edge resumes where the upper half would have brought it, at mid.y - top.y steps
    // from the top.
    rows(mid.y, low.y, I64{top.x} * 65536 + (I64{mid.y} - top.y) * dL, dL, I64{mid.x} * 65536, dS);
  }
}

namespace {

// The quarter-size copies of lit pixel (x, y), channels rotated, in the top
// corners.
inline void PlaceCornerCopies(const RibbonPlaneRefs& planes, Pixel* frame, int x, int y) {
  const int i = y * kScreenWidth + x;
  // Channels come from the planes, not the frame, so a copy is not itself copied again. Sixteen
  // source pixels share each target, and the last lit one wins.
  const unsigned r = planes.red[i], g = planes.green[i], b = planes.blue[i];
  const int q = (y >> 2) * kScreenWidth + (x >> 2);
  frame[q] = PackRgb565(b, r, g);
  // The right-hand copies made from row 0 were overwritten by that row's own
  // later pixels, all but the one made by its last pixel.
  if (y > 0 || x == kScreenWidth - 1) frame[q + 240] = PackRgb565(g, b, r);
}

#if defined(__SSE2__)
// Values up to 6 never fade: faint residues stay.
inline __m128i Fade(__m128i v) {
  const __m128i six = _mm_set1_epi8(6);
  // SSE2 has no unsigned byte comparison, but min(v, 6) equals v exactly when v is at most 6. A
  // value of 13 goes to 7, then 1, and stays there.
  const __m128i stays = _mm_cmpeq_epi8(_mm_min_epu8(v, six), v);
  return _mm_or_si128(_mm_and_si128(stays, v), _mm_andnot_si128(stays, _mm_subs_epu8(v, six)));
}

// PackRgb565 of eight pixels' bytes (the low or high halves).
inline __m128i Pack(__m128i red, __m128i green, __m128i blue, bool high) {
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zero below puts red in the high byte, already shifted by 8. The caller must
  // have masked red and green, or their low bits would spill into the neighbouring fields; blue's
  // shift drops its own.
  const __m128i r = high ? _mm_unpackhi_epi8(zero, red) : _mm_unpacklo_epi8(zero, red);
  const __m128i g = high ? _mm_unpackhi_epi8(green, zero) : _mm_unpacklo_epi8(green, zero);
  const __m128i b = high ? _mm_unpackhi_epi8(blue, zero) : _mm_unpacklo_epi8(blue, zero);
  return _mm_or_si128(_mm_or_si128(r, _mm_slli_epi16(g, 3)), _mm_srli_epi16(b, 3));
}
#endif

void FadeAndShowPlain(const RibbonPlaneRefs& planes, FrameBuffer frame) {
  for (int i = 0; i < kScreenPixels; ++i) {
    const unsigned r = planes.red[i] > 6 ? planes.red[i] - 6 : planes.red[i];
    const unsigned g = planes.green[i] > 6 ? planes.green[i] - 6 : planes.green[i];
    const unsigned b = planes.blue[i] > 6 ? planes.blue[i] - 6 : planes.blue[i];
    planes.red[i] = static_cast<std::uint8_t>(r);
    planes.green[i] = static_cast<std::uint8_t>(g);
    planes.blue[i] = static_cast<std::uint8_t>(b);
    frame[i] = PackRgb565(r, g, b);
  }
  for (int i = 0; i < kScreenPixels; ++i) {
    // Copies land at or before their source, so this test still sees the pixel's own colour and
    // not an earlier pixel's copy.
    if (frame[i] != 0) PlaceCornerCopies(planes, frame.data(), i % kScreenWidth, i / kScreenWidth);
  }
}

#if defined(__SSE2__)
// The copies of a pixel land at or before it, so they may follow a whole
// run of pixels' own writes; the same pixels are lit and the same copies
// land last as if each pixel placed its copies right after itself.
void FadeAndShowSse2(const RibbonPlaneRefs& planes, FrameBuffer frame) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i redBits = _mm_set1_epi8(static_cast<char>(0xF8));
  const __m128i greenBits = _mm_set1_epi8(static_cast<char>(0xFC));
  // 320 is a multiple of 16, so a run stays within one row and a single y serves all its pixels.
  for (int i = 0; i < kScreenPixels; i += 16) {
    auto* red = reinterpret_cast<__m128i*>(planes.red + i);
    auto* green = reinterpret_cast<__m128i*>(planes.green + i);
    auto* blue = reinterpret_cast<__m128i*>(planes.blue + i);
    const __m128i r = Fade(_mm_loadu_si128(red));
    const __m128i g = Fade(_mm_loadu_si128(green));
    const __m128i b = Fade(_mm_loadu_si128(blue));
    _mm_storeu_si128(red, r);
    _mm_storeu_si128(green, g);
    _mm_storeu_si128(blue, b);
    const __m128i rb = _mm_and_si128(r, redBits), gb = _mm_and_si128(g, greenBits);
    const __m128i low = Pack(rb, gb, b, false), high = Pack(rb, gb, b, true);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame.data() + i), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame.data() + i + 8), high);
    // Bit n is set when pixel n packed to 0. It comes from the registers, so copies landing inside
    // this same run cannot change which pixels count as lit.
    const int dark = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero)));
    if (dark == 0xFFFF) continue;
    const int y = i / kScreenWidth, x0 = i % kScreenWidth;
    for (int n = 0; n < 16; ++n) {
      if ((dark >> n & 1) == 0) PlaceCornerCopies(planes, frame.data(), x0 + n, y);
    }
  }
}
#endif

}  // namespace

void RibbonsEffect::FadeAndShow(const RibbonPlaneRefs& planes, FrameBuffer frame, CodePath path) {
#if defined(__SSE2__)
  if (path == CodePath::kSse2) {
    FadeAndShowSse2(planes, frame);
    return;
  }
#else
  (void)path;
#endif
  FadeAndShowPlain(planes, frame);
}

void RibbonsEffect::Draw(FrameBuffer frame) {
  // True before set-up and after Release; the frame is then left as it was.
  if (red_.empty()) return;
  for (int k = 0; k < kRibbons; ++k) {
    // The head has to move first, as its sections are derived from its new phases.
    AdvanceRibbonHead(heads_[k]);
    // The accumulators run on across ribbons and frames.
    float m1 = 0, m2 = 0, m3 = 0;
    // Every ribbon steps the same three accumulators, so the order of ribbons shapes the motion.
    // Over one draw alpha1_ grows by 3 * 0.1 + 0.0234 = 0.3234.
    switch (k) {
      case 0:
        alpha1_ = static_cast<float>(alpha1_ + 0.1);
        alpha2_ = static_cast<float>(alpha2_ + 0.025);
        alpha3_ = static_cast<float>(alpha3_ + 0.01);
        m1 = static_cast<float>(std::cos(double{alpha1_}) * 4.93457);
        m2 = static_cast<float>(std::sin(double{alpha2_}) * 3.2143);
        m3 = static_cast<float>(std::sin(double{alpha3_}) * 3.234);
        break;
      case 1:
        alpha1_ = static_cast<float>(alpha1_ + 0.1);
        alpha2_ = static_cast<float>(alpha2_ + 0.015);
        alpha3_ = static_cast<float>(alpha3_ + 0.02);
        m1 = static_cast<float>(std::cos(double{alpha1_}) * 3.25);
        m2 = static_cast<float>(std::sin(double{alpha2_}) * 2.434);
        m3 = static_cast<float>(std::sin(double{alpha3_}) * 2.134);
        break;
      case 2:
        alpha1_ = static_cast<float>(alpha1_ + 0.1);
        alpha2_ = static_cast<float>(alpha2_ + 0.015);
        alpha3_ = static_cast<float>(alpha3_ + 0.01);
        m1 = static_cast<float>(std::sin(double{alpha1_}) * 4.0);
        m2 = static_cast<float>(std::cos(double{alpha2_}) * 2.0);
        m3 = static_cast<float>(std::sin(double{alpha3_}) * 2.0);
        break;
      default:
        alpha1_ = static_cast<float>(alpha1_ + 0.0234);
        alpha2_ = static_cast<float>(alpha2_ + 0.02);
        alpha3_ = static_cast<float>(alpha3_ + 0.0123);
        // Runs from 1 to 5, so in phase1 the last ribbon's trail stays behind its head, where the
        // other ribbons' multipliers change sign.
        m1 = static_cast<float>(std::cos(double{alpha1_}) * 2.0 + 3.0);
        m2 = static_cast<float>(std::sin(double{alpha2_}) * 2.0 + 3.0);
        m3 = static_cast<float>(2.0 + std::cos(double{alpha3_}) * 4.0);
        break;
    }
    RibbonSegment* trail = &trails_[static_cast<std::size_t>(k) * kSections];
    // Counting from 1 leaves the head itself undrawn; the first section is already one offset
    // away.
    for (int n = 1; n <= kSections; ++n) {
      PlaceRibbonSection(trail[n - 1], heads_[k], n * m1, n * m2, n * m3);
    }
  }

  const RibbonPlaneRefs planes{red_.data(), green_.data(), blue_.data()};
  // 49 strips per ribbon, each split into two triangles along the line from t[j + 1].screenB to
  // t[j].screenA. Saturating adds give the same sum in any order, so the nesting of the loops does
  // not affect the picture.
  for (int j = 0; j + 1 < kSections; ++j) {
    for (int k = 0; k < kRibbons; ++k) {
      const RibbonSegment* t = &trails_[static_cast<std::size_t>(k) * kSections];
      FillAddTriangle(planes, t[j + 1].screenA, t[j + 1].screenB, t[j].screenA, colours_[k]);
      FillAddTriangle(planes, t[j + 1].screenB, t[j].screenA, t[j].screenB, colours_[k]);
    }
  }
  // Fading follows the adding, so new light is already dimmed by 6, where above 6, when first
  // shown.
  FadeAndShow(planes, frame);
}

void RibbonsEffect::Release() {
  // Empty planes are what stop a later Draw; heads, trails and accumulators keep their values.
  red_ = {};
  green_ = {};
  blue_ = {};
}

}  // namespace sv
