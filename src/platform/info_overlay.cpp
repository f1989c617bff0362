/*
 * Turns the facts about a frame into upper-case text lines and draws them with a bitmap font into
 * 32-bit pixels. InspectorLines makes the text, InspectorArea measures it and places the box in
 * the window, and DrawInspector fills a canvas with box and letters. The last two work out the
 * letter scale from the layout separately, so both need the same lines and layout for the text to
 * fit its box. Nothing is kept between calls.
 */
#include "platform/info_overlay.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

namespace sv {
namespace {

constexpr int kGlyphW = 5;
constexpr int kGlyphH = 7;
// One blank column separates letters, and three blank rows separate lines.
constexpr int kAdvance = kGlyphW + 1;
constexpr int kLineH = kGlyphH + 3;
constexpr int kPad = 3;  // around the text, in font pixels
constexpr std::uint32_t kText = 0xFFFFFFFFu;
constexpr std::uint32_t kBox = 0xB4000000u;  // black, about 70 % cover

// A letter as seven rows of five characters: '#' is a lit pixel, anything else leaves the box
// showing.
struct Glyph {
  char c;
  std::array<std::string_view, kGlyphH> rows;
};

// Only what the lines use.
constexpr Glyph kFont[] = {
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

const Glyph* Find(char c) {
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return nullptr;  // a space, or a letter the font lacks: left blank
}

// Window pixels per font pixel: one per 360 rows of picture, so the box
// keeps its small share of the picture at any size.
int FontScale(const PictureLayout& shown) { return std::max(1, shown.height / 360); }

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

std::vector<std::string> InspectorLines(const InspectorFacts& facts) {
  std::vector<std::string> lines;
  // The high byte is the order and the low byte the row: 2600 is 10 * 256 + 40, shown as "POS
  // 10/40 2600".
  lines.push_back("POS " + std::to_string(facts.position >> 8) + "/" + std::to_string(facts.position & 255) + " " +
                  std::to_string(facts.position));
  // Slots 11 and -1 become "11+FADE"; an empty list becomes "-".
  std::string slots;
  for (const int slot : facts.slots) {
    if (!slots.empty()) slots += "+";
    slots += slot < 0 ? std::string("FADE") : std::to_string(slot);
  }
  lines.push_back("SLOT " + (slots.empty() ? std::string("-") : slots));
  lines.push_back("FPS " + Fixed(facts.framesPerSecond, 1));
  lines.push_back("DRAW " + Fixed(facts.drawMs, 2) + " MS");
  lines.push_back("VOL " + std::to_string(facts.volume) + "%");
  if (facts.paused) lines.push_back("PAUSED");
  if (facts.seconds >= 0) {
    // Everything is taken from whole tenths, cut rather than rounded, so the seconds can never
    // show as 60. 101.75 s gives 1017 tenths: 1017 / 600 is 1 minute, 101 % 60 is 41 seconds, and
    // 7 tenths remain, "1:41.7". Seconds below ten get a leading zero.
    const int tenths = static_cast<int>(facts.seconds * 10);
    lines.push_back("TIME " + std::to_string(tenths / 600) + ":" + (tenths / 10 % 60 < 10 ? "0" : "") +
                    std::to_string(tenths / 10 % 60) + "." + std::to_string(tenths % 10));
  }
  // The chapters, the one the position lies in marked.
  int current = -1;
  // The last chapter in the list that starts at or before the position wins, so the starts must
  // rise through the list. Before the first start `current` stays -1 and no chapter is marked.
  for (std::size_t i = 0; i < facts.chapters.size(); ++i) {
    if (facts.chapters[i].start <= facts.position) current = static_cast<int>(i);
  }
  for (std::size_t i = 0; i < facts.chapters.size(); ++i) {
    std::string name = facts.chapters[i].name;
    // The font has capitals only. Bytes outside a to z pass unchanged, and those the font lacks
    // are drawn blank.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // Both prefixes are two characters long, which keeps the names in one column.
    lines.push_back((static_cast<int>(i) == current ? "> " : "  ") + name);
  }
  return lines;
}

WindowArea InspectorArea(const std::vector<std::string>& lines, const PictureLayout& shown, int windowW, int windowH) {
  // An empty area tells the caller that there is nothing to draw.
  if (lines.empty() || shown.width <= 0 || shown.height <= 0) return {};
  const int scale = FontScale(shown);
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  WindowArea area;
  area.x = shown.x + kPad * scale;
  area.y = shown.y + kPad * scale;
  // The -1 drops the blank column after the last letter, as the -3 below drops the gap under the
  // last line. Ten letters and six lines measure 10 * 6 - 1 + 6 = 65 by 6 * 10 - 3 + 6 = 63 font
  // pixels; on a picture 1080 rows high the scale is 3, so the box is 195 by 189 window pixels.
  area.width = (static_cast<int>(longest) * kAdvance - 1 + 2 * kPad) * scale;
  area.height = (static_cast<int>(lines.size()) * kLineH - 3 + 2 * kPad) * scale;
  // Cuts the box at the window's right and lower edges. A corner already past an edge makes a size
  // zero or negative, which the next test turns into an empty area.
  area.width = std::min(area.width, windowW - area.x);
  area.height = std::min(area.height, windowH - area.y);
  if (area.width <= 0 || area.height <= 0) return {};
  return area;
}

void DrawInspector(const std::vector<std::string>& lines, const PixelRows& canvas, const PictureLayout& shown) {
  const int scale = FontScale(shown);
  // The pitch counts pixels, not bytes, and may exceed the width; what lies past the width in a
  // row is left untouched.
  for (int y = 0; y < canvas.height; ++y) {
    std::fill_n(canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch, canvas.width, kBox);
  }
  for (std::size_t n = 0; n < lines.size(); ++n) {
    // Measured from the canvas's own corner, not the window's: at scale 2 the second line starts
    // at (3 + 10) * 2 = 26.
    const int top = (kPad + static_cast<int>(n) * kLineH) * scale;
    for (std::size_t i = 0; i < lines[n].size(); ++i) {
      const Glyph* glyph = Find(lines[n][i]);
      // A blank still takes its full advance, because `left` comes from the letter's index.
      if (glyph == nullptr) continue;
      const int left = (kPad + static_cast<int>(i) * kAdvance) * scale;
      for (int gy = 0; gy < kGlyphH; ++gy) {
        for (int gx = 0; gx < kGlyphW; ++gx) {
          if (glyph->rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)] != '#') continue;
          // Each lit font pixel becomes a block of scale by scale canvas pixels.
          for (int dy = 0; dy < scale; ++dy) {
            const int y = top + gy * scale + dy;
            // The canvas can be smaller than the text, since InspectorArea cuts the box to the
            // window. Coordinates here are never negative, so only the lower and right edges need
            // a test.
            if (y >= canvas.height) break;
            std::uint32_t* row = canvas.pixels + static_cast<std::ptrdiff_t>(y) * canvas.pitch;
            for (int dx = 0; dx < scale; ++dx) {
              const int x = left + gx * scale + dx;
              if (x < canvas.width) row[x] = kText;
            }
          }
        }
      }
    }
  }
}

}  // namespace sv
