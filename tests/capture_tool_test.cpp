#include <gtest/gtest.h>

#include <png.h>
#include <xmp.h>

#include <cstring>
#include <vector>

#include "assets/png_writer.h"
#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/subprocess.h"
#include "support/fixture.h"
#include "support/xm_fixture.h"

namespace sv {
namespace {

using test::ProgramRun;

constexpr std::size_t kFrameBytes = kScreenPixels * 2;
const Pixel kFogColour = PackRgb565(255, 0, 0);

std::vector<std::vector<Pixel>> SplitFrames(const std::string& raw) {
  std::vector<std::vector<Pixel>> frames;
  for (std::size_t at = 0; at + kFrameBytes <= raw.size(); at += kFrameBytes) {
    std::vector<Pixel> frame(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) {
      const auto lo = static_cast<std::uint8_t>(raw[at + 2 * i]);
      const auto hi = static_cast<std::uint8_t>(raw[at + 2 * i + 1]);
      frame[static_cast<std::size_t>(i)] = static_cast<Pixel>(lo | (hi << 8));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

bool AllOf(const std::vector<Pixel>& frame, Pixel value) {
  return std::all_of(frame.begin(), frame.end(), [&](Pixel p) { return p == value; });
}

std::string FileText(const std::string& path) {
  const auto bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// A folder with the show's data; the fog picture is pure red so that the
// frames that show it can be told apart.
class CaptureFolder : public ::testing::Test {
 protected:
  CaptureFolder() {
    std::vector<ArchiveMember> members = test::ShowArchiveMembers();
    // The first member of a name is the one found.
    members.insert(members.begin(), {"qrb-fog.jpg", test::Jpeg(test::SolidRgb(320, 200, 255, 0, 0), 320, 200)});
    WriteArchive(dir_.File("pvorn.qpk"), members);
    test::WriteFile(dir_.File("pump2.xm"), test::TinyXm());
  }
  ProgramRun Capture(std::vector<std::string> args, const std::string& input = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {}) {
    args.insert(args.begin(), (test::BuildDir() / "solventia4-capture").string());
    return test::RunProgramIn(dir_.Path(), args, input, env);
  }
  test::TempDir dir_;
};

TEST_F(CaptureFolder, BadUsageExitsWithTwoAndOneLineOfReason) {
  const std::vector<std::vector<std::string>> cases = {
      {"-s", "16"},      {"-s", "-1"},         {"--slot", "fade"},  {"-s", "1", "-p", "f"},
      {"-n", "many"},    {"--fps", "0"},       {"--fps", "x"},      {"--scale", "0"},
      {"--bogus"},       {"-n"},               {"extra"},           {"--raw", "a", "--wav", "a"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const ProgramRun run = Capture(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("solventia4-capture: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  const ProgramRun help = Capture({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--slot", "--positions", "--frames", "--fps", "--no-boot", "--raw", "--png", "--video",
                             "--scale", "--wav", "--help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

TEST_F(CaptureFolder, MissingOrUnusableFilesExitWithOne) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const test::TempDir&)> arrange;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const auto none = [](const test::TempDir&) {};
  const std::vector<Case> cases = {
      {"no archive", {"-s", "0"}, [](const test::TempDir& d) { std::filesystem::remove(d.File("pvorn.qpk")); }, {}},
      {"whole show without music", {"-n", "1"},
       [](const test::TempDir& d) { std::filesystem::remove(d.File("pump2.xm")); }, {}},
      {"music that is not a module", {"-n", "1"},
       [](const test::TempDir& d) { test::WriteFile(d.File("pump2.xm"), std::string(2000, 'x')); }, {}},
      {"no positions file", {"-p", "nowhere.txt"}, none, {}},
      {"a line that is no position", {"-p", "bad.txt"},
       [](const test::TempDir& d) { test::WriteFile(d.File("bad.txt"), std::string("12\nabc\n")); }, {}},
      {"no ffmpeg for --video", {"-s", "0", "--video", "v.mp4"}, none, {{"PATH", "/nonexistent"}}},
      {"raw output that cannot be written", {"-s", "0", "--raw", "no/such/folder/r.raw"}, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(dir_);
    const ProgramRun run = Capture(c.args, "", c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("solventia4-capture: ", 0), 0u) << run.err;
    test::WriteFile(dir_.File("pump2.xm"), test::TinyXm());
    if (!std::filesystem::exists(dir_.File("pvorn.qpk"))) WriteArchive(dir_.File("pvorn.qpk"), test::ShowArchiveMembers());
  }
}

// What the show's start-up and one slot's draw steps give, in this process.
std::vector<std::vector<Pixel>> DrawSlotHere(int slot, int frames, bool noBoot) {
  Random random;
  NullConsole console;
  test::AddingClock clock;
  if (!noBoot) PrintBootText(console, clock, random);
  auto effects = std::make_unique<ShowEffects>();
  const PictureSource source{Archive{}, nullptr, nullptr};
  SetupEffects(*effects, random, source, console);
  auto table = std::make_unique<PictureTable>();
  LoadPictureTable(*table, source, console);
  std::vector<Pixel> frame(kScreenPixels, 0);
  FadeCounters counters;
  std::vector<std::vector<Pixel>> out;
  for (int i = 0; i < frames; ++i) {
    const FrameBuffer fb(frame.data(), kScreenPixels);
    if (slot < 0) {
      ++counters.endFadeLevel;
      effects->DrawFadeOut(fb, counters);
    } else {
      if (static_cast<Slot>(slot) == Slot::kFloorFadeIn) counters.fadeInLevel = std::min(counters.fadeInLevel + 1, 255);
      effects->Draw(static_cast<Slot>(slot), fb, counters);
    }
    out.push_back(frame);
  }
  effects->ReleaseAll();
  return out;
}

TEST_F(CaptureFolder, SlotFramesAreTheShowsOwnStartUpAndDrawSteps) {
  struct Case {
    std::vector<std::string> args;
    int slot;
    int frames;
    bool noBoot;
  };
  const std::vector<Case> cases = {
      {{"-s", "3"}, 3, 1, false},  // one frame unless told otherwise
      {{"-s", "13", "-n", "3"}, 13, 3, false},
      {{"-s", "13", "-n", "3", "--no-boot"}, 13, 3, true},
      {{"-s", "10", "-n", "3"}, 10, 3, false},
      {{"-s", "11", "-n", "2"}, 11, 2, false},
      {{"-s", "15", "-n", "2"}, 15, 2, false},
      {{"-s", "fadeout", "-n", "300"}, -1, 255, false},  // the fade has 255 frames
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + (c.noBoot ? " --no-boot" : ""));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--raw", "-"});
    const ProgramRun run = Capture(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto frames = SplitFrames(run.out);
    EXPECT_EQ(run.out.size(), static_cast<std::size_t>(c.frames) * kFrameBytes);
    test::ScopedCwd here(dir_.Path());
    EXPECT_TRUE(frames == DrawSlotHere(c.slot, c.frames, c.noBoot));
  }
}

TEST_F(CaptureFolder, PositionsDriveTheTimelinePassByPass) {
  struct Case {
    const char* name;
    std::string lines;
    std::vector<std::string> extra;
    int frames;
  };
  const std::vector<Case> cases = {
      {"into the closing fade", "0\n257\n\n1025\n4353\n", {}, 3 + 255},
      {"lines run out", "0\n257\n", {}, 2},
      {"frame limit", "0\n257\n1025\n", {"-n", "1"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"-p", "-", "--raw", "-"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = Capture(args, c.lines);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto frames = SplitFrames(run.out);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(c.frames));
    EXPECT_TRUE(AllOf(frames[0], 0));  // nothing is drawn up to 256; the frame starts black
    if (frames.size() > 1) {
      EXPECT_TRUE(AllOf(frames[1], kFogColour));
    }
  }
}

// The music as libxmp plays it here: the order/row of every tick, and the sound.
struct Rendered {
  std::vector<std::int64_t> tickStart;
  std::vector<SongPosition> tickPosition;
  std::vector<std::int16_t> pcm;
};

Rendered RenderHere(const std::vector<std::uint8_t>& module, std::int64_t samples) {
  Rendered out;
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())), 0);
  xmp_start_player(ctx, 44100, 0);
  std::int64_t at = 0;
  while (at < samples) {
    xmp_play_frame(ctx);
    xmp_frame_info info;
    xmp_get_frame_info(ctx, &info);
    out.tickStart.push_back(at);
    out.tickPosition.push_back(static_cast<SongPosition>(info.pos * 256 + info.row));
    const auto* s = static_cast<const std::int16_t*>(info.buffer);
    out.pcm.insert(out.pcm.end(), s, s + info.buffer_size / 2);
    at += info.buffer_size / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

SongPosition HeardAt(const Rendered& r, std::int64_t sample) {
  const auto after = std::upper_bound(r.tickStart.begin(), r.tickStart.end(), sample);
  return r.tickPosition[static_cast<std::size_t>(after - r.tickStart.begin() - 1)];
}

TEST_F(CaptureFolder, WholeShowFramesFollowTheMusicHeardAtTheirTime) {
  const ProgramRun run = Capture({"--raw", "show.raw", "--wav", "show.wav", "--fps", "70"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto frames = SplitFrames(FileText(dir_.File("show.raw")));
  const Rendered music = RenderHere(test::TinyXm(), 44100 * 10);

  // Frame k is shown at k / 70 s, sample k * 630. The schedule ends at the
  // first frame whose position is past 4352; the closing fade adds 255.
  std::size_t scheduleFrames = 0;
  while (HeardAt(music, static_cast<std::int64_t>(scheduleFrames) * 630) <= 4352) ++scheduleFrames;
  ASSERT_EQ(frames.size(), scheduleFrames + 255);
  bool sawFog = false;
  for (std::size_t k = 0; k < scheduleFrames; ++k) {
    const SongPosition p = HeardAt(music, static_cast<std::int64_t>(k) * 630);
    if (p <= 256) {
      EXPECT_TRUE(AllOf(frames[k], 0)) << k;
    }
    if (p > 256 && p <= 512) {
      EXPECT_TRUE(AllOf(frames[k], kFogColour)) << k;
      sawFog = true;
    }
  }
  EXPECT_TRUE(sawFog);

  // The sound lasts exactly as long as the frames and is the music itself.
  const std::string wav = FileText(dir_.File("show.wav"));
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  const std::size_t samples = frames.size() * 630;
  ASSERT_EQ(wav.size(), 44 + samples * 4);
  EXPECT_EQ(std::memcmp(wav.data() + 44, music.pcm.data(), samples * 4), 0);
}

TEST_F(CaptureFolder, WholeShowIsTheTimelineOverThePositionsHeardAtEachFrame) {
  // Both ways start the show the same and give every range test of pass k
  // the position heard at k / 70 s, so every frame, effects included, agrees.
  const ProgramRun show = Capture({"--raw", "show.raw"});
  ASSERT_EQ(show.status, 0) << show.err;
  const Rendered music = RenderHere(test::TinyXm(), 44100 * 10);
  std::string lines;
  for (std::int64_t k = 0;; ++k) {
    const SongPosition p = HeardAt(music, k * 630);
    lines += std::to_string(p) + "\n";
    if (p > 4352) break;
  }
  const ProgramRun listed = Capture({"-p", "-", "--raw", "listed.raw"}, lines);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string a = FileText(dir_.File("show.raw"));
  const std::string b = FileText(dir_.File("listed.raw"));
  ASSERT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
}

TEST_F(CaptureFolder, StatsEndWithOneLineOfSpeedEvenWithoutATerminal) {
  const ProgramRun quiet = Capture({"-s", "0", "-n", "2", "--raw", "-"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const ProgramRun run = Capture({"-s", "0", "-n", "2", "--raw", "-", "--stats"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, quiet.out);
  EXPECT_EQ(run.err.rfind("solventia4-capture: 2 frames, 0.03 s of show in ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("x real time"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(CaptureFolder, PngFramesHoldWhatTheRawFramesHold) {
  const ProgramRun run = Capture({"-p", "-", "--png", "pngs", "--raw", "frames.raw"}, "0\n257\n");
  ASSERT_EQ(run.status, 0) << run.err;
  const auto frames = SplitFrames(FileText(dir_.File("frames.raw")));
  ASSERT_EQ(frames.size(), 2u);
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const std::string path = dir_.File("pngs/00000" + std::to_string(k + 1) + ".png");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << path;
    EXPECT_EQ(image.width, 320u);
    EXPECT_EQ(image.height, 200u);
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_TRUE(rgb == Rgb565ToRgb(frames[k].data(), frames[k].size())) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("pngs/000003.png")));
}

TEST_F(CaptureFolder, VideoHasTheFramesAndTheSoundAtTheAskedSize) {
  if (!std::filesystem::exists("/usr/bin/ffprobe") && !std::filesystem::exists("/usr/local/bin/ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  // A name that starts with "-" is still taken as the output file.
  const ProgramRun run = Capture({"-p", "-", "--video", "-show.mp4", "--scale", "2"}, "0\n257\n300\n");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(std::filesystem::exists(dir_.File("-show.mp4")));
  const std::string ffprobe = std::filesystem::exists("/usr/bin/ffprobe") ? "/usr/bin/ffprobe" : "/usr/local/bin/ffprobe";
  const ProgramRun probe = test::RunProgramIn(
      dir_.Path(), {ffprobe, "-v", "error", "-count_frames", "-show_entries",
                    "stream=codec_name,width,height,nb_read_frames", "-of", "csv=p=0", "file:-show.mp4"});
  ASSERT_EQ(probe.status, 0) << probe.err;
  EXPECT_NE(probe.out.find("h264,640,480,3"), std::string::npos) << probe.out;
  EXPECT_NE(probe.out.find("aac"), std::string::npos) << probe.out;
}

}  // namespace
}  // namespace sv
