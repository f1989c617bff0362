#include "effects/spring_ring.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace sv {
namespace {

// Toward zero. Far-off values are held to a range where the corner
// arithmetic and the row loops cannot overflow; on-screen values are exact.
int Trunc(float value) {
  constexpr float kLimit = 1 << 29;
  if (!(value > -kLimit)) return value != value ? 0 : -(1 << 29);
  if (value > kLimit) return 1 << 29;
  return static_cast<int>(value);
}

// Trunc of a span end, then held to the screen's columns [0, 320], without
// branches for the far-off and NaN cases.
int ScreenColumn(float value) {
  constexpr float kRight = kScreenWidth;
#if defined(__SSE__)
  // maxss and minss keep their second operand when the first is NaN.
  const __m128 low = _mm_max_ss(_mm_set_ss(value), _mm_setzero_ps());
  return _mm_cvttss_si32(_mm_min_ss(low, _mm_set_ss(kRight)));
#else
  const float low = value > 0.0f ? value : 0.0f;  // NaN goes to 0 as in Trunc
  return static_cast<int>(low < kRight ? low : kRight);
#endif
}

// One colour, four pixels at a time.
struct Paint {
  Pixel one;
  std::uint64_t four;
};

// Fills the run between two unclipped float ends of a row on the screen,
// either way round, held to the screen's columns.
void FillClippedSpan(Pixel* row, float end1, float end2, Paint paint) {
  const int x1 = ScreenColumn(end1);
  const int x2 = ScreenColumn(end2);
  const int lo = std::min(x1, x2);
  const int n = std::max(x1, x2) - lo;
  if (n <= 0) return;
  // Wedges are thin, so most runs are a few pixels: cover them with a few
  // stores that may overlap instead of a loop with a head and a tail.
  Pixel* run = row + lo;
  if (n < 4) {
    run[0] = paint.one;
    run[n >> 1] = paint.one;
    run[n - 1] = paint.one;
    return;
  }
  for (int x = 0; x < n - 4; x += 4) std::memcpy(run + x, &paint.four, sizeof paint.four);
  std::memcpy(run + n - 4, &paint.four, sizeof paint.four);
}

// Rows [from, to) of one half of a triangle, the ends at xa + sa and xb + sb
// with sa and sb stepped after every row. Rows above the screen only step
// the sums; false when the rows run past the screen's bottom, where nothing
// more can be drawn.
bool FillRows(FrameBuffer frame, int from, int to, float xa, float& sa, float da, float xb, float& sb, float db,
              Paint paint) {
  // Local copies: the pixel stores must not make the sums go through memory.
  float a = sa;
  float b = sb;
  int y = from;
  for (const int top = std::min(to, 0); y < top; ++y) {
    b = b + db;
    a = a + da;
  }
  const int bottom = std::min(to, kScreenHeight);
  if (y < bottom) {
    Pixel* row = frame.data() + y * kScreenWidth;
    for (; y < bottom; ++y, row += kScreenWidth) {
      FillClippedSpan(row, xa + a, xb + b, paint);
      b = b + db;
      a = a + da;
    }
  }
  sa = a;
  sb = b;
  return to <= kScreenHeight;
}

}  // namespace

void SpringRingEffect::Setup(const SetupEnv& env) {
  for (int i = 0; i < kRimPoints; ++i) {
    position_[i].x = static_cast<float>(70 * std::sin(i * 0.05235987755));
    position_[i].y = static_cast<float>(70 * std::cos(i * 0.05235987755));
    velocity_[i] = {};
  }
  hub_ = {};
  HicolorPicture picture = LoadHicolorPicture(env.pictures, kSpringRingBackground);
  background_ = std::move(picture.pixels);
}

void SpringRingEffect::StepSpringRing() {
  constexpr double k = -0.39;
  // All forces come from the positions before this step.
  for (int i = 0; i < kRimPoints; ++i) {
    const Vec2& p = position_[i];
    const Vec2& prev = position_[(i + kRimPoints - 1) % kRimPoints];
    const Vec2& next = position_[(i + 1) % kRimPoints];
    const float dx = hub_.x - p.x;
    const float dy = hub_.y - p.y;
    const float r = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    // A point sitting on the hub has no direction to be pushed in.
    const double pushX = r != 0.0f ? (-0.1 * dx) / r : 0.0;
    const double pushY = r != 0.0f ? (-0.1 * dy) / r : 0.0;
    force_[i].x = static_cast<float>(k * (p.x - prev.x) + pushX + k * (p.x - next.x));
    force_[i].y = static_cast<float>(k * (p.y - prev.y) + pushY + k * (p.y - next.y));
  }
  float sumX = 0.0f;
  float sumY = 0.0f;
  for (int i = 0; i < kRimPoints; ++i) {
    Vec2& p = position_[i];
    Vec2& v = velocity_[i];
    v.x = v.x + force_[i].x;
    v.y = v.y + force_[i].y;
    p.x = p.x + v.x;
    p.y = p.y + v.y;
    if (p.y >= 100.0) {
      p.y = 99;
      v.y = 0;
    } else if (p.y < -100.0) {
      p.y = -100;
      v.y = 0;
    }
    if (p.x >= 160.0) {
      p.x = 159;
      v.x = 0;
    } else if (p.x < -160.0) {
      p.x = -160;
      v.x = 0;
    }
    sumX = sumX + v.x;
    sumY = sumY + v.y;
  }
  constexpr float kOneOver120 = 0.008333334f;
  hub_.x = hub_.x + sumX * kOneOver120;
  hub_.y = hub_.y + sumY * kOneOver120;
}

void SpringRingEffect::FillFlatTriangle(FrameBuffer frame, const int xs[3], const int ys[3], Pixel colour) {
  int x0 = xs[0], x1 = xs[1], x2 = xs[2];
  int y0 = ys[0], y1 = ys[1], y2 = ys[2];
  // Exchanges only on strict inequality, so equal rows keep their order.
  if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  if (y0 > y2) std::swap(x0, x2), std::swap(y0, y2);
  if (y0 > y1) std::swap(x0, x1), std::swap(y0, y1);
  const float s01 = y1 != y0 ? static_cast<float>(x1 - x0) / static_cast<float>(y1 - y0) : 0.0f;
  const float s12 = y2 != y1 ? static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1) : 0.0f;
  const float s20 = y0 != y2 ? static_cast<float>(x0 - x2) / static_cast<float>(y0 - y2) : 0.0f;
  const Paint paint{colour, colour * 0x0001000100010001ull};
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
  if (!FillRows(frame, y0, y1, static_cast<float>(x0), b, s01, static_cast<float>(x0), a, s20, paint)) return;
  FillRows(frame, y1, y2 + 1, static_cast<float>(x1), c, s12, static_cast<float>(x0), a, s20, paint);
}

void SpringRingEffect::DrawRingFan(FrameBuffer frame) const {
  const float cx = static_cast<float>(hub_.x + 160.0);
  const float cy = static_cast<float>(hub_.y + 100.0);
  const int apexX = Trunc(cx);
  const int apexY = Trunc(cy);
  auto rimX = [&](int i) { return Trunc(cx + position_[i].x); };
  auto rimY = [&](int i) { return Trunc(cy + position_[i].y); };
  const Pixel colours[2] = {kWhite, kRed};
  int shade = 0;    // which colour the current group of triangles takes
  int inGroup = 0;  // triangles drawn in it so far
  auto fill = [&](int from, int to) {
    ++inGroup;
    const int xs[3] = {apexX, rimX(from), rimX(to)};
    const int ys[3] = {apexY, rimY(from), rimY(to)};
    FillFlatTriangle(frame, xs, ys, colours[shade]);
    // Seven triangles a group, then the other colour.
    if (inGroup > 6) {
      shade = 1 - shade;
      inGroup = 0;
    }
  };
  for (int i = 1; i < kRimPoints; ++i) fill(i - 1, i);
  // The first triangle is painted again in the colour the groups end on,
  // then the wheel is closed between the last rim point and the first
  // (that one counts in no group: nothing is drawn after it).
  fill(0, 1);
  fill(0, kRimPoints - 1);
}

void SpringRingEffect::Draw(FrameBuffer frame) {
  if (background_.size() < static_cast<std::size_t>(kScreenPixels)) return;  // not set up
  // One row per copy: copies of this size take the vector loop, not a
  // string move.
  for (int y = 0; y < kScreenHeight; ++y) {
    std::memcpy(frame.data() + y * kScreenWidth, background_.data() + y * kScreenWidth, kScreenWidth * sizeof(Pixel));
  }
  StepSpringRing();
  DrawRingFan(frame);
}

// The picture stays until the program ends.
void SpringRingEffect::Release() {}

}  // namespace sv
