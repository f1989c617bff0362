/*
 * Turns a line of text into a coverage map with FreeType, then paints that map onto a canvas in
 * styled layers. Text lays glyphs on a temporary strip and crops it to the ink; Fit calls Text
 * repeatedly to search for a size. The drawing functions need only the finished map, so one map
 * can be drawn many times with different looks. Font faces are opened on first use and shared by
 * later calls until the Typesetter is destroyed.
 */
#include "picture_text.h"

#include <stdexcept>

#include <ft2build.h>
#include FT_FREETYPE_H

#ifndef SOLVENTIA_FONT_DIR
// A build may define its own directory. It must be a string without a trailing slash, since Get
// adds one.
#define SOLVENTIA_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace sv::data {
namespace {

// FreeType's positions are 26.6 fixed point.
constexpr int kSubpixelBits = 6;
constexpr long kSubpixels = 1L << kSubpixelBits;
// What Fit settles for when nothing fits.
constexpr int kSmallestSize = 4;
// Bevelled letters are lit from the top left, towards the viewer.
constexpr float kLightX = -1.0f, kLightY = -1.2f, kLightZ = 1.0f;
constexpr float kGlossPower = 24.0f;

const char* FileOf(Face face) {
  switch (face) {
    case Face::kSans: return "DejaVuSans.ttf";
    case Face::kSansBold: return "DejaVuSans-Bold.ttf";
    case Face::kSansCondensedBold: return "DejaVuSansCondensed-Bold.ttf";
    case Face::kSansOblique: return "DejaVuSans-Oblique.ttf";
    case Face::kSansBoldOblique: return "DejaVuSans-BoldOblique.ttf";
    case Face::kSerif: return "DejaVuSerif.ttf";
    case Face::kSerifBold: return "DejaVuSerif-Bold.ttf";
    case Face::kSerifItalic: return "DejaVuSerif-Italic.ttf";
    case Face::kSerifBoldItalic: return "DejaVuSerif-BoldItalic.ttf";
    case Face::kMono: return "DejaVuSansMono.ttf";
    case Face::kMonoBold: return "DejaVuSansMono-Bold.ttf";
    case Face::kExtraLight: return "DejaVuSans-ExtraLight.ttf";
  }
  return "DejaVuSans.ttf";
}

}  // namespace

// Owns the FreeType library and the faces opened from it. A face that fails to open throws before
// it reaches the map, so the map holds only usable handles.
struct Typesetter::Impl {
  FT_Library library = nullptr;
  std::map<Face, FT_Face> faces;

  FT_Face Get(Face face) {
    auto it = faces.find(face);
    if (it != faces.end()) return it->second;
    const std::string path = std::string(SOLVENTIA_FONT_DIR) + "/" + FileOf(face);
    FT_Face f = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &f) != 0) throw std::runtime_error("cannot open font " + path);
    faces[face] = f;
    return f;
  }
};

Typesetter::Typesetter() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) throw std::runtime_error("cannot start FreeType");
}

Typesetter::~Typesetter() {
  // Faces go first: FT_Done_FreeType also destroys the library's remaining faces, so releasing
  // them afterwards would touch freed memory.
  for (auto& [face, f] : impl_->faces) FT_Done_Face(f);
  FT_Done_FreeType(impl_->library);
}

Map Typesetter::Text(Face face, const std::string& text, int pixelSize, int tracking) {
  FT_Face f = impl_->Get(face);
  // The cached face keeps the size of its last use, so it is set on each call, before kerning and
  // advances are read. Width 0 means the same as the height.
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixelSize));
  // Lay the line out on a generous strip, then crop to the ink.
  const int margin = pixelSize;
  const int stripWidth = int(text.size()) * (pixelSize + std::max(tracking, 0)) + 2 * margin;
  const int stripHeight = pixelSize * 2 + 2 * margin;
  const int baseline = margin + pixelSize * 3 / 2;
  Map strip(stripWidth, stripHeight);
  long pen = long(margin) * kSubpixels;
  FT_UInt previous = 0;
  // Each byte is looked up as a character code of its own, so codes run from 0 to 255.
  for (unsigned char c : text) {
    const FT_UInt index = FT_Get_Char_Index(f, c);
    if (previous && index && FT_HAS_KERNING(f)) {
      FT_Vector kern;
      FT_Get_Kerning(f, previous, index, FT_KERNING_DEFAULT, &kern);
      pen += kern.x;
    }
    if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = f->glyph;
    // Adding half a pixel before the shift rounds the pen to the nearest pixel: 1312 is 20.5
    // pixels, and (1312 + 32) >> 6 gives 21.
    const int gx = int((pen + kSubpixels / 2) >> kSubpixelBits) + g->bitmap_left;
    const int gy = baseline - g->bitmap_top;
    for (unsigned r = 0; r < g->bitmap.rows; ++r) {
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = gx + int(col), y = gy + int(r);
        if (x < 0 || y < 0 || x >= stripWidth || y >= stripHeight) continue;
        const float a = float(g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col]) / 255.0f;
        // Where neighbouring glyphs overlap, the stronger coverage wins, so the sum cannot exceed
        // 1.
        strip.At(x, y) = std::max(strip.At(x, y), a);
      }
    }
    pen += g->advance.x + long(tracking) * kSubpixels;
    previous = index;
  }
  int x0 = stripWidth, y0 = stripHeight, x1 = -1, y1 = -1;
  for (int y = 0; y < stripHeight; ++y) {
    for (int x = 0; x < stripWidth; ++x) {
      if (strip.At(x, y) <= 0.0f) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  // Empty text or only spaces leaves x1 at -1; a 1x1 map keeps the dimensions valid for callers.
  if (x1 < 0) return Map(1, 1);
  Map ink(x1 - x0 + 1, y1 - y0 + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) ink.At(x - x0, y - y0) = strip.At(x, y);
  return ink;
}

Map Typesetter::Fit(Face face, const std::string& text, int maxWidth, int maxHeight, int maxSize, int tracking) {
  int lo = kSmallestSize;
  int hi = maxSize;
  Map best = Text(face, text, lo, tracking);
  while (lo < hi) {
    // Rounding up makes the search end: with lo 10 and hi 11, mid is 11, whereas rounding down
    // would give 10 and could repeat forever. From 4 and 160 the first try is 82.
    const int mid = (lo + hi + 1) / 2;
    Map m = Text(face, text, mid, tracking);
    if (m.width <= maxWidth && m.height <= maxHeight) {
      lo = mid;
      best = std::move(m);
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

void DrawText(Canvas& canvas, const Map& ink, int x, int y, const TextLook& look) {
  // Room for the widest effect, so that blurs and outlines are not cut off at the map's edge. The
  // default look gives max(0, 2, 2 + 6) + 2 = 10.
  const int pad = std::max({look.glowRadius * 3, int(look.outlineWidth) + 2,
                            std::max(std::abs(look.shadowDx), std::abs(look.shadowDy)) + look.shadowBlur * 3}) + 2;
  const Map body = Padded(ink, pad);
  const int ox = x - pad, oy = y - pad;
  if (look.shadowOpacity > 0.0f) {
    const Map shade = Blur(Dilate(body, look.outlineWidth), look.shadowBlur);
    canvas.Paint(shade, ox + look.shadowDx, oy + look.shadowDy, look.shadow, look.shadowOpacity);
  }
  if (look.glowRadius > 0) {
    Map halo = Blur(Dilate(body, look.outlineWidth + 1.0f), look.glowRadius);
    for (float& v : halo.v) v *= look.glowStrength;
    canvas.Glow(halo, ox, oy, look.glow);
  }
  // The layers go from back to front. This paints the whole widened shape, and the fill painted
  // last leaves just its rim showing.
  if (look.outlineWidth > 0.0f) canvas.Paint(Dilate(body, look.outlineWidth), ox, oy, look.outline);

  Map relief, gloss;
  if (look.bevel > 0.0f) {
    // Blurring turns the steep edge of the coverage into a slope for the light to act on. Without
    // a bevel both maps stay empty, and the fill below tests the same conditions before reading
    // them.
    const Map heights = Blur(body, look.bevelRadius);
    relief = Relief(heights, look.bevel, kLightX, kLightY, kLightZ);
    if (look.gloss > 0.0f) gloss = Gloss(heights, look.bevel, kLightX, kLightY, kLightZ, kGlossPower);
  }
  // Dividing by the size less one puts the last column at exactly 1: in ink 101 wide, column 100
  // gives u = 1. The inner max avoids dividing by zero for ink one pixel wide.
  const float iw = 1.0f / float(std::max(ink.width - 1, 1)), ih = 1.0f / float(std::max(ink.height - 1, 1));
  auto fill = [&](int cx, int cy) {
    const int bx = cx - ox, by = cy - oy;
    const float u = float(bx - pad) * iw, v = float(by - pad) * ih;
    Rgb c = look.fill ? look.fill(u, v) : Rgb{1, 1, 1};
    if (look.bevel > 0.0f) {
      c = c * (1.0f + 1.6f * relief.At(bx, by));
      if (look.gloss > 0.0f) c = c + Rgb{1, 1, 1} * (look.gloss * gloss.At(bx, by));
    }
    if (look.grain > 0.0f) c = c * (1.0f + look.grain * (HashUnit(cx, cy, look.seed) - 0.5f));
    return c;
  };
  canvas.Paint(body, ox, oy, fill);
}

// Centres the ink box, not the baseline, so descenders shift the letters up. An even width sits
// half a pixel left: width 4 covers cx - 2 to cx + 1.
void DrawTextCentred(Canvas& canvas, const Map& ink, int cx, int cy, const TextLook& look) {
  DrawText(canvas, ink, cx - ink.width / 2, cy - ink.height / 2, look);
}

}  // namespace sv::data
