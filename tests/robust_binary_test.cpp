// The real show binary and the capture tool over hostile data: each case a
// folder of its own, the show run headless (offscreen video, "No sound",
// no frame pacing, standard input not a terminal) and ended with SIGTERM
// once its music is up, or failing at start-up on its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "support/robust_support.h"
#include "support/subprocess.h"
#include "support/xm_fixture.h"

namespace sv {
namespace {

struct BinaryRun {
  int status = -1;  // exit status; -1 killed or hung
  std::string console;
  std::string errors;
};

void InTheShowsChild() {
  test::UseSoftwareVideoInThisChild();
  test::CapAddressSpace();
}

// Runs the show in `dir`; once `until` has appeared on the console, waits a
// little for frames to be drawn and sends SIGTERM. With `capKiB`, under that
// cap on its address space.
BinaryRun RunShowBinary(const test::TempDir& dir, const std::vector<std::string>& args, const std::string& until,
                        const test::EnvChanges& env = {}, rlim_t capKiB = 0) {
  test::g_addressSpaceCapKiB = capKiB;
  std::vector<std::string> argv = {(test::BuildDir() / "solventia4").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  test::ChildSetup setup{dir.Path(), "/dev/null", dir.File("show.err"),
                         {{"XDG_CONFIG_HOME", dir.File("config")},
                          {"SDL_VIDEODRIVER", "offscreen"},
                          {"SOLVENTIA_HZ", "0"},
                          {"SDL_AUDIODRIVER", ""}},
                         &InTheShowsChild};
  setup.env.insert(setup.env.end(), env.begin(), env.end());
  BinaryRun run;
  {
    test::ChildProcess show(argv, setup);
    // Generous: only there so that a hang fails instead of blocking.
    const auto patience = std::chrono::seconds(240);
    if (!until.empty() && show.ReadUntil(until, patience)) {
      show.ReadUntil("", std::chrono::milliseconds(700));
      show.Signal(SIGTERM);
    }
    if (!show.ReadUntil("", patience)) show.Signal(SIGKILL);
    run.status = show.Wait();
    run.console = show.Output();
  }
  const auto errors = test::ReadFile(dir.File("show.err"));
  run.errors.assign(errors.begin(), errors.end());
  return run;
}

std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& bytes, std::size_t n) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, bytes.size()))};
}

// A folder with the generated data and a sound set-up asking for no device.
struct DataFolder {
  test::TempDir dir;
  std::vector<ArchiveMember> members = test::ReadMembers(test::GeneratedArchive().string());
  std::vector<std::uint8_t> music = test::ReadFile(test::GeneratedMusic().string());
  DataFolder() {
    std::filesystem::create_directories(dir.Path() / "config" / "solventia4");
    test::WriteFile(dir.File("config/solventia4/sound.conf"), std::string("device=none\n"));
  }
  ~DataFolder() {
    if (frozenOutput >= 0) ::close(frozenOutput);
  }
  // A sound output that takes a little and then never more: SDL's file
  // driver writing into a FIFO that is held open and never read, as a
  // sound server that froze.
  void FreezeTheSoundOutput() {
    test::WriteFile(dir.File("config/solventia4/sound.conf"), std::string("device=auto\n"));
    ASSERT_EQ(::mkfifo(dir.File("sound.fifo").c_str(), 0600), 0);
    frozenOutput = ::open(dir.File("sound.fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(frozenOutput, 0);
  }
  int frozenOutput = -1;
  void Without(const std::string& name) {
    std::erase_if(members, [&](const ArchiveMember& m) { return m.name == name; });
  }
  void Replace(const std::string& name, std::vector<std::uint8_t> data) {
    for (ArchiveMember& m : members) {
      if (m.name == name) m.data = data;
    }
  }
  // "fifo", or a path to link to (/dev/zero): the file is not a regular one.
  static void MakeSpecial(const std::string& path, const std::string& what) {
    if (what == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_symlink(what, path);
    }
  }
  void Write() {
    if (!archiveSpecial.empty()) {
      MakeSpecial(dir.File("pvorn.qpk"), archiveSpecial);
    } else if (rawArchive) {
      test::WriteFile(dir.File("pvorn.qpk"), *rawArchive);
    } else {
      ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), members));
    }
    if (!musicSpecial.empty()) {
      MakeSpecial(dir.File("pump2.xm"), musicSpecial);
    } else if (!noMusic) {
      test::WriteFile(dir.File("pump2.xm"), music);
    }
  }
  std::string archiveSpecial;
  std::string musicSpecial;
  std::optional<std::vector<std::uint8_t>> rawArchive;
  bool noMusic = false;
};

const std::string kUploading = "Uploading samples\r\n";

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  Random random;
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random.Next() >> 3);
  return bytes;
}

std::string Through(const std::string& loading) { return test::kBannerText + loading; }
std::string WholeRun(const std::string& loading) { return Through(loading) + kUploading + test::kClosingText; }

struct BinaryCase {
  std::string name;
  std::function<void(DataFolder&)> arrange;
  std::string console;  // what the run prints, all of it
  std::string until;    // SIGTERM once this has appeared; empty: it ends on its own
  std::vector<std::pair<std::string, std::string>> env = {};
  std::string errorsHold = "";  // the error stream holds this
};

std::vector<BinaryCase> BinaryCases() {
  const std::string ok = WholeRun(test::LoadingText({}));
  std::vector<BinaryCase> cases = {
      {"good_data", [](DataFolder&) {}, ok, kUploading},
      {"empty_archive", [](DataFolder& f) { f.members.clear(); }, WholeRun(test::LoadingText(test::AllMembers())),
       kUploading, {}, "can't open plimsic.jpg\n"},
      {"garbage_archive", [](DataFolder& f) { f.rawArchive = RandomBytes(100000); },
       WholeRun(test::LoadingText(test::AllMembers())), kUploading},
      {"picture_missing", [](DataFolder& f) { f.Without("fab.jpg"); }, WholeRun(test::LoadingText({"fab.jpg"})),
       kUploading, {}, "can't open fab.jpg\n"},
      {"greyscale_picture", [](DataFolder& f) { f.Replace("mech.jpg", test::GreyJpeg(320, 200, 90)); },
       WholeRun(test::LoadingText({"mech.jpg"}, test::Grey)), kUploading},
      {"not_a_picture", [](DataFolder& f) { f.Replace("1.jpg", {'B', 'M', 0, 0}); },
       WholeRun(test::LoadingText({"1.jpg"})), kUploading},
      {"fire_palette_missing", [](DataFolder& f) { f.Without("fire.col"); }, WholeRun(test::LoadingText({"fire.col"})),
       kUploading},
      // Not regular files: read from, a FIFO would block the open and
      // /dev/zero never end. Both are refused and the run goes on to its
      // window, where SIGTERM ends it.
      {"archive_a_fifo", [](DataFolder& f) { f.archiveSpecial = "fifo"; },
       WholeRun(test::LoadingText(test::AllMembers())), kUploading, {}, "pvorn.qpk: not a regular file, not read\n"},
      {"archive_dev_zero", [](DataFolder& f) { f.archiveSpecial = "/dev/zero"; },
       WholeRun(test::LoadingText(test::AllMembers())), kUploading, {}, "pvorn.qpk: not a regular file, not read\n"},
      {"music_a_fifo", [](DataFolder& f) { f.musicSpecial = "fifo"; },
       Through(test::LoadingText({})) + "could not open\r\n", "", {}, "pump2.xm: not a regular file, not read\n"},
      {"music_dev_zero", [](DataFolder& f) { f.musicSpecial = "/dev/zero"; },
       Through(test::LoadingText({})) + "could not open\r\n", "", {}, "pump2.xm: not a regular file, not read\n"},
      {"music_missing", [](DataFolder& f) { f.noMusic = true; },
       Through(test::LoadingText({})) + "could not open\r\n", ""},
      {"music_empty", [](DataFolder& f) { f.music.clear(); },
       Through(test::LoadingText({})) + "could not load\r\n", ""},
      {"music_not_a_module",
       [](DataFolder& f) { f.music = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 1, 0xE0}; },
       Through(test::LoadingText({})) + "could not load\r\n", ""},
      {"music_cut_in_its_header", [](DataFolder& f) { f.music = Cut(f.music, 70); },
       Through(test::LoadingText({})) + "could not load\r\n", ""},
      // Cut inside the first pattern (its data starts after the 336 header
      // bytes); libxmp reads a module cut in its sample data as far as it goes.
      {"music_cut_in_its_patterns", [](DataFolder& f) { f.music = Cut(f.music, 336 + 600); },
       Through(test::LoadingText({})) + "could not load\r\n", ""},
      // The module plays its few orders over and over: the schedule never
      // ends, and only ESC (here SIGTERM) ends the run.
      {"music_shorter_than_the_schedule",
       [](DataFolder& f) {
         test::XmShape shape;
         shape.orders = 3;
         f.music = test::TinyXm(shape);
       },
       ok, kUploading},
      // No sound device at all: auto-detection falls back to "No sound".
      {"no_audio_driver",
       [](DataFolder& f) { test::WriteFile(f.dir.File("config/solventia4/sound.conf"), std::string("device=auto\n")); },
       ok, kUploading, {{"SDL_AUDIODRIVER", "no-such-driver"}}},
      // A FIFO as the stored sound choice would block its open for ever.
      {"sound_conf_a_fifo",
       [](DataFolder& f) {
         std::filesystem::remove(f.dir.File("config/solventia4/sound.conf"));
         ASSERT_EQ(::mkfifo(f.dir.File("config/solventia4/sound.conf").c_str(), 0600), 0);
       },
       ok, kUploading, {{"SDL_AUDIODRIVER", "no-such-driver"}}, "sound.conf: not a regular file, not read\n"},
      // Settings files that are not settings: too large to read at all, or
      // binary, whose lines are named only up to a limit and never with
      // the terminal's control bytes.
      {"sound_conf_huge",
       [](DataFolder& f) { test::WriteFile(f.dir.File("config/solventia4/sound.conf"), RandomBytes(100000)); },
       ok, kUploading, {{"SDL_AUDIODRIVER", "no-such-driver"}}, "sound.conf: larger than 64 KiB, not read\n"},
      {"sound_conf_binary",
       [](DataFolder& f) { test::WriteFile(f.dir.File("config/solventia4/sound.conf"), RandomBytes(60000)); },
       ok, kUploading, {{"SDL_AUDIODRIVER", "no-such-driver"}}, " more lines skipped\n"},
      // The output is given up after a second and the run ends as usual.
      {"sound_server_frozen", [](DataFolder& f) { f.FreezeTheSoundOutput(); }, ok, kUploading,
       {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "sound.fifo"}},
       "the sound output did not close within a second and was left behind\n"},
      {"picture_mode_over_an_empty_archive", [](DataFolder& f) { f.members.clear(); },
       "", kUploading},
  };
  return cases;
}

void PrintTo(const BinaryCase& c, std::ostream* os) { *os << c.name; }

class ShowBinary : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(ShowBinary, EndsWithItsMessagesAndStatusOne) {
  const BinaryCase& c = GetParam();
  if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated data is not built";
  DataFolder folder;
  c.arrange(folder);
  folder.Write();
  const bool pictureMode = c.name == "picture_mode_over_an_empty_archive";
  const BinaryRun run = RunShowBinary(folder.dir, {pictureMode ? "/h" : "/n"}, c.until, c.env);
  EXPECT_EQ(run.status, 1) << run.console << run.errors;
  if (pictureMode) {
    const std::string closing = kUploading + test::kClosingText +
                                "\r\nGlowy (Brandt Kesselwig) says: U just experienced Solvendeus 4 :)\r\n";
    ASSERT_GE(run.console.size(), closing.size());
    EXPECT_EQ(run.console.substr(run.console.size() - closing.size()), closing);
    EXPECT_NE(run.console.find(test::LoadingText(test::AllMembers())), std::string::npos);
  } else {
    EXPECT_EQ(run.console, c.console) << run.errors;
  }
  // The show's status is always 1, so a sanitizer's report shows only here.
  EXPECT_EQ(run.errors.find("Sanitizer"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("runtime error:"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find('\x1b'), std::string::npos) << "a terminal control passed through";
  if (!c.errorsHold.empty()) {
    EXPECT_NE(run.errors.find(c.errorsHold), std::string::npos) << run.errors;
  }
}

INSTANTIATE_TEST_SUITE_P(HostileData, ShowBinary, ::testing::ValuesIn(BinaryCases()),
                         [](const ::testing::TestParamInfo<BinaryCase>& info) { return info.param.name; });

// Under a cap on the address space the run gets as far as the memory goes:
// every thread it starts (the mixer, the "No sound" output, the sound
// output's closer) may be refused, and each refusal ends the run with
// "not enough memory" and status 1, or it runs to its end.
TEST(ShowUnderAnAddressSpaceCap, EndsWithItsOwnMessageAndStatusOneAtEveryCap) {
  if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated data is not built";
  if (test::kSanitizerShadow) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a cap";
  const std::vector<std::string> ends = {"not enough memory\r\n", "Vesa VBE initialization error...\n",
                                         "could not init\r\n", "could not load\r\n", "could not upload\r\n",
                                         "could not play\r\n", test::kClosingText};
  struct Output {
    const char* name;
    test::EnvChanges env;
  };
  const Output outputs[] = {{"no sound", {{"SDL_AUDIODRIVER", "no-such-driver"}}},
                            {"a sound output", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/dev/null"}}}};
  for (const Output& output : outputs) {
    for (const rlim_t kib : {35'000, 40'000, 45'000, 50'000, 55'000}) {
      SCOPED_TRACE(std::string(output.name) + " under ulimit -v " + std::to_string(kib));
      DataFolder folder;
      test::WriteFile(folder.dir.File("config/solventia4/sound.conf"), std::string("device=auto\n"));
      folder.Write();
      const BinaryRun run = RunShowBinary(folder.dir, {"/n"}, kUploading, output.env, kib);
      if (run.status == 127 && run.console.empty()) continue;  // too small to load the program at all
      EXPECT_EQ(run.status, 1) << run.console << run.errors;
      EXPECT_TRUE(std::any_of(ends.begin(), ends.end(), [&](const std::string& end) {
        return run.console.size() >= end.size() && run.console.compare(run.console.size() - end.size(), end.size(), end) == 0;
      })) << run.console;
      EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
    }
  }
}

// The capture tool over the same kind of folders: every slot, a stretch of
// positions and a short whole show, all over an archive whose pictures are
// all unusable.
TEST(CaptureOverHostileData, EverySlotPositionsAndWholeShowRunToTheirEnd) {
  if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated data is not built";
  const std::string capture = (test::BuildDir() / "solventia4-capture").string();
  struct Archive {
    const char* name;
    std::function<std::vector<ArchiveMember>(std::vector<ArchiveMember>)> make;
  };
  const std::vector<Archive> archives = {
      {"empty", [](std::vector<ArchiveMember>) { return std::vector<ArchiveMember>{}; }},
      {"all greyscale",
       [](std::vector<ArchiveMember> members) {
         for (ArchiveMember& m : members) {
           const MemberRequirement& r = test::Requirement(m.name);
           if (r.jpeg) m.data = test::GreyJpeg(r.minWidth, r.minHeight, 70);
         }
         return members;
       }},
      {"all tiny",
       [](std::vector<ArchiveMember> members) {
         for (ArchiveMember& m : members) {
           if (test::Requirement(m.name).jpeg) m.data = test::Jpeg(test::NoiseRgb(3, 2, 1), 3, 2);
         }
         return members;
       }},
  };
  const auto members = test::ReadMembers(test::GeneratedArchive().string());
  for (const Archive& a : archives) {
    SCOPED_TRACE(a.name);
    test::TempDir dir;
    ASSERT_TRUE(WriteArchive(dir.File("pvorn.qpk"), a.make(members)));
    test::XmShape shape;
    shape.orders = 3;
    test::WriteFile(dir.File("pump2.xm"), test::TinyXm(shape));
    std::string positions;
    for (const SongPosition p : test::EveryPartOfTheSchedule()) positions += std::to_string(p) + "\n";
    test::WriteFile(dir.File("positions.txt"), positions);

    std::vector<std::vector<std::string>> runs;
    for (int slot = 0; slot < 16; ++slot) runs.push_back({"--slot", std::to_string(slot), "--frames", "2"});
    runs.push_back({"--slot", "fadeout", "--frames", "2"});
    runs.push_back({"--positions", "positions.txt"});
    runs.push_back({"--frames", "40"});
    for (std::vector<std::string> args : runs) {
      const std::string what = args[0] + " " + args[1];
      args.insert(args.begin(), capture);
      args.insert(args.end(), {"--raw", "frames.raw"});
      const test::ProgramRun run = test::RunProgramIn(dir.Path(), args);
      EXPECT_EQ(run.status, 0) << what << ": " << run.err;
      const auto size = std::filesystem::file_size(dir.File("frames.raw"));
      EXPECT_GT(size, 0u) << what;
      EXPECT_EQ(size % (kScreenPixels * 2), 0u) << what;
    }
  }
}

}  // namespace
}  // namespace sv
