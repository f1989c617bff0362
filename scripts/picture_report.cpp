// The helper of scripts/picture-report.sh: reads a whole-show capture's raw
// frames (64000 little-endian RGB565 values each) on standard input, finds
// each frame's song position the way the capture tool does (the row sounding
// at sample floor(k * 44100 / fps) of the module), sorts the frames into the
// stretches of the schedule and prints, per stretch, its colourfulness
// (Hasler and Suesstrunk: the spread and mean of the red-green and
// yellow-blue opponents), its contrast (the spread of the luma) and how
// banded it is (the share of the pixels, black left out, that lie in a
// horizontal run of one colour longer than 8 pixels), each averaged over the
// stretch's frames.
//
//   picture_report PUMP2.XM [FPS] < show.raw
//   picture_report - < frames.raw      (all frames as one stretch)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/frame.h"
#include "driver/schedule.h"
#include "platform/offline_music.h"
#include "picture_art.h"

namespace {

constexpr int kPixels = sv::kScreenPixels;

struct Stretch {
  std::string name;
  int low, high;  // song positions (low, high]
};

// The schedule's chapters in show order, the opening (nothing drawn) left
// out. The fade-in window is split by the frame count, as the show splits
// it: slot 10 while the level is below full. The title cards are the first,
// the words between and the last.
std::vector<Stretch> Stretches() {
  std::vector<Stretch> out;
  for (const sv::Chapter& c : sv::kChapters) {
    switch (c.kind) {
      case sv::ChapterKind::kNothing: break;
      case sv::ChapterKind::kPicture: out.push_back({"fog picture", c.low, c.high}); break;
      case sv::ChapterKind::kFadeIn:
        out.push_back({"slot 10 fade-in", c.low, c.high});
        out.push_back({"slot 9 floor", c.low, c.high});
        break;
      case sv::ChapterKind::kTitleCards: {
        const auto& cards = sv::kTitleCards;
        out.push_back({"title plimsic", cards.front().low, cards.front().high});
        out.push_back({"title words", cards[1].low, cards[cards.size() - 2].high});
        out.push_back({"title streep", cards.back().low, cards.back().high});
        break;
      }
      case sv::ChapterKind::kEffect:
        out.push_back({"slot " + std::to_string(sv::SlotNumber(c.slot)) + (c.slot == sv::Slot::kSectors ? "+15" : ""),
                       c.low, c.high});
        break;
      case sv::ChapterKind::kClosingFade: out.push_back({"closing fade", c.low, 65536}); break;
    }
  }
  return out;
}
const std::vector<Stretch> kStretches = Stretches();
const int kStretchCount = int(kStretches.size());
constexpr int kFadeIn = 1, kFloor = 2;  // the split fade-in window's two stretches

// The greetings stacked over the corridor (slot 14): band n holds greeting
// n + 1 at rows 20 n on, flush right (the schedule's kGreetingStack).
constexpr int kGreetingWidth = 168;
constexpr int kGreetingHeights[10] = {30, 30, 30, 30, 30, 30, 30, 30, 30, 20};
// greet11, the headline, stays in the top left corner over the corridor.
constexpr int kHeadlineWidth = 148, kHeadlineHeight = 38;

// Relative luminance of a 565 pixel (sRGB, 0..1), as the contrast ratio
// (L1 + 0.05) / (L2 + 0.05) takes it.
double Luminance(std::uint16_t p) {
  const sv::Rgb8 c = sv::WidenRgb565(p);
  auto lin = [](int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
}

// Sums over the frames a greeting shows: the mean luminance of its
// letters (where the data builder's coverage of them is at least a half),
// of the rest of its plate and of the bricks in a band of six pixels
// around the plate.
struct GreetingSums {
  long frames = 0;
  double letters = 0, plate = 0, bricks = 0;
};

void MeasureGreeting(const std::vector<std::uint16_t>& frame, int band, const sv::data::Map& ink, GreetingSums* sums) {
  const int x0 = 320 - kGreetingWidth, y0 = 20 * band, y1 = y0 + kGreetingHeights[band];
  double letters = 0, plate = 0;
  long nl = 0, np = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < 320; ++x) {
      const double l = Luminance(frame[std::size_t(y) * 320 + x]);
      const float c = ink.Get(x - x0, y - y0);
      if (c >= 0.5f) {
        letters += l;
        ++nl;
      } else if (c == 0.0f) {
        plate += l;
        ++np;
      }
    }
  }
  letters /= double(std::max(nl, 1L));
  plate /= double(std::max(np, 1L));
  double bricks = 0;
  long n = 0;
  for (int y = std::max(0, y0 - 6); y < std::min(200, y1 + 6); ++y) {
    for (int x = x0 - 6; x < 320; ++x) {
      if (y >= y0 && y < y1 && x >= x0) continue;                  // the plate
      if (x < kHeadlineWidth && y < kHeadlineHeight) continue;      // the headline
      bricks += Luminance(frame[std::size_t(y) * 320 + x]);
      ++n;
    }
  }
  ++sums->frames;
  sums->letters += letters;
  sums->plate += plate;
  sums->bricks += bricks / std::max(n, 1L);
}

double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// Sums over the frames of one stretch.
struct Sums {
  long frames = 0;
  double colourfulness = 0, contrast = 0, bands = 0, brightness = 0;
  double low = 1e9, high = 0;  // the least and most colourful frame
};

int StretchOf(int position, long fadeInFrames) {
  if (sv::kFloorFadeIn.Holds(sv::SongPosition(position))) return fadeInFrames < sv::kFullFadeInLevel - 1 ? kFadeIn : kFloor;
  for (int s = 0; s < kStretchCount; ++s)
    if (s != kFadeIn && s != kFloor && position > kStretches[s].low && position <= kStretches[s].high) return s;
  return -1;  // before the fog: nothing is drawn
}

// Percent of the non-black pixels in runs of one value longer than 8.
double Bands(const std::vector<std::uint16_t>& frame) {
  long banded = 0, shown = 0;
  for (int y = 0; y < 200; ++y) {
    const std::uint16_t* row = &frame[std::size_t(y) * 320];
    for (int x = 0, end; x < 320; x = end) {
      for (end = x; end < 320 && row[end] == row[x];) ++end;
      if (row[x] == 0) continue;
      shown += end - x;
      if (end - x > 8) banded += end - x;
    }
  }
  return shown ? 100.0 * double(banded) / double(shown) : 0.0;
}

void Measure(const std::vector<std::uint16_t>& frame, double* colourfulness, double* contrast, double* brightness) {
  double rg = 0, yb = 0, rg2 = 0, yb2 = 0, y1 = 0, y2 = 0;
  for (std::uint16_t p : frame) {
    const sv::Rgb8 c = sv::WidenRgb565(p);
    const double r = c.r, g = c.g, b = c.b;
    const double a = r - g, o = 0.5 * (r + g) - b, y = 0.299 * r + 0.587 * g + 0.114 * b;
    rg += a;
    yb += o;
    rg2 += a * a;
    yb2 += o * o;
    y1 += y;
    y2 += y * y;
  }
  const double n = kPixels;
  const double mrg = rg / n, myb = yb / n, my = y1 / n;
  const double vrg = std::max(0.0, rg2 / n - mrg * mrg), vyb = std::max(0.0, yb2 / n - myb * myb);
  *colourfulness = std::sqrt(vrg + vyb) + 0.3 * std::sqrt(mrg * mrg + myb * myb);
  *contrast = std::sqrt(std::max(0.0, y2 / n - my * my));
  *brightness = my;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: picture_report PUMP2.XM [FPS] < show.raw\n");
    return 2;
  }
  const double fps = argc > 2 ? std::atof(argv[2]) : 70.0;
  const bool whole = std::string(argv[1]) == "-";
  std::ifstream in(whole ? "/dev/null" : argv[1], std::ios::binary);
  const std::vector<std::uint8_t> module((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sv::OfflineMusic music;
  std::string error;
  if (!whole && (!music.Load(module, &error) || !music.Start(false))) {
    std::fprintf(stderr, "picture_report: %s: %s\n", argv[1], error.empty() ? "cannot play" : error.c_str());
    return 1;
  }
  std::vector<Sums> sums(kStretchCount + 1);
  std::vector<std::uint8_t> bytes(kPixels * 2);
  std::vector<std::uint16_t> frame(kPixels);
  long fadeInFrames = 0;
  std::vector<GreetingSums> greetings(sv::kGreetingStack.size());
  std::vector<sv::data::Map> letters;
  if (!whole) {
    sv::data::Typesetter type;
    for (std::size_t g = 0; g < sv::kGreetingStack.size(); ++g) letters.push_back(sv::data::GreetingLetters(type, int(g) + 1));
  }
  long blackFrom = -1;  // the first frame of the closing fade from which every frame is black
  for (long k = 0; std::fread(bytes.data(), 1, bytes.size(), stdin) == bytes.size(); ++k) {
    const auto sample = static_cast<std::int64_t>(std::floor(double(k) * sv::kSampleRate / fps));
    const int position = whole ? 0 : music.At(sample).position;
    const int s = whole ? kStretchCount : StretchOf(position, fadeInFrames);
    if (sv::kFloorFadeIn.Holds(sv::SongPosition(position))) ++fadeInFrames;
    if (s < 0) continue;
    for (int i = 0; i < kPixels; ++i) frame[i] = std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (!whole && s == kStretchCount - 1) {
      bool black = true;
      for (std::uint16_t p : frame) black = black && p == 0;
      if (!black) blackFrom = -1;
      else if (blackFrom < 0) blackFrom = k;
    }
    double m, c, b;
    Measure(frame, &m, &c, &b);
    Sums& t = sums[s];
    ++t.frames;
    t.colourfulness += m;
    t.contrast += c;
    t.bands += Bands(frame);
    t.brightness += b;
    if (!whole && std::string(kStretches[s].name) == "slot 14") {
      for (const sv::Window<int>& g : sv::kGreetingStack) {
        if (g.Holds(sv::SongPosition(position))) {
          MeasureGreeting(frame, g.what, letters[std::size_t(g.what)], &greetings[std::size_t(g.what)]);
        }
      }
    }
    t.low = std::min(t.low, m);
    t.high = std::max(t.high, m);
  }
  std::printf("%-16s %7s %8s %14s %9s %7s %11s\n", "stretch", "frames", "colour", "(least..most)", "contrast", "bands",
              "brightness");
  for (int s = 0; s <= kStretchCount; ++s) {
    const Sums& t = sums[s];
    if (t.frames == 0) continue;
    const double n = double(t.frames);
    std::printf("%-16s %7ld %8.1f %6.1f..%-6.1f %9.1f %6.1f%% %11.1f\n", s < kStretchCount ? kStretches[s].name.c_str() : "all frames",
                t.frames, t.colourfulness / n, t.low, t.high, t.contrast / n, t.bands / n, t.brightness / n);
  }
  bool header = false;
  for (std::size_t g = 0; g < greetings.size(); ++g) {
    const GreetingSums& t = greetings[g];
    if (t.frames == 0) continue;
    if (!header) {
      std::printf("\ngreetings over the corridor: luminance of the letters, the rest of their plate and the bricks around it\n");
      std::printf("%-9s %7s %8s %7s %7s %16s %15s\n", "greeting", "frames", "letters", "plate", "bricks",
                  "letters:bricks", "letters:plate");
      header = true;
    }
    const double n = double(t.frames), l = t.letters / n, p = t.plate / n, b = t.bricks / n;
    std::printf("greet%02zu   %7ld %8.3f %7.3f %7.3f %14.1f:1 %13.1f:1\n", g + 1, t.frames, l, p, b, ContrastRatio(l, b),
                ContrastRatio(l, p));
  }
  if (blackFrom >= 0) {
    std::printf("closing fade: black from frame %ld, at %.3f s\n", blackFrom, double(blackFrom) / fps);
  }
  return 0;
}
