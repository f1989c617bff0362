// Anti-aliased text from the DejaVu fonts through FreeType, as coverage
// maps, and the logo styling laid over it (glow, outline, gradient, bevel).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "picture_canvas.h"

namespace sv::data {

enum class Face { kSans, kSansBold, kSansCondensedBold, kSansOblique, kSansBoldOblique, kSerif, kSerifBold, kSerifItalic, kSerifBoldItalic, kMono, kMonoBold, kExtraLight };

class Typesetter {
 public:
  // Throws std::runtime_error when FreeType or a font cannot be opened.
  Typesetter();
  ~Typesetter();
  Typesetter(const Typesetter&) = delete;
  Typesetter& operator=(const Typesetter&) = delete;

  // The text's coverage cropped to its ink, one line. `tracking` adds pixels
  // between letters.
  Map Text(Face face, const std::string& text, int pixelSize, int tracking = 0);
  // The largest size (at most `maxSize`) whose ink fits maxWidth x maxHeight;
  // the smallest size (4) when none does.
  Map Fit(Face face, const std::string& text, int maxWidth, int maxHeight, int maxSize = 160, int tracking = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// How a piece of text is dressed. Unset parts (radius 0, opacity 0) are skipped.
struct TextLook {
  std::function<Rgb(float u, float v)> fill;  // u, v: 0..1 across the ink box
  float bevel = 0.0f;                         // strength of the light on the letters
  int bevelRadius = 2;
  float gloss = 0.0f;
  Rgb outline{};
  float outlineWidth = 0.0f;
  Rgb glow{};
  int glowRadius = 0;
  float glowStrength = 1.0f;
  Rgb shadow{};
  float shadowOpacity = 0.0f;
  int shadowDx = 2, shadowDy = 2, shadowBlur = 2;
  float grain = 0.0f;          // noise on the fill
  std::uint32_t seed = 1;
};

// Draws `ink` (a coverage map) with its top-left at (x, y).
void DrawText(Canvas& canvas, const Map& ink, int x, int y, const TextLook& look);
// Same, centred on (cx, cy).
void DrawTextCentred(Canvas& canvas, const Map& ink, int cx, int cy, const TextLook& look);

}  // namespace sv::data
