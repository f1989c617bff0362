#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/archive_writer.h"
#include "assets/pictures.h"
#include "driver/pictures_ahead.h"
#include "driver/show.h"
#include "support/fixture.h"
#include "support/loader_fixture.h"

namespace sv {
namespace {

std::vector<std::uint8_t> Noise(int side, std::uint32_t seed) {
  return test::Jpeg(test::NoiseRgb(side, side, seed), side, side);
}

// A JPEG whose data stops halfway and then ends: libjpeg warns and greys
// the rest, so it decodes.
std::vector<std::uint8_t> CutOff(std::vector<std::uint8_t> jpeg) {
  jpeg.resize(jpeg.size() / 2);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  return jpeg;
}

const std::vector<ArchiveMember> kMembers = {
    {"good.jpg", Noise(64, 1)},
    {"cut.jpg", CutOff(Noise(64, 2))},
    {"notjpeg.jpg", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}},
    {"grey.jpg", test::GreyJpeg(16, 16, 90)},
    {"twice.jpg", Noise(32, 3)},
    {"unlisted.jpg", Noise(16, 4)},
};
// What the run would load, in order: twice.jpg by two steps.
const std::vector<const char*> kLoads = {"good.jpg", "cut.jpg", "notjpeg.jpg", "grey.jpg", "twice.jpg", "twice.jpg"};

// The archive, a console and an error stream, as a run's loaders see them.
class Loaders : public test::LoaderFixture {
 public:
  Loaders() : LoaderFixture(kMembers) {}
  std::string Said() { return Console() + "|" + Errors(); }
};

TEST(PicturesAhead, HandsOverOnlyCleanDecodesAndEachOncePerLoad) {
  Loaders loaders;
  const PictureSource& plain = loaders.Source();
  PicturesAhead ahead(plain.archive, kLoads, 3);
  ASSERT_GT(ahead.Threads(), 0);
  ahead.WaitForAll();
  struct Case {
    const char* member;
    bool handedOver;
  };
  const Case cases[] = {
      {"good.jpg", true},      {"good.jpg", false},  // listed once
      {"cut.jpg", false},                           // libjpeg warned: the loader says so itself
      {"notjpeg.jpg", false},  {"grey.jpg", false},  {"twice.jpg", true},
      {"twice.jpg", true},     {"twice.jpg", false}, {"unlisted.jpg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const std::optional<DecodedJpeg> taken = ahead.Take(c.member);
    ASSERT_EQ(taken.has_value(), c.handedOver);
    if (!taken) continue;
    const DecodedJpeg own = DecodeJpegMember(PictureSource{plain.archive, nullptr, nullptr}, c.member);
    EXPECT_EQ(taken->rgb, own.rgb);
    EXPECT_EQ(taken->width, own.width);
    EXPECT_EQ(taken->height, own.height);
  }
}

// Whatever was decoded ahead, the loaders give the same pictures and say
// the same things in the same order as when they decode everything
// themselves; also with no thread to decode ahead.
TEST(PicturesAhead, LoadersGetAndSayTheSameAsWithoutThem) {
  std::vector<const char*> loads = kLoads;
  loads.push_back("twice.jpg");  // once more than listed
  loads.push_back("unlisted.jpg");
  Loaders own;
  std::vector<PlanePicture> expected;
  for (const char* member : loads) expected.push_back(LoadPlanePicture(own.Source(), member));
  ASSERT_FALSE(expected[1].Empty()) << "the cut-off picture is meant to decode, with a warning";
  for (const int threads : {0, 1, 4}) {
    SCOPED_TRACE(threads);
    Loaders loaders;
    PicturesAhead ahead(loaders.Source().archive, kLoads, threads);
    ahead.WaitForAll();
    loaders.Source().ahead = &ahead;
    for (std::size_t i = 0; i < loads.size(); ++i) {
      const PlanePicture picture = LoadPlanePicture(loaders.Source(), loads[i]);
      EXPECT_EQ(picture.red, expected[i].red) << loads[i];
      EXPECT_EQ(picture.blue, expected[i].blue) << loads[i];
    }
    EXPECT_EQ(loaders.Said(), own.Said());
  }
  EXPECT_NE(own.Said().find("premature end of data segment"), std::string::npos) << own.Said();
}

TEST(PicturesAhead, PutAwayWhileStillDecoding) {
  test::TempDir dir;
  ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), {{"large.jpg", Noise(1024, 5)}}));
  const std::vector<const char*> loads(40, "large.jpg");
  for (const bool takeOne : {false, true}) {
    auto ahead = std::make_unique<PicturesAhead>(Archive{dir.File("pvorn.qpk")}, loads, 4);
    if (takeOne) (void)ahead->Take("large.jpg");
    ahead.reset();  // must neither hang nor leak what was decoded
  }
}

// The list the show decodes ahead from is what the set-up steps and the
// picture table really load, in their order: a list out of step would
// decode pictures nobody takes while the loaders decode their own.
TEST(ShowPictureLoads, AreTheLoadsOfTheSetUpStepsAndThePictureTableInOrder) {
  class Recorder final : public DecodedAhead {
   public:
    std::optional<DecodedJpeg> Take(const char* member) override {
      asked.emplace_back(member);
      return std::nullopt;
    }
    std::vector<std::string> asked;
  } recorder;
  test::TempDir dir;
  PictureSource pictures{Archive{dir.File("no-archive.qpk")}, nullptr, nullptr};
  pictures.ahead = &recorder;
  NullConsole console;
  Random random;
  auto effects = std::make_unique<ShowEffects>();
  SetupEffects(*effects, random, pictures, console);
  auto table = std::make_unique<PictureTable>();
  LoadPictureTable(*table, pictures, console);
  effects->ReleaseAll();
  const std::vector<const char*> listed = ShowPictureLoads();
  EXPECT_EQ(recorder.asked, std::vector<std::string>(listed.begin(), listed.end()));
}

}  // namespace
}  // namespace sv
