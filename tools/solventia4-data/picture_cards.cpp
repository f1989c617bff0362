#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "picture_art.h"

namespace sv::data {
namespace {

constexpr int kW = 320, kH = 200;

// Fill colours running top to bottom through the given stops.
std::function<Rgb(float, float)> Vertical(std::vector<Rgb> stops) {
  return [stops = std::move(stops)](float, float v) { return Ramp(stops, v); };
}

// A dark card: a radial light in the middle fading to near black, with faint
// scan lines and film grain.
Canvas Backdrop(Rgb inner, Rgb outer, float cx, float cy, float radius, std::uint32_t seed) {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float dx = (float(x) - cx) / radius, dy = (float(y) - cy) / (radius * 0.8f);
      const float t = Clamp01(std::sqrt(dx * dx + dy * dy));
      const float scan = (y & 1) ? 0.93f : 1.0f;
      const float grain = 1.0f + 0.06f * (HashUnit(x, y, seed) - 0.5f);
      c.At(x, y) = Mix(inner, outer, Smooth(0.0f, 1.0f, t)) * (scan * grain);
    }
  }
  return c;
}

// A thin horizontal streak of light, brightest at its middle.
void Streak(Canvas& c, float y, float x0, float x1, float thickness, Rgb colour) {
  for (int py = std::max(0, int(y - 4 * thickness)); py <= std::min(c.Height() - 1, int(y + 4 * thickness)); ++py) {
    const float d = (float(py) + 0.5f - y) / thickness;
    const float across = std::exp(-d * d);
    for (int px = std::max(0, int(x0)); px <= std::min(c.Width() - 1, int(x1)); ++px) {
      const float u = (float(px) - x0) / (x1 - x0);
      const float along = std::sin(u * 3.1415927f);
      c.At(px, py) = c.At(px, py) + colour * (across * along * along);
    }
  }
}

Map Ring(int w, int h, float cx, float cy, float radius, float stroke) {
  Map m(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
      const float r = std::sqrt(dx * dx + dy * dy);
      m.At(x, y) = Clamp01(stroke * 0.5f - std::abs(r - radius) + 0.5f);
    }
  }
  return m;
}

// Coverage of a rounded rectangle (filled, or just its rim of `stroke`).
Map RoundedBox(int w, int h, float x0, float y0, float x1, float y1, float corner, float stroke = 0.0f) {
  Map m(w, h);
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
  const float bx = (x1 - x0) * 0.5f - corner, by = (y1 - y0) * 0.5f - corner;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float qx = std::max(std::abs(float(x) + 0.5f - cx) - bx, 0.0f);
      const float qy = std::max(std::abs(float(y) + 0.5f - cy) - by, 0.0f);
      const float inner = std::min(std::max(std::abs(float(x) + 0.5f - cx) - bx, std::abs(float(y) + 0.5f - cy) - by), 0.0f);
      const float d = std::sqrt(qx * qx + qy * qy) + inner - corner;
      m.At(x, y) = stroke > 0.0f ? Clamp01(stroke * 0.5f - std::abs(d) + 0.5f) : Clamp01(0.5f - d);
    }
  }
  return m;
}

void Stamp(Map& into, const Map& piece, int ox, int oy) {
  for (int y = 0; y < piece.height; ++y)
    for (int x = 0; x < piece.width; ++x)
      if (ox + x >= 0 && oy + y >= 0 && ox + x < into.width && oy + y < into.height)
        into.At(ox + x, oy + y) = std::max(into.At(ox + x, oy + y), piece.At(x, y));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

// Text set in one or more lines, each fitted to the width, stacked and
// centred, as one coverage map.
Map Block(Typesetter& type, Face face, const std::string& text, int maxWidth, int maxHeight, int tracking = 0) {
  const auto lines = Lines(text);
  const int gap = 2;
  const int lineHeight = (maxHeight - gap * (int(lines.size()) - 1)) / int(lines.size());
  std::vector<Map> inks;
  int w = 0, h = 0;
  for (const auto& line : lines) {
    inks.push_back(type.Fit(face, line, maxWidth, lineHeight, 160, tracking));
    w = std::max(w, inks.back().width);
    h += inks.back().height + (h > 0 ? gap : 0);
  }
  Map out(w, h);
  int y = 0;
  for (const Map& ink : inks) {
    Stamp(out, ink, (w - ink.width) / 2, y);
    y += ink.height + gap;
  }
  return out;
}

}  // namespace

Map ShowMark(Typesetter& type, int size) {
  const float c = float(size) * 0.5f;
  Map mark = Ring(size, size, c, c, float(size) * 0.43f, float(size) * 0.075f);
  // Two gaps in the ring, top right and bottom left, give it a turn.
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float a = float(std::atan2(double(float(y) + 0.5f - c), double(float(x) + 0.5f - c)));
      const float gap = std::min(std::abs(a + 0.7854f), std::abs(a - 2.3562f));
      mark.At(x, y) *= Smooth(0.16f, 0.24f, gap);
    }
  }
  const Map text = type.Fit(Face::kSansBold, "s4", int(float(size) * 0.64f), int(float(size) * 0.52f));
  Stamp(mark, text, (size - text.width) / 2, (size - text.height) / 2);
  return mark;
}

Map QrbMark(Typesetter& type, int width, int height) {
  const float stroke = float(height) * 0.07f;
  Map mark = RoundedBox(width, height, stroke, stroke, float(width) - stroke, float(height) - stroke, float(height) * 0.2f, stroke);
  const Map text = type.Fit(Face::kSansBold, "QRB", int(float(width) - 7.0f * stroke), int(float(height) - 6.0f * stroke), 200,
                            int(float(height) * 0.06f));
  Stamp(mark, text, (width - text.width) / 2, (height - text.height) / 2);
  return mark;
}

Canvas DrawGroupCard(Typesetter& type) {
  Canvas c = Backdrop(Hex(0x2c1750), Hex(0x040208), 160, 96, 220, 71);
  Streak(c, 58.0f, 10.0f, 310.0f, 0.9f, Hex(0x8050ff));
  Streak(c, 136.0f, 10.0f, 310.0f, 0.9f, Hex(0xff40c0));
  const Map name = type.Fit(Face::kSansBold, "PLIMSIC", 286, 70, 160, 5);
  const TextLook look{
      .fill = Vertical({Hex(0xa0f4ff), Hex(0xffffff), Hex(0xff7ad8), Hex(0x7a2cff)}),
      .bevel = 1.2f,
      .gloss = 0.5f,
      .outline = Hex(0x12041e),
      .outlineWidth = 2.0f,
      .glow = Hex(0xc040ff),
      .glowRadius = 6,
      .glowStrength = 0.9f,
  };
  DrawTextCentred(c, name, 160, 97, look);
  const Map presents = type.Fit(Face::kSerifItalic, "presents", 120, 18);
  const TextLook small{
      .fill = Vertical({Hex(0xe8d8ff), Hex(0xb090e0)}),
      .glow = Hex(0x6030a0),
      .glowRadius = 3,
  };
  DrawTextCentred(c, presents, 160, 160, small);
  return c;
}

Canvas DrawBeatWord(Typesetter& type, int which) {
  static const char* kWords[] = {"WE", "CALL", "IT", "VORNMACHINE"};
  static const std::uint32_t kColours[] = {0xff2850, 0xff9020, 0x30ff90, 0x40a8ff};
  const Rgb tint = Hex(kColours[which]);
  Canvas c(kW, kH);
  // A burst of rays from the middle, turned a little further on each word.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float dx = float(x) - 160.0f, dy = (float(y) - 100.0f) * 1.3f;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = float(std::atan2(double(dy), double(dx)));
      const float ray = std::pow(0.5f + 0.5f * float(std::cos(double(a) * 14.0 + which * 0.7)), 6.0f);
      const float fall = std::exp(-r / 110.0f);
      const float core = std::exp(-r * r / 2500.0f);
      c.At(x, y) = tint * (0.55f * ray * fall + 0.45f * core) + Rgb{0.02f, 0.02f, 0.03f};
    }
  }
  const bool longWord = which == 3;
  const Map ink = longWord ? type.Fit(Face::kSansCondensedBold, kWords[which], 300, 80, 160, 1)
                            : type.Fit(Face::kSansBold, kWords[which], 280, 120, 160, 4);
  const TextLook look{
      .fill = Vertical({Hex(0xffffff), Hex(0xffffff), Mix(Hex(0xffffff), tint, 0.5f)}),
      .bevel = 1.0f,
      .gloss = 0.4f,
      .outline = Hex(0x000000),
      .outlineWidth = 3.0f,
      .glow = tint,
      .glowRadius = 8,
      .shadow = Hex(0x000000),
      .shadowOpacity = 0.7f,
      .shadowDx = 5,
      .shadowDy = 6,
      .shadowBlur = 3,
  };
  DrawTextCentred(c, ink, 160, 100, look);
  return c;
}

Canvas DrawTitleCard(Typesetter& type) {
  Canvas c(kW, kH);
  constexpr float kHorizon = 132.0f;
  for (int y = 0; y < kH; ++y) {
    const float t = float(y) / float(kH - 1);
    for (int x = 0; x < kW; ++x) {
      Rgb p = Ramp({Hex(0x020614), Hex(0x0c1c3c), Hex(0x050a18), Hex(0x000000)}, t);
      const float fx = float(x), fy = float(y);
      if (fy > kHorizon) {
        // A dark floor running back to the horizon: thin lines of light
        // towards the vanishing point and across, fading into the distance.
        const float depth = 40.0f / (fy - kHorizon + 0.5f);
        const float along = (fx - 160.0f) * depth / 40.0f;
        const float lx = std::abs(Wrapped(along, 1.0f) - 0.5f) * 2.0f;
        const float lz = std::abs(Wrapped(depth * 2.0f, 1.0f) - 0.5f) * 2.0f;
        const float width = std::min(1.0f, depth * 0.12f);
        const float line = std::max(Smooth(1.0f - 0.12f * width - 0.06f, 1.0f, lx), Smooth(1.0f - width * 0.5f - 0.05f, 1.0f, lz));
        const float near = Smooth(kHorizon, float(kH), fy);
        p = p + Hex(0x2a60d0) * (line * near * 0.35f) + Hex(0x0a1a40) * (0.5f * Smooth(kHorizon + 14.0f, kHorizon, fy));
      } else {
        // Dust far behind, sharper and brighter the nearer it is.
        const float h = HashUnit(x, y, 83);
        if (h > 0.9965f) p = p + Hex(0x8cb0ff) * ((h - 0.9965f) / 0.0035f * 0.5f * (1.0f - t));
      }
      c.At(x, y) = p;
    }
  }
  // Light streaks of differing length and brightness: the card's stripes.
  // The far ones are faint and soft, the near ones sharp.
  Prng rng(81);
  for (int i = 0; i < 26; ++i) {
    const float y = rng.Range(6.0f, 194.0f);
    const float x0 = rng.Range(-80.0f, 200.0f);
    const float len = rng.Range(60.0f, 260.0f);
    const Rgb col = Mix(Hex(0x3070ff), Hex(0xff8040), rng.Unit() < 0.25f ? 1.0f : 0.0f) * rng.Range(0.15f, 0.6f);
    Streak(c, y, x0, x0 + len, rng.Range(0.5f, 1.4f), col);
  }
  for (int i = 0; i < 12; ++i) {
    const float y = rng.Range(10.0f, 128.0f);
    const float x0 = rng.Range(-120.0f, 240.0f);
    Streak(c, y, x0, x0 + rng.Range(120.0f, 320.0f), rng.Range(2.5f, 5.0f), Hex(0x1838a0) * rng.Range(0.05f, 0.15f));
  }
  const Map word = type.Fit(Face::kSansBold, "solventia", 204, 64, 160, 1);
  const TextLook silver{
      .fill = Vertical({Hex(0xffffff), Hex(0xb8c4d8), Hex(0x5c6a84), Hex(0xd8e0f0)}),
      .bevel = 1.4f,
      .gloss = 0.7f,
      .outline = Hex(0x02040a),
      .outlineWidth = 2.0f,
      .glow = Hex(0x2050c0),
      .glowRadius = 5,
      .shadowOpacity = 0.8f,
      .shadowDx = 3,
      .shadowDy = 4,
  };
  DrawText(c, word, 14, 112 - word.height, silver);
  const Map four = type.Fit(Face::kSansBold, "4", 84, 130);
  const TextLook hot{
      .fill = Vertical({Hex(0xfff2a0), Hex(0xffa030), Hex(0xff3010), Hex(0x801000)}),
      .bevel = 1.6f,
      .gloss = 0.6f,
      .outline = Hex(0x100200),
      .outlineWidth = 2.5f,
      .glow = Hex(0xff5010),
      .glowRadius = 9,
      .glowStrength = 0.9f,
  };
  DrawText(c, four, 306 - four.width, 100 - four.height / 2 + 4, hot);
  // The word mirrored faintly in the floor (the 4 stands on it).
  for (int y = int(kHorizon) + 1; y < kH; ++y) {
    const int from = 2 * int(kHorizon) - y;
    const float fade = 0.15f * Smooth(float(kH), kHorizon, float(y));
    for (int x = 0; x < 300 - four.width; ++x) {
      const Rgb m = c.At(x, from);
      const float lum = 0.3f * m.r + 0.59f * m.g + 0.11f * m.b;
      c.At(x, y) = c.At(x, y) + m * (fade * Smooth(0.3f, 0.8f, lum));
    }
  }
  const Map line = type.Fit(Face::kSansOblique, "a plimsic production", 170, 13);
  const TextLook small{
      .fill = Vertical({Hex(0x90a8d8), Hex(0x6078b0)}),
  };
  DrawText(c, line, 20, 124, small);
  return c;
}

Canvas DrawFogCard(Typesetter& type) {
  Canvas c(kW, kH);
  Map fog(kW, kH);
  // A lamp high above the mark, out of the picture: its light falls in
  // shafts through the fog and lights the banks nearest to it.
  constexpr float kLampX = 150.0f, kLampY = -70.0f;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float fx = float(x), fy = float(y);
      // Soft banks drawn out sideways, lightly stirred.
      const float u = fx / 140.0f, v = fy / 60.0f;
      const float wx = Fbm(u, v, 64, 2, 91), wy = Fbm(u + 3.1f, v + 7.7f, 64, 2, 92);
      const float n = 0.45f + 0.55f * Fbm(u + 0.5f * wx, v + 0.4f * wy, 64, 4, 93, 0.45f);
      // Thicker towards the bottom, like fog lying on the ground.
      const float density = Clamp01(n * (0.45f + 0.75f * fy / kH));
      fog.At(x, y) = density;
      // Far banks: finer and fainter, in a band along the horizon, so the
      // ground seems to run a long way back.
      const float far = Clamp01(0.5f + 0.7f * Fbm(fx / 40.0f + 0.7f * wx, fy / 14.0f, 64, 3, 95)) *
                        Smooth(60.0f, 105.0f, fy) * Smooth(170.0f, 120.0f, fy);
      // Wisps: thin threads stretched along the drift.
      const float wisp = std::pow(1.0f - std::abs(Fbm(fx / 90.0f + wx, fy / 9.0f + wy, 64, 3, 96)), 8.0f);
      const float dx = fx - kLampX, dy = fy - kLampY;
      const float r = std::sqrt(dx * dx + dy * dy);
      const float a = float(std::atan2(double(dx), double(dy)));
      const float shafts = std::pow(Clamp01(0.45f + 1.1f * Fbm(a * 9.0f, 0.5f, 256, 3, 97)), 3.0f) *
                           std::exp(-r / 150.0f) * Smooth(0.8f, 0.15f, std::abs(a));
      const float halo = std::exp(-((fx - 160.0f) * (fx - 160.0f) + (fy - 80.0f) * (fy - 80.0f) * 2.2f) / 9000.0f);
      Rgb col = Ramp({Hex(0x000102), Hex(0x020408), Hex(0x060b12), Hex(0x0a111a)}, fy / kH);
      col = Mix(col, Hex(0x3a4a5e), density * density);
      col = col + Hex(0x2c3a4c) * (0.2f * far) + Hex(0x405268) * (0.25f * wisp * density);
      col = col + Hex(0x7890b0) * (shafts * (0.2f + 0.6f * density)) + Hex(0x24344a) * (0.25f * halo);
      c.At(x, y) = col;
    }
  }
  // Droplets catching the lamp, only inside its shafts.
  Prng rng(98);
  for (int i = 0; i < 220; ++i) {
    const int x = int(rng.Range(0.0f, 319.99f)), y = int(rng.Range(0.0f, 199.99f));
    const float b = rng.Range(0.05f, 0.3f) * std::exp(-std::abs(float(x) - kLampX) / 120.0f) * Smooth(200.0f, 40.0f, float(y));
    c.At(x, y) = c.At(x, y) + Hex(0xc0d4f0) * b;
  }
  const Map mark = QrbMark(type, 170, 84);
  const int mx = 160 - mark.width / 2, my = 92 - mark.height / 2;
  // Brushed pewter, lit from above: bright top edges, the lower half dim.
  const TextLook look{
      .fill = Vertical({Hex(0xf4f8ff), Hex(0xa8b8d0), Hex(0x56667e), Hex(0x6c7c94)}),
      .bevel = 1.3f,
      .gloss = 0.6f,
      .glow = Hex(0x5080c0),
      .glowRadius = 10,
      .glowStrength = 0.6f,
      .shadowOpacity = 0.6f,
      .shadowDx = 4,
      .shadowDy = 5,
      .shadowBlur = 4,
      .grain = 0.05f,
      .seed = 99,
  };
  DrawText(c, mark, mx, my, look);
  // The fog drifts in front of the mark's lower part.
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float veil = Clamp01((fog.At(x, y) - 0.3f) * 1.6f) * Smooth(95.0f, 150.0f, float(y));
      c.At(x, y) = Mix(c.At(x, y), Hex(0x44546a), veil * 0.85f);
    }
  }
  return c;
}

Canvas DrawDedication(Typesetter& type) {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float t = float(y) / float(kH - 1);
      Rgb sky = Ramp({Hex(0x0a0620), Hex(0x2a0c40), Hex(0x801c50), Hex(0xe05a30), Hex(0xffb040)}, t);
      const float dx = float(x) - 160.0f, dy = float(y) - 214.0f;
      const float sun = std::exp(-(dx * dx + dy * dy) / 9000.0f);
      c.At(x, y) = sky + Hex(0xffd080) * (0.8f * sun);
    }
  }
  // Stars in the dark upper sky, fewer further down.
  Prng rng(101);
  for (int i = 0; i < 140; ++i) {
    const int x = int(rng.Range(0.0f, 319.99f)), y = int(rng.Range(0.0f, 110.0f) * rng.Unit());
    const float b = rng.Range(0.3f, 1.0f) * (1.0f - float(y) / 120.0f);
    c.At(x, y) = c.At(x, y) + Rgb{b, b, b * 0.9f};
    if (b > 0.8f) {
      for (auto [ox, oy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
        if (c.Inside(x + ox, y + oy)) c.At(x + ox, y + oy) = c.At(x + ox, y + oy) + Rgb{b, b, b} * 0.35f;
    }
  }
  const Map name = type.Fit(Face::kSerifBold, "Glowy", 250, 72, 160, 2);
  const TextLook look{
      .fill = Vertical({Hex(0xfffbe8), Hex(0xffe0a0), Hex(0xffa050)}),
      .bevel = 1.2f,
      .gloss = 0.5f,
      .outline = Hex(0x3a0820),
      .outlineWidth = 2.0f,
      .glow = Hex(0xff9040),
      .glowRadius = 10,
      .glowStrength = 0.8f,
  };
  DrawTextCentred(c, name, 160, 100, look);
  const Map over = type.Fit(Face::kSerifItalic, "for", 60, 22);
  const Map under = type.Fit(Face::kSerifItalic, "who makes the lights glow", 230, 16);
  const auto smallFill = Vertical({Hex(0xfff0e0), Hex(0xffc8a0)});
  const TextLook overLook{
      .fill = smallFill,
      .glow = Hex(0xff6030),
      .glowRadius = 3,
      .glowStrength = 0.6f,
  };
  DrawTextCentred(c, over, 160, 50, overLook);
  // The lower line sits on the bright sky: it needs a dark edge to read.
  const TextLook underLook{
      .fill = smallFill,
      .outline = Hex(0x5a1028),
      .outlineWidth = 1.5f,
      .shadow = Hex(0x300818),
      .shadowOpacity = 0.6f,
  };
  DrawTextCentred(c, under, 160, 152, underLook);
  return c;
}

namespace {

// What a greeting's letters stand on.
enum class Plate {
  kDarkGlass,
  kEnamel,
  kNeon,      // black, with a faint coloured floor glow
  kMetal,     // brushed
  kHeadline,  // dark stripes, for the greetings headline
};

struct GreetingStyle {
  const char* name;
  Face face;
  int width, height;
  Plate plate;
  std::uint32_t a, b;  // the two colours of the style
};

// Invented group names, each with its own plate.
const GreetingStyle kGreetings[16] = {
    {"Quillfrost", Face::kSerifBold, 168, 30, Plate::kEnamel, 0x60d0ff, 0x061430},
    {"Mopedklub", Face::kSansBoldOblique, 168, 30, Plate::kEnamel, 0xffd040, 0x1c0e00},
    {"Tinfoil Owls", Face::kSansBold, 168, 30, Plate::kMetal, 0x10161e, 0xd0d8e0},
    {"Zebrakode", Face::kMonoBold, 168, 30, Plate::kNeon, 0x40ff80, 0x00ffff},
    {"Halfbyte Hounds", Face::kSansCondensedBold, 168, 30, Plate::kDarkGlass, 0xff8040, 0x601810},
    {"Nimbus Pickle", Face::kSerifItalic, 168, 30, Plate::kDarkGlass, 0x90ff60, 0x104010},
    {"Oktoplex", Face::kSansBold, 168, 30, Plate::kNeon, 0xff40d0, 0x8040ff},
    {"Rustvelvet", Face::kSerifBold, 168, 30, Plate::kMetal, 0xffe0c8, 0x401008},
    {"Cobalt Spoon", Face::kSansBoldOblique, 168, 30, Plate::kDarkGlass, 0x4080ff, 0x081848},
    {"Glimmerwerk", Face::kSansCondensedBold, 168, 20, Plate::kNeon, 0xffe040, 0xff6000},
    {"greetings", Face::kSerifBoldItalic, 148, 38, Plate::kHeadline, 0xffffff, 0xff50a0},
    {"Pixel Badgers", Face::kSansBold, 150, 40, Plate::kEnamel, 0x60e0ff, 0x002840},
    {"Vaporloom", Face::kSerifItalic, 150, 40, Plate::kNeon, 0xff70ff, 0x40c0ff},
    {"Sinewave\nYetis", Face::kSansCondensedBold, 130, 62, Plate::kDarkGlass, 0xa0ff40, 0x185000},
    {"Lemon Axiom", Face::kSansBoldOblique, 150, 44, Plate::kEnamel, 0xfff040, 0x503800},
    {"Kettle &\nStatic", Face::kMonoBold, 140, 72, Plate::kMetal, 0xffc080, 0x302010},
};

int GreetingMargin(const GreetingStyle& s) {
  return s.height <= 20 ? 3 : s.plate == Plate::kNeon || s.plate == Plate::kHeadline ? 6 : 5;
}

Map GreetingInk(Typesetter& type, const GreetingStyle& s) {
  const int margin = GreetingMargin(s);
  return Block(type, s.face, s.name, s.width - 2 * margin - 2, s.height - 2 * margin, s.plate == Plate::kNeon ? 1 : 0);
}

// How a greeting's letters are dressed on their plate, in the style's
// colours a and b.
TextLook LettersLook(Plate plate, Rgb a, Rgb b) {
  switch (plate) {
    case Plate::kDarkGlass:  // pale letters in the style's colour, so they read over any bricks
      return {
          .fill = Vertical({Hex(0xffffff), Mix(a, Hex(0xffffff), 0.75f), Mix(a, Hex(0xffffff), 0.5f)}),
          .bevel = 0.8f,
          .gloss = 0.4f,
          .outline = b * 0.4f,
          .outlineWidth = 1.0f,
          .glow = a,
          .glowRadius = 2,
          .glowStrength = 0.6f,
      };
    case Plate::kEnamel:
      return {
          .fill = Vertical({b * 1.6f, b}),
          .bevel = 0.7f,
          .outline = Mix(a, Hex(0xffffff), 0.6f),
          .outlineWidth = 1.0f,
      };
    case Plate::kNeon:
      return {
          .fill = Vertical({Hex(0xffffff), Mix(a, Hex(0xffffff), 0.4f)}),
          .outline = a,
          .outlineWidth = 1.0f,
          .glow = b,
          .glowRadius = 2,
          .glowStrength = 1.2f,
      };
    case Plate::kMetal:  // engraved: a dark edge round light letters, a light one round dark
      return {
          .fill = Vertical({a, a * 0.7f, a}),
          .bevel = 1.2f,
          .gloss = a.r + a.g + a.b < 0.9f ? 0.15f : 0.6f,
          .outline = b,
          .outlineWidth = 1.0f,
          .shadow = b,
          .shadowOpacity = 0.8f,
          .shadowDx = 1,
          .shadowDy = 1,
          .shadowBlur = 1,
      };
    case Plate::kHeadline:
      break;
  }
  return {
      .fill = Vertical({Hex(0xffffff), Hex(0xffc0e0), b}),
      .bevel = 0.8f,
      .glow = b,
      .glowRadius = 3,
      .glowStrength = 0.8f,
  };
}

}  // namespace

Map GreetingLetters(Typesetter& type, int which) {
  const GreetingStyle& s = kGreetings[which - 1];
  const Map ink = GreetingInk(type, s);
  Map out(s.width, s.height);
  const int left = s.width / 2 - ink.width / 2, top = s.height / 2 - ink.height / 2;
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      if (left + x >= 0 && left + x < s.width && top + y >= 0 && top + y < s.height) out.At(left + x, top + y) = ink.At(x, y);
    }
  }
  return out;
}

Canvas DrawGreeting(Typesetter& type, int which) {
  const GreetingStyle& s = kGreetings[which - 1];
  const int w = s.width, h = s.height;
  const Rgb a = Hex(s.a), b = Hex(s.b);
  Canvas c(w, h);
  const Map frame = RoundedBox(w, h, 0.5f, 0.5f, float(w) - 0.5f, float(h) - 0.5f, 4.0f, 1.2f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
      Rgb p;
      switch (s.plate) {
        case Plate::kDarkGlass:  // a deep gradient with a sheen across the top half
          p = Mix(b * 0.5f, Hex(0x020308), v) + Rgb{1, 1, 1} * (0.12f * Smooth(0.5f, 0.0f, v));
          break;
        case Plate::kEnamel:
          p = Mix(a, a * 0.55f, v) * (0.95f + 0.1f * Fbm(u * 8.0f, v * 2.0f, 64, 2, 200 + which));
          break;
        case Plate::kNeon:
          p = b * (0.18f * v * v);
          break;
        case Plate::kMetal:
          p = Hex(0x8890a0) * (0.75f + 0.2f * Fbm(u * 2.0f, v * 40.0f, 64, 3, 300 + which)) * (1.15f - 0.4f * v);
          break;
        case Plate::kHeadline:
          p = Mix(Hex(0x1a0820), Hex(0x050208), v) * ((y / 3) % 2 ? 0.85f : 1.0f);
          break;
      }
      c.At(x, y) = p;
    }
  }
  const Rgb rim = s.plate == Plate::kEnamel ? a * 0.4f : s.plate == Plate::kMetal ? Hex(0xd0d8e0) : a * 0.7f;
  c.Paint(frame, 0, 0, rim, 0.8f);

  const Map ink = GreetingInk(type, s);
  TextLook look = LettersLook(s.plate, a, b);
  look.grain = 0.06f;
  look.seed = std::uint32_t(which);
  DrawTextCentred(c, ink, w / 2, h / 2, look);
  return c;
}

Canvas DrawOverlayLine(Typesetter& type, int which) {
  static const char* kLines[] = {
      "plimsic in full effect",  "code ... zeroglyph",   "music ... tonwerk",   "pixels ... grimsel",
      "made by our own tools",   "no frame was harmed",  "real time",           "all the time",
      "no clocks",         "stay",                 "solvent",
  };
  static const std::uint32_t kTints[] = {0xff40c0, 0x40c0ff, 0xffa030, 0x60ff80, 0xc080ff, 0xff6060,
                                         0x40ffe0, 0xffe040, 0xff60a0, 0x80a0ff, 0xff8040};
  const bool rightColumn = which >= 7;
  const int maxWidth = rightColumn ? 98 : 270, maxHeight = rightColumn ? 16 : 20;
  const Map ink = type.Fit(rightColumn ? Face::kSansBold : Face::kSansBoldOblique, kLines[which - 1], maxWidth, maxHeight, 160, 1);
  // Keep the text and its glow well inside black margins, away from the
  // blocks the encoder has to touch.
  const int pad = 10;
  Canvas c(ink.width + 2 * pad, ink.height + 2 * pad);
  const Rgb tint = Hex(kTints[which - 1]);
  const TextLook look{
      .fill = Vertical({Hex(0xffffff), Mix(Hex(0xffffff), tint, 0.35f), tint}),
      .bevel = 0.6f,
      .outline = tint * 0.45f,
      .outlineWidth = 1.5f,
      .glow = tint,
      .glowRadius = 1,
      .glowStrength = 0.5f,
  };
  DrawText(c, ink, pad, pad, look);
  return c;
}

Canvas DrawZoomMark(Typesetter& type, int which) {
  if (which == 0) {
    // "s4": a ring read at full size near the top, then shrinking away.
    const Map mark = ShowMark(type, 84);
    Canvas c(112, 100);
    const TextLook look{
        .fill = Vertical({Hex(0xffffff), Hex(0xc8c8c8), Hex(0x808080)}),
        .bevel = 1.4f,
        .gloss = 0.4f,
    };
    DrawTextCentred(c, mark, 56, 50, look);
    return c;
  }
  if (which == 1) {
    const Map mark = QrbMark(type, 200, 100);
    Canvas c(232, 132);
    const TextLook look{
        .fill = Vertical({Hex(0xf0f0f0), Hex(0xa0a0a0), Hex(0xe0e0e0)}),
        .bevel = 1.5f,
        .gloss = 0.5f,
    };
    DrawTextCentred(c, mark, 116, 66, look);
    return c;
  }
  // VORNMACHINE as loose bevelled letters in two lines. The zoom grows the
  // mark about its middle until a texel is wider than the screen, so the
  // middle is a see-through gap: the lines sweep out past the edges and the
  // effect underneath shows again, instead of one letter walling the frame.
  Canvas c(300, 100);
  // Chrome: bright bands and a dark horizon across each letter, so that even
  // a stroke grown past the screen's size is a gradient, not one flat grey.
  const TextLook look{
      .fill = Vertical({Hex(0xffffff), Hex(0xb8b8b8), Hex(0x585858), Hex(0x9c9c9c), Hex(0xf0f0f0)}),
      .bevel = 1.5f,
      .bevelRadius = 2,
      .gloss = 0.6f,
      .outline = Hex(0x3c3c3c),
      .outlineWidth = 1.5f,
  };
  const Map top = type.Fit(Face::kSansBold, "VORN", 170, 38, 160, 7);
  const Map bottom = type.Fit(Face::kSansBold, "MACHINE", 290, 38, 160, 5);
  DrawTextCentred(c, top, 150, 26, look);
  DrawTextCentred(c, bottom, 150, 74, look);
  return c;
}

}  // namespace sv::data
