#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "assets/jpeg_writer.h"
#include "assets/members.h"
#include "assets/picture_table.h"
#include "picture_art.h"

namespace sv::data {
namespace {

// Brightest channel below which a keyed picture's pixel is made exact black:
// faint glow that would only become JPEG noise over the effect underneath.
constexpr int kKeyCut = 24;
constexpr int kGreyCut = 16;

// How the show uses a picture: copied 1:1 into the frame (cards, logos,
// overlays, the window and ring backgrounds); read as texels and planes
// (textures, the zoomed grey marks), where a dither is mostly noise; or read
// so by the effects whose smooth stretches would otherwise band in the 565
// frame (the cells under the finale and the closing fade, the finale's
// growing marks), which are dithered as the 1:1 pictures are.
enum class Use { kOneToOne, kTexels, kDitheredTexels };

Picture Make(const std::string& name, Keying keying, const Canvas& canvas, Use use = Use::kOneToOne) {
  Picture p;
  p.name = name;
  p.width = canvas.Width();
  p.height = canvas.Height();
  p.keying = keying;
  p.dithered = use == Use::kDitheredTexels || (use == Use::kOneToOne && keying != Keying::kGreyKey);
  const int cut = keying == Keying::kBlackKey ? kKeyCut : 0;
  if (keying == Keying::kGreyKey) {
    p.rgb = p.dithered ? canvas.DitheredGreyBytes(kGreyCut) : canvas.GreyBytes(kGreyCut);
  } else {
    p.rgb = p.dithered ? canvas.DitheredBytes(cut) : canvas.Bytes(cut);
  }
  return p;
}

}  // namespace

std::vector<Picture> BuildPictures() {
  Typesetter type;
  std::vector<Picture> out;
  // The driver's own pictures first, in the order it loads them, under the
  // names it loads them by.
  auto shown = [&](int index, Keying keying, const Canvas& canvas) {
    out.push_back(Make(kPictureMembers[std::size_t(index)], keying, canvas));
  };
  shown(kPlimsic, Keying::kOpaque, DrawGroupCard(type));
  for (int i = 0; i < 4; ++i) shown(kWe + i, Keying::kOpaque, DrawBeatWord(type, i));
  shown(kStreep, Keying::kOpaque, DrawTitleCard(type));
  for (int n = 1; n <= 16; ++n) shown(kGreet01 + n - 1, Keying::kOpaque, DrawGreeting(type, n));
  shown(kQrbFog, Keying::kOpaque, DrawFogCard(type));
  shown(kBrandt, Keying::kOpaque, DrawDedication(type));
  for (int n = 1; n <= kOverlayCount; ++n) shown(kOverlay1 + n - 1, Keying::kBlackKey, DrawOverlayLine(type, n));
  // Then the effects' pictures.
  out.push_back(Make(kTunnelTexture.name, Keying::kOpaque, DrawTunnelPanels(), Use::kTexels));
  out.push_back(Make(kCirclingWindowPicture.name, Keying::kOpaque, DrawFractal()));
  out.push_back(Make(kSpringRingBackground.name, Keying::kOpaque, DrawGears()));
  out.push_back(Make(kPlasmaBackground.name, Keying::kOpaque, DrawTreadPlate(), Use::kTexels));
  out.push_back(Make(kRanzig3Texture.name, Keying::kOpaque, DrawCells(), Use::kDitheredTexels));
  out.push_back(Make(kRanzig2Texture.name, Keying::kOpaque, DrawSlime(), Use::kTexels));
  out.push_back(Make(kCorridorTexture.name, Keying::kOpaque, DrawCorridorBricks(), Use::kTexels));
  for (int i = 0; i < 3; ++i) {
    out.push_back(Make(kZoomPictures[std::size_t(i)].name, Keying::kGreyKey, DrawZoomMark(type, i), Use::kDitheredTexels));
  }
  return out;
}

std::vector<std::uint8_t> EncodePicture(const Picture& picture) {
  // Keyed pictures are stored at full quality so that ringing stays in the
  // blocks the text touches. The rest are what most of the page's download
  // is: their colour channels at 80 (the eye and a 565 frame both see little
  // of the difference); their brightness at 95 for the dithered cards, which
  // keeps their dither mixed enough to leave no bands, and at 92 for the
  // textures, which the effects stretch and warp, and for the big fractal,
  // whose own detail hides the JPEG's (a quarter of the archive at 95).
  constexpr int kRgb = 3;
  constexpr int kKeyedQuality = 100;
  constexpr int kChromaAsBrightness = 0;
  constexpr int kChromaQuality = 80;
  constexpr int kDitheredQuality = 95;
  constexpr int kTextureQuality = 92;
  constexpr bool kProgressive = true;
  if (picture.keying != Keying::kOpaque) {
    return EncodeJpeg(picture.rgb, picture.width, picture.height, kRgb, kKeyedQuality, kChromaAsBrightness,
                      kProgressive);
  }
  const bool ditheredCard = picture.dithered && picture.name != kCirclingWindowPicture.name;
  const int quality = ditheredCard ? kDitheredQuality : kTextureQuality;
  return EncodeJpeg(picture.rgb, picture.width, picture.height, kRgb, quality, kChromaQuality, kProgressive);
}

std::vector<std::uint8_t> BuildFirePalette() {
  std::vector<std::uint8_t> out = {'F', 'I', 'R', 'E', 'C', 'O', 'L', 0};
  for (int n = 0; n < 256; ++n) {
    const float t = float(n) / 255.0f;
    const float r = Smooth(0.02f, 0.42f, t) * 0.85f + 0.15f * Clamp01((t - 0.02f) / 0.4f);
    const float g = Clamp01((t - 0.28f) / 0.42f);
    const float b = Clamp01((t - 0.68f) / 0.32f);
    out.push_back(std::uint8_t(std::lround(255.0f * b * b)));
    out.push_back(std::uint8_t(std::lround(255.0f * g * std::sqrt(g))));
    out.push_back(std::uint8_t(std::lround(255.0f * r)));
  }
  return out;
}

std::vector<ArchiveMember> BuildArchiveMembers(const std::vector<Picture>& pictures) {
  std::vector<ArchiveMember> members;
  for (const Picture& p : pictures) members.push_back({p.name, EncodePicture(p)});
  members.push_back({kFirePalette.name, BuildFirePalette()});
  return members;
}

std::vector<std::uint8_t> ContactSheet(const std::vector<Picture>& pictures, int* width, int* height) {
  constexpr int kSheetW = 1360, kGap = 12, kLabel = 16;
  // Big pictures first, so that the shelves fill evenly.
  std::vector<const Picture*> order;
  for (const Picture& p : pictures) order.push_back(&p);
  std::stable_sort(order.begin(), order.end(), [](const Picture* a, const Picture* b) {
    auto rank = [](const Picture* p) { return p->height >= 200 ? 0 : p->keying == Keying::kGreyKey ? 1 : p->keying == Keying::kBlackKey ? 3 : 2; };
    return rank(a) < rank(b);
  });
  struct Place {
    const Picture* picture;
    int x, y, scale;
    Map label;
  };
  Typesetter type;
  std::vector<Place> places;
  int x = kGap, y = kGap, shelf = 0;
  for (const Picture* p : order) {
    const int scale = p->width > 320 ? 2 : 1;  // the big fractal at half size
    std::string text = p->name + "  " + std::to_string(p->width) + "x" + std::to_string(p->height);
    if (scale > 1) text += " (1/2)";
    Map label = type.Text(Face::kMono, text, 11);
    const int w = std::max(p->width / scale, label.width), h = p->height / scale + kLabel;
    if (x + w + kGap > kSheetW) {
      // A new shelf under the tallest picture of this one.
      x = kGap;
      y += shelf + kGap;
      shelf = 0;
    }
    places.push_back({p, x, y, scale, std::move(label)});
    x += w + kGap;
    shelf = std::max(shelf, h);
  }
  const int sheetHeight = y + shelf + kGap;
  Canvas sheet(kSheetW, sheetHeight, Hex(0x24282e));
  for (const Place& pl : places) {
    const Picture& p = *pl.picture;
    const int w = p.width / pl.scale, h = p.height / pl.scale;
    for (int py = -1; py <= h; ++py)
      for (int px = -1; px <= w; ++px)
        if (py < 0 || px < 0 || py == h || px == w) sheet.At(pl.x + px, pl.y + py) = Hex(0x5a606a);
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        const std::size_t i = (std::size_t(py * pl.scale) * p.width + px * pl.scale) * 3;
        sheet.At(pl.x + px, pl.y + py) = Rgb{p.rgb[i] / 255.0f, p.rgb[i + 1] / 255.0f, p.rgb[i + 2] / 255.0f};
      }
    }
    sheet.Paint(pl.label, pl.x, pl.y + h + 4, Hex(0xd8dce4));
  }
  *width = kSheetW;
  *height = sheetHeight;
  return sheet.Bytes();
}

std::vector<std::uint8_t> BuildIcon(int size) {
  Typesetter type;
  Canvas c(size, size);
  const float mid = float(size) * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (float(x) - mid) / mid, dy = (float(y) - mid) / mid;
      c.At(x, y) = Mix(Hex(0x2a1458), Hex(0x06040e), Clamp01(std::sqrt(dx * dx + dy * dy) * 0.8f));
    }
  }
  const Map mark = ShowMark(type, int(float(size) * 0.84f));
  const TextLook look{
      .fill = [](float, float v) { return Ramp({Hex(0xfff4c0), Hex(0xffa030), Hex(0xff4070)}, v); },
      .bevel = 1.2f,
      .gloss = 0.5f,
      .glow = Hex(0xff5090),
      .glowRadius = std::max(2, size / 32),
      .glowStrength = 0.8f,
  };
  DrawTextCentred(c, mark, size / 2, size / 2, look);
  return c.Bytes();
}

}  // namespace sv::data
