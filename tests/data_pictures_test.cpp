// The show's pictures as the show sees them: drawn in-process, stored in a
// real archive, read back through the show's loaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "assets/archive.h"
#include "assets/picture_table.h"
#include "assets/pictures.h"
#include "effects/zoom_overlay.h"
#include "picture_art.h"
#include "pictures.h"
#include "support/fixture.h"

namespace sv {
namespace {

// Built once per test run: drawing everything takes about a second.
struct BuiltData {
  std::vector<data::Picture> pictures;
  std::vector<ArchiveMember> members;
  test::TempDir dir;
  PictureSource source;

  BuiltData() : pictures(data::BuildPictures()), members(data::BuildArchiveMembers(pictures)) {
    source.archive.path = dir.File("pvorn.qpk");
    source.errors = stderr;
    std::string error;
    if (!WriteArchive(source.archive.path, members, &error)) ADD_FAILURE() << error;
  }
  const data::Picture& Drawn(const std::string& name) const {
    for (const auto& p : pictures)
      if (p.name == name) return p;
    std::abort();
  }
};

const BuiltData& Data() {
  static const auto* built = new BuiltData();
  return *built;
}

std::vector<std::string> EffectPictures() {
  return {"fdt.jpg", "fab.jpg", "mech.jpg", "silver.jpg", "ranzig2.jpg", "ranzig3.jpg", "fdf.jpg",
          "zm_s4.jpg", "zm_qrb.jpg", "zm_vornm.jpg"};
}

std::vector<std::string> AllPictures() {
  std::vector<std::string> names(kPictureMembers.begin(), kPictureMembers.end());
  for (const auto& n : EffectPictures()) names.push_back(n);
  return names;
}

TEST(DataPictures, EveryMemberIsAThreeComponentJpegOfItsDrawnSize) {
  const auto& d = Data();
  EXPECT_EQ(d.members.size(), AllPictures().size() + 1);  // and fire.col
  for (const auto& name : AllPictures()) {
    SCOPED_TRACE(name);
    const DecodedJpeg j = DecodeJpegMember(d.source, name.c_str());
    ASSERT_TRUE(j.Ok());
    EXPECT_EQ(j.components, 3);
    EXPECT_EQ(j.width, d.Drawn(name).width);
    EXPECT_EQ(j.height, d.Drawn(name).height);
  }
}

// Every picture's size against where the show puts it: exact sizes for the
// full-screen pictures and textures, and for placed ones the room they have.
TEST(DataPictures, SizesFitTheirPlaces) {
  struct Room {
    std::string name;
    int width, height;          // exact when non-zero
    int maxWidth, maxHeight;  // otherwise at most this
  };
  std::vector<Room> rooms = {
      {"plimsic.jpg", 320, 200, 0, 0}, {"we.jpg", 320, 200, 0, 0},      {"call.jpg", 320, 200, 0, 0},
      {"it.jpg", 320, 200, 0, 0},      {"vmach.jpg", 320, 200, 0, 0},   {"streep.jpg", 320, 200, 0, 0},
      {"qrb-fog.jpg", 320, 200, 0, 0}, {"brandt!.jpg", 320, 200, 0, 0}, {"mech.jpg", 320, 200, 0, 0},
      {"silver.jpg", 320, 200, 0, 0},  {"fab.jpg", 640, 400, 0, 0},     {"fdt.jpg", 256, 256, 0, 0},
      {"fdf.jpg", 256, 256, 0, 0},     {"ranzig2.jpg", 256, 256, 0, 0}, {"ranzig3.jpg", 256, 256, 0, 0},
      // Corners and edges over the circling window: inside the frame.
      {"greet11.jpg", 0, 0, 150, 40},  {"greet12.jpg", 0, 0, 320, 200}, {"greet13.jpg", 0, 0, 320, 200},
      {"greet14.jpg", 0, 0, 320, 100}, {"greet15.jpg", 0, 0, 320, 90},  {"greet16.jpg", 0, 0, 320, 150},
      // Zoomed marks, whole at 1:1 about their centres (160, 50), (160, 100), (160, 150).
      {"zm_s4.jpg", 0, 0, 320, 100},   {"zm_qrb.jpg", 0, 0, 320, 200},  {"zm_vornm.jpg", 0, 0, 320, 100},
  };
  for (int n = 0; n < 10; ++n) {
    const std::string name = "greet" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1) + ".jpg";
    rooms.push_back({name, 0, 0, 320, 200 - 20 * n});
  }
  // Numbered overlays must not be moved by the clamp: x + w <= 319, y + h <= 199.
  const int kOverlayX[] = {10, 10, 10, 10, 10, 10, 200, 200, 200, 200, 200};
  const int kOverlayY[] = {10, 30, 50, 70, 90, 110, 10, 30, 50, 70, 90};
  for (int k = 0; k < 11; ++k)
    rooms.push_back({std::to_string(k + 1) + ".jpg", 0, 0, 319 - kOverlayX[k], 199 - kOverlayY[k]});

  const auto& d = Data();
  std::map<std::string, HicolorPicture> loaded;
  for (const Room& room : rooms) {
    SCOPED_TRACE(room.name);
    const HicolorPicture p = LoadHicolorPicture(d.source, room.name.c_str());
    ASSERT_FALSE(p.Empty());
    if (room.width) {
      EXPECT_EQ(p.width, room.width);
      EXPECT_EQ(p.height, room.height);
    } else {
      EXPECT_GT(p.width, 0);
      EXPECT_GT(p.height, 0);
      EXPECT_LE(p.width, room.maxWidth);
      EXPECT_LE(p.height, room.maxHeight);
    }
    loaded[room.name] = p;
  }
  // "greetings" sits top left while the right-aligned stack runs down the
  // right: no band that shares its rows may reach into it.
  const HicolorPicture& head = loaded["greet11.jpg"];
  for (int n = 0; n < 10; ++n) {
    const std::string name = "greet" + std::string(n < 9 ? "0" : "") + std::to_string(n + 1) + ".jpg";
    if (20 * n < head.height) {
      EXPECT_LE(head.width, 320 - loaded[name].width) << name;
    }
  }
}

// Rows and columns that lie more than `reach` pixels (either way) from every
// non-black pixel of the drawing.
std::vector<bool> FarFromInk(const data::Picture& p, int reach) {
  const int w = p.width, h = p.height;
  std::vector<bool> ink(std::size_t(w) * h), nearRow(ink.size()), near(ink.size());
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = p.rgb[i * 3] || p.rgb[i * 3 + 1] || p.rgb[i * 3 + 2];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dx = -reach; dx <= reach && !nearRow[y * w + x]; ++dx)
        nearRow[y * w + x] = x + dx >= 0 && x + dx < w && ink[y * w + x + dx];
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int dy = -reach; dy <= reach && !near[y * w + x]; ++dy)
        near[y * w + x] = y + dy >= 0 && y + dy < h && nearRow[(y + dy) * w + x];
  std::vector<bool> far(ink.size());
  for (std::size_t i = 0; i < far.size(); ++i) far[i] = !near[i];
  return far;
}

// Black is see-through in the numbered overlays and the zoomed marks, so the
// background must come out of the decoder exactly black, not JPEG-grey.
TEST(DataPictures, KeyedBackgroundsDecodeToExactBlack) {
  const auto& d = Data();
  std::vector<std::string> keyed = {"zm_s4.jpg", "zm_qrb.jpg", "zm_vornm.jpg"};
  for (int k = 1; k <= 11; ++k) keyed.push_back(std::to_string(k) + ".jpg");
  for (const auto& name : keyed) {
    SCOPED_TRACE(name);
    const auto& drawn = d.Drawn(name);
    const std::vector<bool> far = FarFromInk(drawn, 8);
    const HicolorPicture packed = LoadHicolorPicture(d.source, name.c_str());
    const PlanePicture planes = LoadPlanePicture(d.source, name.c_str());
    ASSERT_EQ(packed.pixels.size(), far.size());
    ASSERT_EQ(planes.PixelCount(), far.size());
    int background = 0, shown = 0, leaks = 0;
    for (std::size_t i = 0; i < far.size(); ++i) {
      shown += packed.pixels[i] != 0;
      if (!far[i]) continue;
      ++background;
      // The zoom draws every non-zero red texel, so there the plane itself must be 0.
      const bool zoomed = name.starts_with("zm_");
      if (packed.pixels[i] != 0 || (zoomed && planes.red[i] != 0)) ++leaks;
    }
    EXPECT_EQ(leaks, 0);
    EXPECT_GT(background, 0);  // there is a margin at all
    EXPECT_GT(shown, int(far.size() / 20));  // and something to see
  }
}

TEST(DataPictures, ZoomedMarksAreGrey) {
  const auto& d = Data();
  for (const char* name : {"zm_s4.jpg", "zm_qrb.jpg", "zm_vornm.jpg"}) {
    SCOPED_TRACE(name);
    const PlanePicture p = LoadPlanePicture(d.source, name);
    ASSERT_FALSE(p.Empty());
    EXPECT_EQ(p.red, p.green);
    EXPECT_EQ(p.red, p.blue);
  }
}

// Every greeting's letters stand off their own plate, as the show gets them
// (decoded, in 565), under the coverage the picture report measures them
// by: a contrast ratio of relative luminances, (L1 + 0.05) / (L2 + 0.05).
// A coverage that missed the drawn letters would mix them with the plate.
TEST(DataPictures, GreetingLettersStandOffTheirPlates) {
  const auto& d = Data();
  data::Typesetter type;
  auto luminance = [](Pixel p) {
    const Rgb8 c = WidenRgb565(p);
    auto lin = [](int v) {
      const double x = v / 255.0;
      return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  for (int n = 1; n <= 16; ++n) {
    const std::string name = kPictureMembers[std::size_t(kGreet01 + n - 1)];
    SCOPED_TRACE(name);
    const HicolorPicture shown = LoadHicolorPicture(d.source, name.c_str());
    const data::Map ink = data::GreetingLetters(type, n);
    ASSERT_EQ(ink.width, shown.width);
    ASSERT_EQ(ink.height, shown.height);
    double letters = 0, plate = 0;
    int nl = 0, np = 0;
    for (int y = 0; y < ink.height; ++y) {
      for (int x = 0; x < ink.width; ++x) {
        const double l = luminance(shown.pixels[std::size_t(y) * shown.width + x]);
        if (ink.At(x, y) >= 0.5f) {
          letters += l;
          ++nl;
        }
        if (ink.At(x, y) == 0.0f) {
          plate += l;
          ++np;
        }
      }
    }
    ASSERT_GT(nl, 0);
    letters /= nl;
    plate /= np;
    const double ratio = (std::max(letters, plate) + 0.05) / (std::min(letters, plate) + 0.05);
    EXPECT_GE(ratio, 2.5) << letters << " against " << plate;
  }
}

// The finale's mark grows until a texel is wider than the screen: it must be
// loose letters, mostly see-through, that sweep out past the edges, not a
// plate whose one grey walls the frame. Drawn as slot 15 draws it, at every
// zoom it passes through while it grows.
TEST(DataPictures, FinaleMarkSweepsPastInsteadOfWallingTheFrame) {
  const auto& d = Data();
  const PlanePicture p = LoadPlanePicture(d.source, "zm_vornm.jpg");
  ASSERT_FALSE(p.Empty());
  const auto clear = std::count(p.red.begin(), p.red.end(), std::uint8_t{0});
  EXPECT_GT(clear, std::ptrdiff_t(p.red.size() / 2));

  ZoomOverlayEffect::ZoomSprite sprite;
  sprite.plane = p.red;
  sprite.width = d.Drawn("zm_vornm.jpg").width;
  sprite.height = d.Drawn("zm_vornm.jpg").height;
  for (int row = 0; row < sprite.height; ++row) sprite.rows.push_back(row * sprite.width);
  sprite.centreX = 160;
  sprite.centreY = 150;
  std::vector<Pixel> pixels(kScreenPixels);
  for (sprite.zoom = 256; sprite.zoom > 0; sprite.zoom -= 3) {
    SCOPED_TRACE(sprite.zoom);
    // A colour the grey mark cannot draw, so that every pixel it writes shows.
    std::fill(pixels.begin(), pixels.end(), Pixel{0x0001});
    ZoomOverlayEffect::DrawZoomSprite(FrameBuffer(pixels.data(), kScreenPixels), sprite);
    std::map<Pixel, int> tones;
    for (Pixel v : pixels)
      if (v != 0x0001) ++tones[v];
    int flat = 0;
    for (const auto& [tone, count] : tones) flat = std::max(flat, count);
    EXPECT_LE(flat, kScreenPixels / 2);
  }
}

// Percent of a shown picture's non-black pixels that lie in a row's run of
// one colour longer than 8 pixels: a band the eye picks out.
double BandedPercent(const HicolorPicture& shown) {
  std::size_t banded = 0, lit = 0;
  for (int y = 0; y < shown.height; ++y) {
    const std::uint16_t* row = shown.pixels.data() + std::size_t(y) * shown.width;
    for (int x = 0, end; x < shown.width; x = end) {
      for (end = x; end < shown.width && row[end] == row[x];) ++end;
      if (row[x] == 0) continue;
      lit += std::size_t(end - x);
      if (end - x > 8) banded += std::size_t(end - x);
    }
  }
  return lit ? 100.0 * double(banded) / double(lit) : 0.0;
}

// The frame is RGB565 and the cards, logos and overlays are copied into it
// 1:1, so they are dithered for it: a gradient becomes a fine mix of
// neighbouring 565 steps instead of bands, and the JPEG, though lossy,
// keeps it mixed.
TEST(DataPictures, OneToOnePicturesAreDitheredForTheirFrame) {
  auto colours = [](const std::vector<std::uint8_t>& rgb) {
    std::set<Pixel> seen;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(PackRgb565(rgb[i], rgb[i + 1], rgb[i + 2]));
    return seen.size();
  };
  const auto& d = Data();
  data::Typesetter type;
  const data::Canvas fog = data::DrawFogCard(type);
  const std::size_t plain = colours(fog.Bytes());
  EXPECT_GT(colours(fog.DitheredBytes()), plain);
  // As the show gets it, decoded: still more 565 colours than undithered,
  // and few pixels of its smooth fog in a band.
  const DecodedJpeg fogShown = DecodeJpegMember(d.source, "qrb-fog.jpg");
  EXPECT_GT(colours(fogShown.rgb), plain);
  EXPECT_LT(BandedPercent(LoadHicolorPicture(d.source, "qrb-fog.jpg")), 10.0);

  // Every dithered picture: undithered, their gradients and glows leave a
  // third or more of the lit pixels in bands.
  int dithered = 0;
  for (const auto& p : d.pictures) {
    if (!p.dithered) continue;
    SCOPED_TRACE(p.name);
    ++dithered;
    const HicolorPicture shown = LoadHicolorPicture(d.source, p.name.c_str());
    ASSERT_EQ(shown.pixels.size(), std::size_t(p.width) * p.height);
    EXPECT_LT(BandedPercent(shown), 20.0);  // letters' faces lit to plain white are flat by design
  }
  // The driver's pictures, the window's and the ring's, and the cells and
  // the three zoom marks, whose stretches band without a dither.
  EXPECT_EQ(dithered, 35 + 2 + 1 + 3);
}

// The textures are read with coordinates wrapped at 256: the step across the
// wrap must look like the steps at the quarter lines inside the tile (where
// panels and bricks have their joints too, since their sizes divide 64). A
// tile that does not wrap jumps between two unrelated lines there.
TEST(DataPictures, TexturesTileWithoutSeams) {
  const auto& d = Data();
  for (const char* name : {"fdt.jpg", "fdf.jpg", "ranzig2.jpg", "ranzig3.jpg"}) {
    SCOPED_TRACE(name);
    const PlanePicture p = LoadPlanePicture(d.source, name);
    ASSERT_EQ(p.PixelCount(), 65536u);
    auto at = [&](int x, int y) { return int(p.red[y * 256 + x]) + p.green[y * 256 + x] + p.blue[y * 256 + x]; };
    // Mean step between columns a and b, and between rows a and b.
    auto columnStep = [&](int a, int b) {
      double sum = 0;
      for (int y = 0; y < 256; ++y) sum += std::abs(at(a, y) - at(b, y));
      return sum / 256;
    };
    auto rowStep = [&](int a, int b) {
      double sum = 0;
      for (int x = 0; x < 256; ++x) sum += std::abs(at(x, a) - at(x, b));
      return sum / 256;
    };
    double columns = 0, rows = 0;
    for (int i : {63, 127, 191}) columns = std::max(columns, columnStep(i, i + 1)), rows = std::max(rows, rowStep(i, i + 1));
    EXPECT_LE(columnStep(255, 0), 1.3 * columns + 3.0);
    EXPECT_LE(rowStep(255, 0), 1.3 * rows + 3.0);
  }
}

TEST(DataPictures, FirePaletteRunsFromBlackThroughRedToWhite) {
  const auto& d = Data();
  std::FILE* f = OpenArchiveMember(d.source.archive, "FIRE.COL");
  ASSERT_NE(f, nullptr);
  std::vector<int> bytes;
  for (int c; (c = std::fgetc(f)) != EOF && bytes.size() < 2000;) bytes.push_back(c);
  std::fclose(f);
  ASSERT_GE(bytes.size(), 776u);
  const auto& member = d.members.back();
  EXPECT_EQ(member.name, "fire.col");
  EXPECT_EQ(member.data.size(), 776u);
  auto entry = [&](int n, int channel) { return bytes[8 + 3 * n + (2 - channel)]; };  // stored blue, green, red
  EXPECT_EQ(entry(0, 0) + entry(0, 1) + entry(0, 2), 0);
  for (int c = 0; c < 3; ++c) EXPECT_GE(entry(255, c), 250);
  for (int n = 0; n < 256; ++n) {
    SCOPED_TRACE(n);
    EXPECT_GE(entry(n, 0), entry(n, 1));  // red leads, then green (orange), then blue (white)
    EXPECT_GE(entry(n, 1), entry(n, 2));
    for (int c = 0; n > 0 && c < 3; ++c) EXPECT_GE(entry(n, c), entry(n - 1, c));
  }
  EXPECT_GE(entry(100, 0), 200);  // a real red before the orange sets in
  EXPECT_LE(entry(100, 1), 80);
}

// A second build from scratch gives the very bytes of the first.
TEST(DataPictures, SameBytesOnEveryBuild) {
  const auto again = data::BuildArchiveMembers();
  const auto& first = Data().members;
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(again[i].name, first[i].name);
    EXPECT_TRUE(again[i].data == first[i].data) << first[i].name;
  }
}

}  // namespace
}  // namespace sv
