#include <cmath>
#include <numbers>

#include "picture_art.h"

namespace sv::data {
namespace {

constexpr float kTwoPi = 6.2831853f;

// Lights a height field: base colour times the diffuse light, plus a white
// highlight. Light from the upper left unless told otherwise.
void Light(Canvas& c, const Map& heights, float strength, float diffuse, float shine, float power, bool wrap,
           float lx = -1.0f, float ly = -1.3f) {
  const Map relief = Relief(heights, strength, lx, ly, 1.1f, wrap);
  const Map gloss = Gloss(heights, strength, lx, ly, 1.1f, power, wrap);
  for (int y = 0; y < c.Height(); ++y) {
    for (int x = 0; x < c.Width(); ++x) {
      Rgb& p = c.At(x, y);
      p = p * (1.0f + diffuse * relief.At(x, y)) + Rgb{1, 1, 1} * (shine * gloss.At(x, y));
    }
  }
}

}  // namespace

Canvas DrawTunnelPanels() {
  constexpr int kSize = 256, kPanel = 64;
  Canvas c(kSize, kSize);
  Map h(kSize, kSize);
  Map lamp(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int px = x / kPanel, py = y / kPanel;
      const float lx = float(x % kPanel) + 0.5f, ly = float(y % kPanel) + 0.5f;
      const float edge = std::min({lx, float(kPanel) - lx, ly, float(kPanel) - ly});
      float height = Smooth(0.5f, 4.0f, edge);
      const std::uint32_t kind = Hash(px, py, 11) % 4;
      const float grime = Fbm(float(x) / 32.0f, float(y) / 32.0f, 8, 4, 5);
      Rgb base = Mix(Hex(0x2a4666), Hex(0x47627e), HashUnit(px, py, 12)) * (0.9f + 0.25f * grime);
      float glow = 0.0f;
      const float cx = lx - 32.0f, cy = ly - 32.0f;
      if (kind == 0) {
        // Vent slots: five recessed bars with light behind them.
        const float slot = std::abs(Wrapped(ly - 12.0f, 8.0f) - 4.0f);
        if (ly > 12.0f && ly < 52.0f && lx > 12.0f && lx < 52.0f) {
          const float in = Smooth(2.6f, 1.4f, slot);
          height -= 0.8f * in;
          glow = in * (0.6f + 0.4f * Smooth(20.0f, 0.0f, std::abs(cx)));
        }
      } else if (kind == 1) {
        // A porthole: a raised ring round a glowing lens.
        const float r = std::sqrt(cx * cx + cy * cy);
        height += 0.7f * Smooth(3.0f, 0.0f, std::abs(r - 18.0f));
        if (r < 15.0f) {
          height -= 0.4f;
          glow = 0.4f + 0.6f * Smooth(15.0f, 2.0f, r);
        }
      } else if (kind == 2) {
        // A raised plate with a diagonal cross of ribs.
        const float d1 = std::abs(cx - cy) * 0.7071f, d2 = std::abs(cx + cy) * 0.7071f;
        height += 0.5f * Smooth(2.5f, 0.5f, std::min(d1, d2)) * Smooth(24.0f, 20.0f, std::max(std::abs(cx), std::abs(cy)));
      } else {
        // A grille of small square holes.
        if (std::abs(cx) < 20.0f && std::abs(cy) < 20.0f) {
          const float gx = std::abs(Wrapped(lx, 6.0f) - 3.0f), gy = std::abs(Wrapped(ly, 6.0f) - 3.0f);
          const float hole = Smooth(1.9f, 1.2f, std::max(gx, gy));
          height -= 0.6f * hole;
          glow = 0.25f * hole;
        }
      }
      // Rivets in the corners.
      for (float rx : {6.0f, 58.0f}) {
        for (float ry : {6.0f, 58.0f}) {
          const float d = std::sqrt((lx - rx) * (lx - rx) + (ly - ry) * (ly - ry));
          if (d < 2.8f) height += 0.5f * std::sqrt(1.0f - (d / 2.8f) * (d / 2.8f));
        }
      }
      h.At(x, y) = height * 3.0f;
      lamp.At(x, y) = glow;
      c.At(x, y) = base;
    }
  }
  Light(c, h, 1.0f, 1.4f, 0.35f, 30.0f, true);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const std::uint32_t kind = Hash(x / kPanel, y / kPanel, 11) % 4;
      const Rgb light = kind == 1 ? Hex(0x40e0ff) : Hex(0xff8a20);
      Rgb& p = c.At(x, y);
      p = Mix(p, light, Clamp01(lamp.At(x, y)));
    }
  }
  return c;
}

Canvas DrawCorridorBricks() {
  constexpr int kSize = 256, kRow = 32, kBrick = 64;
  Canvas c(kSize, kSize);
  Map h(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const int row = y / kRow;
      const int shifted = (x + (row % 2) * (kBrick / 2)) % kSize;
      const int brick = shifted / kBrick;
      const float lx = float(shifted % kBrick) + 0.5f, ly = float(y % kRow) + 0.5f;
      const float edge = std::min({lx, float(kBrick) - lx, ly, float(kRow) - ly});
      const float rough = Fbm(float(x) / 16.0f, float(y) / 16.0f, 16, 4, 21);
      const float chip = Fbm(float(x) / 8.0f, float(y) / 8.0f, 32, 2, 23);
      const float face = Smooth(1.5f, 4.5f, edge + 2.0f * chip);
      h.At(x, y) = face * 2.5f + 0.6f * rough;
      const float tone = HashUnit(brick, row, 24);
      Rgb brickColour = Ramp({Hex(0x7a2e1c), Hex(0xa84a24), Hex(0xc97b3a), Hex(0x8c3a2a)}, tone);
      brickColour = brickColour * (0.8f + 0.35f * rough);
      const Rgb mortar = Hex(0x6d665a) * (0.8f + 0.3f * chip);
      c.At(x, y) = Mix(mortar, brickColour, face);
    }
  }
  Light(c, h, 1.2f, 1.2f, 0.2f, 16.0f, true);
  return c;
}

// The slime and the cells are a pair: slots 8 and 12 add them and halve the
// sum, so each keeps large dark parts where the other shows through, and
// their hues lie opposite (green slime, hot magenta-orange rims) so that a
// blend shows which is which instead of a muddy average.
Canvas DrawSlime() {
  constexpr int kSize = 256;
  Canvas c(kSize, kSize);
  Map h(kSize, kSize);
  const std::vector<Rgb> ramp = {Hex(0x000403), Hex(0x002420), Hex(0x00a890), Hex(0x20e23c), Hex(0xc4ff14), Hex(0xf8ffa0)};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float u = float(x) / 64.0f, v = float(y) / 64.0f;
      // Domain warp with tiling noise keeps the tile seamless.
      const float wx = Fbm(u, v, 4, 4, 31), wy = Fbm(u + 5.2f, v + 1.3f, 4, 4, 32);
      const float n = Fbm(u + 1.6f * wx, v + 1.6f * wy, 4, 5, 33);
      const float veins = 1.0f - std::abs(Fbm(u * 2.0f + wx, v * 2.0f + wy, 8, 4, 34));
      const float t = Clamp01(0.45f + 1.1f * n);
      Rgb col = Ramp(ramp, t);
      col = Mix(col, Hex(0xe0ffb0), std::pow(veins, 12.0f) * 0.7f * Smooth(0.3f, 0.6f, t));
      c.At(x, y) = col;
      h.At(x, y) = 3.0f * n + 1.5f * std::pow(veins, 6.0f);
    }
  }
  Light(c, h, 1.6f, 0.9f, 0.35f, 20.0f, true);
  return c;
}

Canvas DrawCells() {
  constexpr int kSize = 256;
  Canvas c(kSize, kSize);
  Map h(kSize, kSize);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const float warp = 0.25f * Fbm(float(x) / 64.0f, float(y) / 64.0f, 4, 3, 41);
      float d1, d2;
      std::uint32_t id;
      Cells(float(x) / 32.0f + warp, float(y) / 32.0f - warp, 8, 42, &d1, &d2, &id);
      const float edge = d2 - d1;
      const float mottle = Fbm(float(x) / 16.0f, float(y) / 16.0f, 16, 3, 43);
      // A glowing membrane on each side of a thin dark crack, fading into a
      // near-black inside with a faint nucleus.
      const float crack = Smooth(0.0f, 0.035f, edge);
      const float rim = Smooth(0.5f, 0.04f, edge) * (0.8f + 0.3f * mottle);
      const float nucleus = Smooth(0.22f, 0.0f, d1);
      const Rgb hot = Ramp({Hex(0xff7418), Hex(0xff1a70), Hex(0xb820ff)}, float(id & 255) / 255.0f);
      const Rgb inside = Mix(Hex(0x0a0212), Hex(0x1c0626), float((id >> 8) & 255) / 255.0f) * (0.8f + 0.4f * mottle);
      Rgb col = Mix(inside, hot, Clamp01(rim * 1.2f));
      col = col + hot * (0.35f * nucleus);
      col = col * crack;
      c.At(x, y) = col;
      h.At(x, y) = 3.0f * rim * crack + 1.2f * nucleus + 0.3f * mottle;
    }
  }
  Light(c, h, 1.5f, 1.0f, 0.45f, 24.0f, true);
  return c;
}

namespace {

struct Gear {
  float x, y;       // centre
  float outer;      // tip radius
  float root;       // radius at the foot of the teeth
  int teeth;
  float phase;      // 0..1 of a tooth
  int spokes;       // 0: a solid disc
  float z;          // height: later (higher) gears lie on top
  Rgb metal;
};

// Signed distance-like value, positive inside the gear's metal.
float GearInside(const Gear& g, float px, float py) {
  const float dx = px - g.x, dy = py - g.y;
  const float r = std::sqrt(dx * dx + dy * dy);
  const float a = float(std::atan2(double(dy), double(dx)));
  const float p = Wrapped(a * float(g.teeth) / kTwoPi + g.phase, 1.0f);
  const float tooth = Smooth(0.6f, 0.3f, std::abs(p - 0.5f) * 2.0f);
  float d = g.root + (g.outer - g.root) * tooth - r;
  d = std::min(d, r - g.outer * 0.12f);  // axle hole
  if (g.spokes > 0) {
    const float rim = g.root - g.outer * 0.16f, hub = g.outer * 0.3f;
    const float s = Wrapped(a * float(g.spokes) / kTwoPi, 1.0f);
    const float lateral = r * std::abs(std::sin((s - 0.5f) * kTwoPi / float(g.spokes)));
    const float hole = std::min({r - hub, rim - r, lateral - g.outer * 0.09f});
    d = std::min(d, -hole);
  }
  return d;
}

}  // namespace

Canvas DrawGears() {
  constexpr int kW = 320, kH = 200;
  const Gear gears[] = {
      {62, 150, 76, 66, 24, 0.0f, 5, 1, Hex(0x8e98a6)},
      {250, 40, 64, 55, 20, 0.3f, 6, 1, Hex(0x9aa2ad)},
      {170, 96, 58, 49, 18, 0.25f, 5, 2, Hex(0xc8963a)},
      {276, 160, 44, 37, 14, 0.1f, 4, 2, Hex(0xb87333)},
      {86, 44, 36, 30, 12, 0.5f, 0, 2, Hex(0xc8963a)},
      {170, 96, 22, 18, 9, 0.0f, 0, 3, Hex(0xd0d6dc)},
      {214, 170, 26, 21, 10, 0.2f, 0, 3, Hex(0xa9b2bc)},
  };
  Canvas c(kW, kH);
  Map h(kW, kH);
  Map shadow(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      // The back plate: brushed steel in riveted panels.
      const float brush = Fbm(px / 90.0f, py / 1.8f, 64, 3, 51);
      const float sx = Wrapped(px, 80.0f), sy = Wrapped(py, 100.0f);
      const float seam = std::min({sx, 80.0f - sx, sy, 100.0f - sy});
      float height = Smooth(0.5f, 2.5f, seam) * 1.5f;
      for (float rx : {8.0f, 72.0f}) {
        for (float ry : {8.0f, 92.0f}) {
          const float d = std::sqrt((sx - rx) * (sx - rx) + (sy - ry) * (sy - ry));
          if (d < 3.0f) height += 1.5f * std::sqrt(1.0f - d * d / 9.0f);
        }
      }
      Rgb col = Hex(0x26303a) * (0.9f + 0.25f * brush);
      float top = 0.0f;
      for (const Gear& g : gears) {
        const float d = GearInside(g, px, py);
        const float cover = Clamp01(d + 0.5f);
        if (cover <= 0.0f) continue;
        const float dx = px - g.x, dy = py - g.y;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Turned rings on the face catch the light unevenly.
        const float rings = 0.92f + 0.08f * float(std::sin(double(r) * 1.7)) + 0.1f * Fbm(r / 6.0f, 0.0f, 64, 2, 52);
        const Rgb face = g.metal * rings;
        const float gh = g.z * 6.0f + 4.0f * Smooth(0.0f, 3.5f, d) + (r < g.outer * 0.2f ? 1.5f : 0.0f);
        col = Mix(col, face, cover);
        height = height + (gh - height) * cover;
        top = g.z;
      }
      // Shadows of higher gears, cast down and to the right.
      float shade = 0.0f;
      for (const Gear& g : gears) {
        if (g.z <= top) continue;
        shade = std::max(shade, Smooth(-5.0f, 5.0f, GearInside(g, px - 6.0f, py - 7.0f)));
      }
      shadow.At(x, y) = shade;
      h.At(x, y) = height;
      c.At(x, y) = col;
    }
  }
  Light(c, h, 1.0f, 1.3f, 0.55f, 36.0f, false);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // A warm light from the upper left falling off to the lower right.
      const float fall = 1.1f - 0.45f * (float(x) / kW * 0.6f + float(y) / kH * 0.4f);
      c.At(x, y) = c.At(x, y) * ((1.0f - 0.6f * shadow.At(x, y)) * fall);
    }
  }
  return c;
}

Canvas DrawTreadPlate() {
  constexpr int kW = 320, kH = 200, kCell = 20;
  Canvas c(kW, kH);
  Map h(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float px = float(x) + 0.5f, py = float(y) + 0.5f;
      const int cx = int(px) / kCell, cy = int(py) / kCell;
      const float lx = Wrapped(px, float(kCell)) - kCell * 0.5f, ly = Wrapped(py, float(kCell)) - kCell * 0.5f;
      // Raised capsules leaning one way or the other, chequered.
      const float dir = ((cx + cy) & 1) ? 1.0f : -1.0f;
      const float along = (lx + dir * ly) * 0.7071f, across = (lx - dir * ly) * 0.7071f;
      const float t = std::clamp(along, -4.5f, 4.5f);
      const float d = std::sqrt((along - t) * (along - t) + across * across);
      const float bump = d < 2.8f ? std::sqrt(1.0f - (d / 2.8f) * (d / 2.8f)) : 0.0f;
      const float brush = Fbm(px / 120.0f, py / 1.5f, 64, 3, 61);
      h.At(x, y) = 3.5f * bump + 0.25f * brush;
      // Broad reflections of a bright room across the sheet.
      const float sheen = 0.5f + 0.5f * float(std::sin(double(px * 0.018f + py * 0.03f) + 0.8 * std::sin(double(px * 0.011f))));
      const float v = 0.42f + 0.28f * sheen + 0.06f * brush;
      c.At(x, y) = Rgb{v * 0.96f, v * 0.99f, v * 1.05f};
    }
  }
  // Light from straight above, so that both leanings of the studs catch it alike.
  Light(c, h, 1.0f, 1.1f, 0.6f, 40.0f, false, -0.15f, -1.3f);
  return c;
}

Canvas DrawFractal() {
  constexpr int kW = 640, kH = 400, kMaxIter = 320;
  Canvas c(kW, kH);
  // A stretch of the valley between the set's main bulbs: spirals in every size.
  const double cx = -0.7456, cy = 0.1126, span = 0.0085;
  const double step = span / kW;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      Rgb sum{};
      for (int sy = 0; sy < 2; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
          const double re = cx + (x - kW / 2 + 0.25 + 0.5 * sx) * step;
          const double im = cy + (y - kH / 2 + 0.25 + 0.5 * sy) * step;
          double zr = 0, zi = 0;
          int n = 0;
          while (n < kMaxIter && zr * zr + zi * zi < 256.0) {
            const double t = zr * zr - zi * zi + re;
            zi = 2 * zr * zi + im;
            zr = t;
            ++n;
          }
          if (n == kMaxIter) {
            sum = sum + Hex(0x050818);
            continue;
          }
          const double mu = n + 1 - std::log2(std::log2(zr * zr + zi * zi) * 0.5);
          const double t = std::sqrt(mu) * 0.42;
          const Rgb col{float(0.5 + 0.5 * std::cos(6.2831853 * (t + 0.00))),
                        float(0.5 + 0.5 * std::cos(6.2831853 * (t + 0.15))),
                        float(0.5 + 0.5 * std::cos(6.2831853 * (t + 0.30)))};
          // Darker far from the set, so the filaments stand out.
          sum = sum + col * float(0.25 + 0.75 * std::min(1.0, mu / 60.0));
        }
      }
      c.At(x, y) = sum * 0.25f;
    }
  }
  return c;
}

}  // namespace sv::data
