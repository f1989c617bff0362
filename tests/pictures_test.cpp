/*
 * Turns archive members into pictures through the hicolor and plane loaders and checks the pixels,
 * the console text and the error stream. A LoaderFixture is built from a list of members, hands
 * out the source that the loaders read from, and collects both texts for comparison afterwards.
 * The loaders report a failed or stopped load by an empty picture, so the tests look at Empty()
 * first and at the messages second. The last test needs no archive: it hands picture structs
 * straight to the functions that guarantee a minimum number of pixels.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/archive_writer.h"
#include "assets/jpeg_writer.h"
#include "assets/pictures.h"
#include "common/frame.h"
#include "support/fixture.h"
#include "support/loader_fixture.h"

namespace sv {
namespace {

using test::LoaderFixture;

// A valid JPEG whose frame header claims another size.
std::vector<std::uint8_t> WithClaimedSize(std::vector<std::uint8_t> jpeg, int width, int height) {
  // The bound keeps jpeg[i + 8], the last byte written below, inside the vector.
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
    // FF C0 and FF C1 open a baseline or extended sequential frame header; a progressive one (FF
    // C2) is not looked for, and such a file comes back unchanged.
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC1)) {
      // After the marker come two length bytes and one precision byte, so the height starts at
      // offset 5 and the width at 7, high byte first. 60000 is 0xEA60 and is stored as EA 60.
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// Both loaders have to fail alike: each case runs once per layout and must give an empty picture,
// the exact console text and an error stream that contains the expected words.
TEST(PictureLoaders, FailuresSayWhatWentWrong) {
  const auto good = test::Jpeg(test::NoiseRgb(16, 16, 1), 16, 16);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> member;  // stored as "pic.jpg"; empty: not stored
    // Compared whole, so an extra or missing console line fails the case.
    std::string console;
    // Looked for as a part of the error stream; an empty string is found in any text, so those
    // cases leave the errors unchecked.
    std::string errorsInclude;
  };
  // Saved memory and time bombs: a progressive picture of 28672x28672 (its
  // coefficients alone would take 4.9 GB) and one of 4096x4096 with 4000
  // scans.
  const auto saved = [](const char* name) {
    // Read from the source tree at run time, so the test needs the sources in place and not just
    // the built program.
    return test::ReadFile((test::SourceDir() / "fuzz" / "regressions" / "pictures" / name).string());
  };
  const Case cases[] = {
      {"missing member", {}, "Error reading jpeg-file\r\n", "can't open pic.jpg\n"},
      {"not a JPEG", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, "Error reading jpeg-file\r\n", "Not a JPEG file"},
      {"greyscale JPEG", test::GreyJpeg(16, 16, 128),
       "Grayscale images are not supported.\r\nError reading jpeg-file\r\n",
       "pic.jpg: Grayscale images are not supported; it is a greyscale JPEG: the show needs a colour (three-component) "
       "JPEG, even for a grey picture: convert it, for example with: convert pic.jpg -type TrueColor"},
      // Faults a person can mend say how, instead of libjpeg's words.
      {"a PNG under a JPEG name", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
       "Error reading jpeg-file\r\n",
       "pic.jpg: is a PNG picture, not a JPEG: convert it, for example with: convert picture.png -quality 95 "
       "-type TrueColor pic.jpg\n"},
      {"a CMYK JPEG", EncodeJpeg(std::vector<std::uint8_t>(16 * 16 * 4, 60), 16, 16, 4, 90),
       "Error reading jpeg-file\r\n", "pic.jpg: is a CMYK JPEG (made for print): the show needs an RGB colour JPEG"},
      {"header cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 20), "Error reading jpeg-file\r\n", ""},
      {"absurd claimed size", WithClaimedSize(good, 60000, 60000),
       "Not enough memory to load jpeg image.\r\nError reading jpeg-file\r\n", ""},
      {"progressive, refused at its header", saved("huge_progressive.jpg"),
       "Not enough memory to load jpeg image.\r\nError reading jpeg-file\r\n",
       "a 28672x28672 picture is larger than 4096x4096\n"},
      {"progressive, too many scans", saved("many_scans.jpg"), "Error reading jpeg-file\r\n",
       "more than 256 scans in one picture\n"},
  };
  for (const Case& c : cases) {
    // The archive holds another member in every case, so "missing member" tests a failed lookup
    // and not an empty archive.
    std::vector<ArchiveMember> members = {{"other.bin", {'x'}}};
    if (!c.member.empty()) members.push_back({"pic.jpg", c.member});
    for (int layout = 0; layout < 2; ++layout) {
      // A fresh fixture for each layout: with a shared one, the second load would be compared
      // against the text of both.
      LoaderFixture fixture(members);
      const bool empty = layout == 0 ? LoadHicolorPicture(fixture.Source(), "pic.jpg").Empty()
                                     : LoadPlanePicture(fixture.Source(), "pic.jpg").Empty();
      EXPECT_TRUE(empty) << c.what;
      EXPECT_EQ(fixture.Console(), c.console) << c.what;
      EXPECT_NE(fixture.Errors().find(c.errorsInclude), std::string::npos) << c.what << ": " << fixture.Errors();
    }
  }
}

// A picture of the show that decodes but will not show as meant: the
// loader takes it as before, and the error stream says what the show does
// with it and what to do.
TEST(PictureLoaders, SayWhatTheShowDoesWithAPictureOfTheWrongKind) {
  // Evenly grey up to its edge. It is stored under two names below, to show that the complaint
  // about the background depends on the member's name and not on the pixels alone.
  std::vector<std::uint8_t> greyBox = test::SolidRgb(40, 20, 128, 128, 128);
  struct Case {
    const char* member;
    std::vector<std::uint8_t> jpeg;
    // The whole error stream, not a part of it; empty means that the loader must stay silent.
    std::string errors;
  };
  // The tunnel texture is judged by its pixel count: 128x128 gives 16384, short of the 65536
  // needed, while 256x300 gives 76800 and can be cut to its top.
  const Case cases[] = {
      {"fdt.jpg", test::Jpeg(test::NoiseRgb(128, 128, 1), 128, 128),
       "fdt.jpg: 128x128, the tunnel texture needs 256x256: too few pixels, so the show draws black instead; make it "
       "exactly 256x256, for example with: convert fdt.jpg -resize '256x256!' fdt.jpg\n"},
      {"fdt.jpg", test::Jpeg(test::NoiseRgb(256, 300, 1), 256, 300),
       "fdt.jpg: 256x300, the tunnel texture needs 256x256: only its top 256x256 is shown; make it exactly 256x256, "
       "for example with: convert fdt.jpg -resize '256x256!' fdt.jpg\n"},
      {"3.jpg", test::Jpeg(greyBox, 40, 20),
       "3.jpg: its background is not exactly black (its edge is mostly 128,128,128): only pixels that are exactly "
       "black (red and blue below 8, green below 4) are see-through, so it shows as a box; make the background pure "
       "black (0,0,0) and save at quality 95 or more, so that JPEG's noise does not lift it\n"},
      {"greet11.jpg", test::Jpeg(greyBox, 40, 20), ""},  // greetings are not keyed
      {"fdt.jpg", test::Jpeg(test::NoiseRgb(256, 256, 1), 256, 256), ""},
  };
  for (const Case& c : cases) {
    LoaderFixture fixture({{c.member, c.jpeg}});
    // A warning is not a failure: the picture is returned and the console stays empty even where
    // the error stream has advice.
    EXPECT_FALSE(LoadHicolorPicture(fixture.Source(), c.member).Empty()) << c.member;
    EXPECT_EQ(fixture.Console(), "");
    EXPECT_EQ(fixture.Errors(), c.errors);
  }
}

TEST(PictureLoaders, AStopEndsALoadQuietly) {
  LoaderFixture fixture({{"pic.jpg", test::Jpeg(test::NoiseRgb(64, 64, 2), 64, 64)}});
  // Declared before the source, whose callback holds a reference to it.
  int asked = 0;
  PictureSource source = fixture.Source();
  // Answers no twice and yes from the third question on.
  source.stopped = [&asked] { return ++asked >= 3; };
  EXPECT_TRUE(LoadHicolorPicture(source, "pic.jpg").Empty());
  // Fewer than 3 would mean that the load finished or failed before the stop; more, that it went
  // on after being told to end.
  EXPECT_EQ(asked, 3) << "the load goes on until the stop and ends at once";
  // A stopped load gives the same empty picture as a failed one, but without "Error reading
  // jpeg-file".
  EXPECT_EQ(fixture.Console(), "");
}

TEST(PictureLoaders, TruncatedPictureDecodesAsFarAsItGoes) {
  const auto good = test::Jpeg(test::NoiseRgb(64, 64, 2), 64, 64);
  // Half of the file keeps the frame header, so the size is known and only picture data is lost; a
  // cut inside the header is a failure, as tested above.
  LoaderFixture fixture({{"pic.jpg", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2)}});
  const HicolorPicture picture = LoadHicolorPicture(fixture.Source(), "pic.jpg");
  EXPECT_EQ(picture.width, 64);
  EXPECT_EQ(picture.height, 64);
  // The buffer has its full 4096 pixels even though the data ran out, so code that indexes by
  // width and height stays within it.
  EXPECT_EQ(picture.pixels.size(), 64u * 64u);
  EXPECT_EQ(fixture.Console(), "");
}

TEST(PictureLoaders, ProduceBothLayoutsOfTheSamePixels) {
  LoaderFixture fixture({{"tex.jpg", test::Jpeg(test::NoiseRgb(256, 256, 3), 256, 256)},
                         {"red.jpg", test::Jpeg(test::SolidRgb(16, 8, 255, 0, 0), 16, 8)},
                         {"white.jpg", test::Jpeg(test::SolidRgb(16, 8, 255, 255, 255), 16, 8)}});
  const PlanePicture planes = LoadPlanePicture(fixture.Source(), "tex.jpg");
  EXPECT_EQ(planes.PixelCount(), 65536u);
  EXPECT_EQ(planes.green.size(), 65536u);
  EXPECT_EQ(planes.blue.size(), 65536u);
  EXPECT_EQ(planes.width, 256);
  EXPECT_EQ(planes.height, 256);
  const HicolorPicture hicolor = LoadHicolorPicture(fixture.Source(), "tex.jpg");
  ASSERT_EQ(hicolor.pixels.size(), 65536u);
  // 97 shares no factor with the width of 256, so the 676 samples move across the columns instead
  // of staying in a few.
  for (std::size_t i = 0; i < 65536; i += 97) {
    EXPECT_EQ(hicolor.pixels[i], PackRgb565(planes.red[i], planes.green[i], planes.blue[i])) << i;
  }
  const HicolorPicture red = LoadHicolorPicture(fixture.Source(), "red.jpg");
  EXPECT_EQ(red.width, 16);
  EXPECT_EQ(red.height, 8);
  // Full red fills the top five bits: 31 << 11 is 0xF800.
  EXPECT_EQ(red.pixels[0], 0xF800);
  // Stored as "white.jpg", so this also checks that the lookup ignores case.
  EXPECT_EQ(LoadHicolorPicture(fixture.Source(), "WHITE.JPG").pixels[5], 0xFFFF);
}

TEST(PictureLoaders, UndersizedPicturesAreReplacedByZeros) {
  PlanePicture small;
  small.red.assign(100, 7);
  small.green.assign(100, 7);
  small.blue.assign(100, 7);
  small.width = small.height = 10;
  // 100 pixels are fewer than 256 * 256, so the old content is dropped, not padded: red[0] turns
  // from 7 to 0.
  EnsurePlanePixels(small, 256, 256);
  EXPECT_EQ(small.PixelCount(), 65536u);
  EXPECT_EQ(small.red[0], 0);
  HicolorPicture none;
  // A picture that failed to load is empty and takes the same path, which gives the effects a
  // black picture of 64000 pixels.
  EnsureHicolorPixels(none, 320, 200);
  EXPECT_EQ(none.pixels.size(), 64000u);
  PlanePicture big;
  big.red.assign(70000, 9);
  big.green.assign(70000, 9);
  big.blue.assign(70000, 9);
  // 70000 pixels are enough for 65536, so the content stays. No width or height is set here: the
  // number of pixels is what counts.
  EnsurePlanePixels(big, 256, 256);
  EXPECT_EQ(big.red[0], 9);
}

}  // namespace
}  // namespace sv
