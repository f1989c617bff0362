#include "engine3d/glow_canvas.h"

#include <algorithm>
#include <cstdint>
#include <utility>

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

// Average of what the plane holds and the line's colour, truncated.
inline void Blend(std::uint8_t& pixel, float colour) {
  const float sum = static_cast<float>(pixel) + colour;
  pixel = static_cast<std::uint8_t>(static_cast<int>(static_cast<double>(sum) * 0.5));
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

  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(start, end);
  }
  if (x0 > kLastColumn || x1 < 0) return;
  if (x0 < 0) {
    y0 = ClipCoordinate(y1, y1 - y0, x1 - x0, x1);
    x0 = 0;
  }
  if (x1 > kLastColumn) {
    y1 = ClipCoordinate(y1, y1 - y0, x1 - x0, x1 - kLastColumn);
    x1 = kLastColumn;
  }

  if (y1 < y0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    std::swap(start, end);
  }
  if (y0 > kLastRow || y1 < 0) return;
  if (y0 < 0) {
    x0 = ClipCoordinate(x1, x1 - x0, y1 - y0, y1);
    y0 = 0;
  }
  if (y1 > kLastRow) {
    x1 = ClipCoordinate(x1, x1 - x0, y1 - y0, y1 - kLastRow);
    y1 = kLastRow;
  }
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

  for (int k = 0; k <= extent; ++k) {
    Blend(red[offset], r);
    Blend(green[offset], g);
    Blend(blue[offset], b);
    r += stepR;
    g += stepG;
    b += stepB;
    if (xMajor) {
      offset += xstep;
      error -= dy;
      if (error < 0) {
        offset += kWidth;
        error += dx;
      }
    } else {
      offset += kWidth;
      error -= dx;
      if (error < 0) {
        offset += xstep;
        error += dy;
      }
    }
  }
}

void BlurToFrame(GlowCanvas& canvas, FrameBuffer frame) {
  if (!canvas.Ready()) {
    std::fill(frame.begin(), frame.end(), Pixel{0});
    return;
  }
  std::uint8_t* const red = canvas.red.data();
  std::uint8_t* const green = canvas.green.data();
  std::uint8_t* const blue = canvas.blue.data();

  // In place and in raster order: the left and upper neighbours are
  // already this pass's values, which is what gives the trails their lean.
  for (int y = 1; y < kLastRow; ++y) {
    for (int x = 1; x < kLastColumn; ++x) {
      const int i = y * kWidth + x;
      const int r = (red[i - 1] + red[i + 1] + red[i - kWidth] + red[i + kWidth]) >> 2;
      const int g = (green[i - 1] + green[i + 1] + green[i - kWidth] + green[i + kWidth]) >> 2;
      const int b = (blue[i - 1] + blue[i + 1] + blue[i - kWidth] + blue[i + kWidth]) >> 2;
      red[i] = static_cast<std::uint8_t>(r);
      green[i] = static_cast<std::uint8_t>(g);
      blue[i] = static_cast<std::uint8_t>(b);
      frame[i] = PackRgb565(static_cast<unsigned>(r), static_cast<unsigned>(g), static_cast<unsigned>(b));
    }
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
