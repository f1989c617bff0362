/*
 * Makes and shades the pixels that pictures are built from. Scalar maps are blurred, widened,
 * combined and lit as height fields, and a Canvas can take a map in as light added to its colours;
 * at the end its float pixels become 8-bit RGB, plain or dithered, in colour or grey. Noise, Fbm
 * and Cells give patterns that repeat after a set number of lattice cells, and they draw their
 * randomness from Hash, so equal arguments give equal results. Prng instead carries state from one
 * call to the next.
 */
#include "picture_canvas.h"

namespace sv::data {

// Needs at least one stop. With three stops, t = 0.75 gives f = 1.5, halfway between the second
// and third. At t = 1 the index is held at the last pair, with fraction 1, so stops[i + 1] stays
// in range.
Rgb Ramp(const std::vector<Rgb>& stops, float t) {
  if (stops.size() == 1) return stops[0];
  const float f = Clamp01(t) * float(stops.size() - 1);
  const int i = std::min(int(f), int(stops.size()) - 2);
  return Mix(stops[i], stops[i + 1], f - float(i));
}

// The border keeps whatever value a new Map starts with.
Map Padded(const Map& m, int pad) {
  Map out(m.width + 2 * pad, m.height + 2 * pad);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) out.At(x + pad, y + pad) = m.At(x, y);
  return out;
}

namespace {

// One box pass along a line of n samples spaced `step` apart.
void BoxLine(const float* in, float* out, int n, std::size_t step, int radius, bool wrap) {
  const float scale = 1.0f / float(2 * radius + 1);
  auto sample = [&](int i) -> float {
    // The remainder of a negative index is negative in C++, hence the second step: -1 with n = 256
    // becomes 255.
    if (wrap) return in[std::size_t(((i % n) + n) % n) * step];
    // Samples off the line count as zero while the divisor stays the same, so values fade towards
    // the edges.
    return i < 0 || i >= n ? 0.0f : in[std::size_t(i) * step];
  };
  float sum = 0.0f;
  for (int i = -radius; i <= radius; ++i) sum += sample(i);
  // The window slides by one addition and one subtraction, so the cost does not grow with the
  // radius. It still reads `in` behind the position being written, so `in` and `out` must not
  // overlap.
  for (int i = 0; i < n; ++i) {
    out[std::size_t(i) * step] = sum * scale;
    sum += sample(i + radius + 1) - sample(i - radius);
  }
}

}  // namespace

// Three box passes come close to a Gaussian and spread a value up to 3 * radius pixels each way.
// Every pass goes from a to b along the rows and back to a along the columns, so the result ends
// up in a.
Map Blur(const Map& m, int radius, bool wrap) {
  if (radius <= 0) return m;
  Map a = m, b = m;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < m.height; ++y)
      BoxLine(&a.v[std::size_t(y) * m.width], &b.v[std::size_t(y) * m.width], m.width, 1, radius, wrap);
    for (int x = 0; x < m.width; ++x) BoxLine(&b.v[x], &a.v[x], m.height, std::size_t(m.width), radius, wrap);
  }
  return a;
}

// Each pixel takes the largest weighted value under a soft-edged disc. For radius 2 the weight is
// 1 up to distance 1.5, 0.5 at distance 2 and about 0.26 at the offset (2, 1). The work is pixels
// times taps, so it grows with the square of the radius.
Map Dilate(const Map& m, float radius) {
  const int reach = int(std::ceil(radius));
  struct Tap {
    int dx, dy;
    float weight;
  };
  std::vector<Tap> taps;
  for (int dy = -reach; dy <= reach; ++dy) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const float w = Clamp01(radius + 0.5f - std::sqrt(float(dx * dx + dy * dy)));
      if (w > 0.0f) taps.push_back({dx, dy, w});
    }
  }
  Map out(m.width, m.height);
  for (int y = 0; y < m.height; ++y) {
    for (int x = 0; x < m.width; ++x) {
      float best = 0.0f;
      for (const Tap& t : taps) best = std::max(best, m.Get(x + t.dx, y + t.dy) * t.weight);
      out.At(x, y) = best;
    }
  }
  return out;
}

// Both maps must have the same size, as b is read with a's indices; the same goes for Minus.
Map Max(const Map& a, const Map& b) {
  Map out = a;
  for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = std::max(a.v[i], b.v[i]);
  return out;
}

Map Minus(const Map& a, const Map& b) {
  Map out = a;
  for (std::size_t i = 0; i < out.v.size(); ++i) out.v[i] = Clamp01(a.v[i] - b.v[i]);
  return out;
}

namespace {

struct Normal {
  float x, y, z;
};

Normal NormalAt(const Map& h, int x, int y, float strength, bool wrap) {
  auto get = [&](int px, int py) { return wrap ? h.Wrap(px, py) : h.Get(std::clamp(px, 0, h.width - 1), std::clamp(py, 0, h.height - 1)); };
  const float dx = (get(x + 1, y) - get(x - 1, y)) * 0.5f * strength;
  const float dy = (get(x, y + 1) - get(x, y - 1)) * 0.5f * strength;
  const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
  return {-dx / len, -dy / len, 1.0f / len};
}

// Works in place and needs a vector that is not all zero.
void Unit(float& x, float& y, float& z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  x /= len;
  y /= len;
  z /= len;
}

}  // namespace

Map Relief(const Map& heights, float strength, float lx, float ly, float lz, bool wrap) {
  Unit(lx, ly, lz);
  Map out(heights.width, heights.height);
  for (int y = 0; y < heights.height; ++y) {
    for (int x = 0; x < heights.width; ++x) {
      const Normal n = NormalAt(heights, x, y, strength, wrap);
      // A flat spot has the normal (0, 0, 1) and would get lz, so taking lz off makes it 0. Slopes
      // towards the light come out positive and those facing away negative.
      out.At(x, y) = n.x * lx + n.y * ly + n.z * lz - lz;
    }
  }
  return out;
}

Map Gloss(const Map& heights, float strength, float lx, float ly, float lz, float power, bool wrap) {
  Unit(lx, ly, lz);
  // The half vector between the light and a viewer looking straight down at (0, 0, 1); the
  // highlight peaks where the normal lines up with it.
  float hx = lx, hy = ly, hz = lz + 1.0f;
  Unit(hx, hy, hz);
  Map out(heights.width, heights.height);
  for (int y = 0; y < heights.height; ++y) {
    for (int x = 0; x < heights.width; ++x) {
      const Normal n = NormalAt(heights, x, y, strength, wrap);
      // A negative base with a fractional power would give NaN, so normals facing away are held at
      // 0.
      const float d = std::max(0.0f, n.x * hx + n.y * hy + n.z * hz);
      out.At(x, y) = std::pow(d, power);
    }
  }
  return out;
}

// The mask may hang over the canvas edge; those pixels are skipped. Sums are not limited here and
// may pass 1, as ToByte and DitherChannel clamp later.
void Canvas::Glow(const Map& mask, int ox, int oy, Rgb colour) {
  for (int y = 0; y < mask.height; ++y) {
    for (int x = 0; x < mask.width; ++x) {
      const float a = mask.At(x, y);
      if (a <= 0.0f || !Inside(ox + x, oy + y)) continue;
      Rgb& p = At(ox + x, oy + y);
      p = p + colour * a;
    }
  }
}

namespace {

std::uint8_t ToByte(float v) { return std::uint8_t(std::lround(Clamp01(v) * 255.0f)); }

}  // namespace

std::vector<std::uint8_t> Canvas::Bytes(int blackCut) const {
  std::vector<std::uint8_t> out(px_.size() * 3);
  for (std::size_t i = 0; i < px_.size(); ++i) {
    const std::uint8_t r = ToByte(px_[i].r), g = ToByte(px_[i].g), b = ToByte(px_[i].b);
    // The output starts out zeroed, so a skipped pixel is pure black. The brightest channel
    // decides: with a cut of 8, (7, 7, 7) goes black and (7, 8, 0) is kept.
    if (std::max({r, g, b}) < blackCut) continue;
    out[i * 3] = r;
    out[i * 3 + 1] = g;
    out[i * 3 + 2] = b;
  }
  return out;
}

namespace {

// The 8 x 8 Bayer matrix: thresholds spread evenly over every 2 x 2, 4 x 4
// and 8 x 8 block.
constexpr int kBayerSize = 8;
constexpr int kBayer[kBayerSize][kBayerSize] = {
    {0, 32, 8, 40, 2, 34, 10, 42},   {48, 16, 56, 24, 50, 18, 58, 26}, {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22}, {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},   {63, 31, 55, 23, 61, 29, 53, 21},
};

// A pixel's dither threshold in 0..1, from its place in the matrix.
float BayerThreshold(int x, int y) {
  // The half step centres the thresholds, from 0.5 / 64 to 63.5 / 64, so they never reach 0 or 1.
  return (float(kBayer[y % kBayerSize][x % kBayerSize]) + 0.5f) / float(kBayerSize * kBayerSize);
}

// The highest level of a 565 frame's channels: five bits of red and blue,
// six of green.
constexpr int kTopLevel5Bits = 31;
constexpr int kTopLevel6Bits = 63;

// A channel in 0..1 dithered to `steps` + 1 levels, as the 8-bit value at
// the middle of its step (step width 256 / (steps + 1)).
std::uint8_t DitherChannel(float v, int steps, float threshold) {
  // With 31 steps, v = 0.5 gives 15.5 plus the threshold, so half the pixels get level 15 and half
  // level 16, written as 124 and 132. Level 0 is written as 4, not 0.
  const int level = std::min(steps, int(Clamp01(v) * float(steps) + threshold));
  const int width = 256 / (steps + 1);
  return std::uint8_t(level * width + width / 2);
}

}  // namespace

std::vector<std::uint8_t> Canvas::DitheredBytes(int blackCut) const {
  std::vector<std::uint8_t> out(px_.size() * 3);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = std::size_t(y) * width_ + x;
      const Rgb& p = px_[i];
      // The cut looks at the undithered colour, so the threshold pattern has no say in which
      // pixels go black. Skipping is also what gives a true 0, which DitherChannel does not return
      // for these step counts.
      if (std::max({ToByte(p.r), ToByte(p.g), ToByte(p.b)}) < blackCut) continue;
      // One threshold for all three channels: their steps go up and down
      // together, so the dither is a change of brightness only and the
      // JPEG's colour channels stay smooth (a third of the bytes).
      const float t = BayerThreshold(x, y);
      out[i * 3] = DitherChannel(p.r, kTopLevel5Bits, t);
      out[i * 3 + 1] = DitherChannel(p.g, kTopLevel6Bits, t);
      out[i * 3 + 2] = DitherChannel(p.b, kTopLevel5Bits, t);
    }
  }
  return out;
}

// The cut applies to the weighted grey, not the brightest channel as in Bytes: full blue is only
// 29 here and falls to a cut of 30.
std::vector<std::uint8_t> Canvas::GreyBytes(int blackCut) const {
  std::vector<std::uint8_t> out(px_.size() * 3);
  for (std::size_t i = 0; i < px_.size(); ++i) {
    const std::uint8_t y = ToByte(0.299f * px_[i].r + 0.587f * px_[i].g + 0.114f * px_[i].b);
    if (y < blackCut) continue;
    out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = y;
  }
  return out;
}

std::vector<std::uint8_t> Canvas::DitheredGreyBytes(int blackCut) const {
  std::vector<std::uint8_t> out(px_.size() * 3);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      const std::size_t i = std::size_t(y) * width_ + x;
      const float grey = 0.299f * px_[i].r + 0.587f * px_[i].g + 0.114f * px_[i].b;
      if (ToByte(grey) < blackCut) continue;
      // Green gets the five-bit steps too; with six bits it would differ from red and blue and
      // tint the grey.
      out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = DitherChannel(grey, kTopLevel5Bits, BayerThreshold(x, y));
    }
  }
  return out;
}

// Unsigned arithmetic makes the overflow wrap, also for negative coordinates. Multiplying carries
// bits only upwards, so the shifts fold the high bits back down, where callers that mask the low
// bits need them.
std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = seed * 0x9E3779B9u ^ std::uint32_t(x) * 0x85EBCA6Bu ^ std::uint32_t(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

namespace {

// Slope and curvature are zero at 0 and 1, so neighbouring noise cells join without visible
// creases.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Only the lattice index wraps, not the offset (fx, fy), so opposite edges of a tile share
// gradients and meet without a seam. The period must be positive.
float Corner(int ix, int iy, int period, std::uint32_t seed, float fx, float fy) {
  ix = ((ix % period) + period) % period;
  iy = ((iy % period) + period) % period;
  // Eight gradient directions keep the noise even in every direction.
  static constexpr float kGx[8] = {1, -1, 0, 0, 0.7071068f, -0.7071068f, 0.7071068f, -0.7071068f};
  static constexpr float kGy[8] = {0, 0, 1, -1, 0.7071068f, 0.7071068f, -0.7071068f, -0.7071068f};
  const std::uint32_t g = Hash(ix, iy, seed) & 7u;
  return kGx[g] * fx + kGy[g] * fy;
}

}  // namespace

float Noise(float x, float y, int period, std::uint32_t seed) {
  const float fx0 = std::floor(x), fy0 = std::floor(y);
  const int ix = int(fx0), iy = int(fy0);
  const float fx = x - fx0, fy = y - fy0;
  const float a = Corner(ix, iy, period, seed, fx, fy);
  const float b = Corner(ix + 1, iy, period, seed, fx - 1.0f, fy);
  const float c = Corner(ix, iy + 1, period, seed, fx, fy - 1.0f);
  const float d = Corner(ix + 1, iy + 1, period, seed, fx - 1.0f, fy - 1.0f);
  const float u = Fade(fx), v = Fade(fy);
  // Blends along x on both edges, then along y. Four diagonal gradients pointing at the cell's
  // centre give 0.707 there, which 1.4 lifts to about 0.99. At lattice points the result is 0.
  return 1.4f * (a + (b - a) * u + ((c + (d - c) * u) - (a + (b - a) * u)) * v);
}

// Needs at least one octave, or the final division is 0 / 0. Dividing by the summed amplitudes
// keeps the range of a single Noise: three octaves at gain 0.5 are divided by 1.75.
float Fbm(float x, float y, int period, int octaves, std::uint32_t seed, float gain) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * Noise(x, y, period, seed + std::uint32_t(o) * 101u);
    norm += amp;
    amp *= gain;
    x *= 2.0f;
    y *= 2.0f;
    // The period doubles along with the coordinates, so each octave still repeats over the same
    // distance.
    period *= 2;
  }
  return sum / norm;
}

// Every lattice cell holds one point, and the search covers the 3 x 3 cells around (x, y).
// `nearest` and `second` must be valid pointers; `id` may be null.
void Cells(float x, float y, int cells, std::uint32_t seed, float* nearest, float* second, std::uint32_t* id) {
  const int cx = int(std::floor(x)), cy = int(std::floor(y));
  float d1 = 1e9f, d2 = 1e9f;
  std::uint32_t best = 0;
  for (int j = -1; j <= 1; ++j) {
    for (int i = -1; i <= 1; ++i) {
      const int gx = cx + i, gy = cy + j;
      // The hash uses the wrapped cell and the position the unwrapped one, so distances stay right
      // across the seam and a cell keeps its id on both sides.
      const int wx = ((gx % cells) + cells) % cells, wy = ((gy % cells) + cells) % cells;
      const std::uint32_t h = Hash(wx, wy, seed);
      // The low half of the hash places x and the high half y, each from 0.15 to 0.85 of the cell,
      // which keeps points of adjacent cells apart.
      const float px = float(gx) + 0.15f + 0.7f * float(h & 0xFFFF) / 65535.0f;
      const float py = float(gy) + 0.15f + 0.7f * float(h >> 16) / 65535.0f;
      const float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (d < d1) {
        // The old nearest has to move down before it is overwritten, or the second distance would
        // be lost.
        d2 = d1;
        d1 = d;
        best = h;
      } else if (d < d2) {
        d2 = d;
      }
    }
  }
  *nearest = d1;
  *second = d2;
  if (id) *id = best;
}

// The state only steps by a constant; the mixing works on a copy, so equal starting states give
// equal sequences.
std::uint32_t Prng::Next() {
  std::uint32_t z = (state_ += 0x9E3779B9u);
  z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
  z = (z ^ (z >> 13)) * 0xC2B2AE35u;
  return z ^ (z >> 16);
}

}  // namespace sv::data
