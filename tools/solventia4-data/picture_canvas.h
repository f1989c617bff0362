// Drawing pieces for the show's pictures: float RGB canvases, one-channel
// maps (coverage, height), blurs and outlines, lighting, tiling noise and a
// seeded generator. Everything is plain arithmetic in a fixed order, so the
// same build gives the same bytes every time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sv::data {

struct Rgb {
  float r = 0, g = 0, b = 0;
};
inline Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Rgb operator-(Rgb a, Rgb b) { return {a.r - b.r, a.g - b.g, a.b - b.b}; }
inline Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
inline Rgb Mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
// 0xRRGGBB as a colour.
inline Rgb Hex(std::uint32_t v) {
  return {float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f};
}
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
inline float Smooth(float e0, float e1, float v) {
  const float t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// v folded into 0 .. period: the position inside a repeating pattern.
inline float Wrapped(float v, float period) { return v - period * std::floor(v / period); }
// A colour ramp through evenly spaced stops, t in 0..1.
Rgb Ramp(const std::vector<Rgb>& stops, float t);

// One channel per pixel: text coverage, heights, light.
struct Map {
  int width = 0;
  int height = 0;
  std::vector<float> v;

  Map() = default;
  Map(int w, int h, float fill = 0.0f) : width(w), height(h), v(std::size_t(w) * h, fill) {}
  float& At(int x, int y) { return v[std::size_t(y) * width + x]; }
  float At(int x, int y) const { return v[std::size_t(y) * width + x]; }
  // Zero outside, for masks.
  float Get(int x, int y) const { return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : At(x, y); }
  // Wrapped around, for tiles.
  float Wrap(int x, int y) const { return At(((x % width) + width) % width, ((y % height) + height) % height); }
};

// The map grown by `pad` empty pixels on every side.
Map Padded(const Map& m, int pad);
// Approximately Gaussian: three box passes of the given radius each way.
Map Blur(const Map& m, int radius, bool wrap = false);
// Grows the coverage by a round brush of the given radius (anti-aliased rim).
Map Dilate(const Map& m, float radius);
// Per-pixel maximum / product / difference of two same-sized maps.
Map Max(const Map& a, const Map& b);
Map Minus(const Map& a, const Map& b);
// How much a height field facing the light brightens (positive) or darkens
// (negative) a pixel: the normal from central differences dotted with the
// light direction (lx, ly, lz, pointing towards the light), minus the flat value.
Map Relief(const Map& heights, float strength, float lx, float ly, float lz, bool wrap = false);
// The specular part of the same light: (n . h)^power with h halfway to the eye.
Map Gloss(const Map& heights, float strength, float lx, float ly, float lz, float power, bool wrap = false);

class Canvas {
 public:
  Canvas() = default;
  Canvas(int w, int h, Rgb fill = {}) : width_(w), height_(h), px_(std::size_t(w) * h, fill) {}
  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgb& At(int x, int y) { return px_[std::size_t(y) * width_ + x]; }
  const Rgb& At(int x, int y) const { return px_[std::size_t(y) * width_ + x]; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // Lays `colour` over the canvas where `mask` (placed with its top-left at
  // ox, oy) covers it. `colour(x, y)` is asked in canvas coordinates.
  template <typename Colour>
  void Paint(const Map& mask, int ox, int oy, Colour colour, float opacity = 1.0f) {
    for (int y = 0; y < mask.height; ++y) {
      for (int x = 0; x < mask.width; ++x) {
        const float a = mask.At(x, y) * opacity;
        if (a <= 0.0f || !Inside(ox + x, oy + y)) continue;
        Rgb& p = At(ox + x, oy + y);
        p = Mix(p, colour(ox + x, oy + y), std::min(a, 1.0f));
      }
    }
  }
  void Paint(const Map& mask, int ox, int oy, Rgb colour, float opacity = 1.0f) {
    Paint(mask, ox, oy, [colour](int, int) { return colour; }, opacity);
  }
  // Adds light: colour times the mask.
  void Glow(const Map& mask, int ox, int oy, Rgb colour);

  // 8-bit RGB, clamped. Pixels whose brightest channel would come out below
  // `blackCut` become exact black, so that keyed black stays keyed.
  std::vector<std::uint8_t> Bytes(int blackCut = 0) const;
  // For pictures the show copies 1:1 into its RGB565 frame: each channel
  // ordered-dithered to 5, 6 and 5 bits and stored at the middle of its
  // 565 step, so that a gradient becomes a fine mix of neighbouring steps
  // rather than bands; the JPEG's errors blur the mix but keep it mixed.
  // `blackCut` as for Bytes; keyed black stays exact 0.
  std::vector<std::uint8_t> DitheredBytes(int blackCut = 0) const;
  // Equal channels from the luminance, for the grey pictures.
  std::vector<std::uint8_t> GreyBytes(int blackCut = 0) const;
  // As GreyBytes, the grey ordered-dithered to the 565 frame's 32 steps of
  // red and blue (the same value in all three channels).
  std::vector<std::uint8_t> DitheredGreyBytes(int blackCut = 0) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> px_;
};

// Integer hash of a lattice point and a seed, well mixed.
std::uint32_t Hash(std::int32_t x, std::int32_t y, std::uint32_t seed);
inline float HashUnit(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return float(Hash(x, y, seed) >> 8) * (1.0f / 16777216.0f);
}

// Gradient noise in about -1..1, lattice unit 1, repeating every `period`
// lattice cells both ways.
float Noise(float x, float y, int period, std::uint32_t seed);
// Octaves of Noise: the lattice doubles each octave, so the whole sum keeps
// the period of the first (x, y in first-octave lattice units).
float Fbm(float x, float y, int period, int octaves, std::uint32_t seed, float gain = 0.5f);
// Distances to the nearest and second-nearest of one random point per cell
// on a `cells` x `cells` grid that wraps; x, y in cell units.
void Cells(float x, float y, int cells, std::uint32_t seed, float* nearest, float* second, std::uint32_t* id = nullptr);

// A small seeded generator (splitmix32) for scattering things.
class Prng {
 public:
  explicit Prng(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next();
  float Unit() { return float(Next() >> 8) * (1.0f / 16777216.0f); }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  std::uint32_t state_;
};

}  // namespace sv::data
