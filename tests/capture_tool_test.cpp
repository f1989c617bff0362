/*
 * Runs the built solventia4-capture program as a child process in a temporary data folder and
 * checks its exit status, its streams and the files it leaves. The expected frames and sound are
 * worked out here on their own: by drawing slots in this process, by rendering the module with
 * libxmp, or by redoing the scaling, colour and blending sums in plain arithmetic. The fixture
 * writes the archive and the music before a test starts, and the helpers turn raw output back into
 * frames to compare. Times rest on 70 frames a second and 44100 Hz, so one frame lasts 630
 * samples. Checks that need ffmpeg or ffprobe are skipped or left out where it is not installed.
 */
#include <gtest/gtest.h>

#include <xmp.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sstream>
#include <vector>

#include "assets/png_writer.h"
#include "driver/schedule.h"
#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/subprocess.h"
#include "support/fixture.h"
#include "support/xm_fixture.h"

namespace sv {
namespace {

using test::ProgramRun;

// Two bytes for each RGB565 pixel: 320 x 200 x 2 = 128000 bytes a frame.
constexpr std::size_t kFrameBytes = kScreenPixels * 2;
// Must stay the colour that the fixture gives qrb-fog.jpg, because frames are compared with it
// exactly.
const Pixel kFogColour = PackRgb565(255, 0, 0);

// Cuts raw output into whole frames. Bytes left over at the end that do not fill a frame are
// dropped without a word, so a test that cares about the exact length has to check the size of the
// raw data as well.
std::vector<std::vector<Pixel>> SplitFrames(const std::string& raw) {
  std::vector<std::vector<Pixel>> frames;
  for (std::size_t at = 0; at + kFrameBytes <= raw.size(); at += kFrameBytes) {
    std::vector<Pixel> frame(kScreenPixels);
    for (int i = 0; i < kScreenPixels; ++i) {
      // The bytes come low one first: 0x00 then 0xF8 is 0xF800. The casts to unsigned matter where
      // char is signed, since a byte such as 0xF8 would otherwise be sign-extended and spoil the
      // upper bits.
      const auto lo = static_cast<std::uint8_t>(raw[at + 2 * i]);
      const auto hi = static_cast<std::uint8_t>(raw[at + 2 * i + 1]);
      frame[static_cast<std::size_t>(i)] = static_cast<Pixel>(lo | (hi << 8));
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Exact comparison, with no tolerance. An empty frame would pass, which SplitFrames rules out by
// giving every frame its full size.
bool AllOf(const std::vector<Pixel>& frame, Pixel value) {
  return std::all_of(frame.begin(), frame.end(), [&](Pixel p) { return p == value; });
}

// The bytes are copied by range and not as a C string, so zero bytes inside a WAV or raw file are
// kept and size() is the file's length.
std::string FileText(const std::string& path) {
  const auto bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Gives three bytes a pixel, or nothing when no picture came back; callers compare with a full
// frame, so an empty result fails there. A wrong size is recorded as a failure, but the pixels are
// still returned.
std::vector<std::uint8_t> DecodePng(const std::string& path) {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb = test::ReadRgbPng(path, &width, &height);
  if (rgb.empty()) return rgb;
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 200);
  return rgb;
}

// Names starting with "." in `dir`: the capture's temporary files.
std::vector<std::string> HiddenFiles(const std::filesystem::path& dir) {
  std::vector<std::string> hidden;
  // The walk goes into subfolders too, so a temporary file left inside a PNG folder is found as
  // well as one beside the outputs.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.path().filename().string().front() == '.') hidden.push_back(entry.path().string());
  }
  return hidden;
}

// A folder with the show's data; the fog picture is pure red so that the
// frames that show it can be told apart.
class CaptureFolder : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test may damage or delete these files
  // without touching the next one. Within one test the folder is shared by its cases, which then
  // have to put back what they change.
  CaptureFolder() {
    std::vector<ArchiveMember> members = test::ShowArchiveMembers();
    // The first member of a name is the one found.
    members.insert(members.begin(), {"qrb-fog.jpg", test::Jpeg(test::SolidRgb(320, 200, 255, 0, 0), 320, 200)});
    WriteArchive(dir_.File("pvorn.qpk"), members);
    test::WriteFile(dir_.File("pump2.xm"), test::TinyXm());
  }
  // With `capKiB`, under that cap on its address space.
  ProgramRun Capture(std::vector<std::string> args, const std::string& input = "",
                     const std::vector<std::pair<std::string, std::string>>& env = {}, rlim_t capKiB = 0) {
    // The program's path goes first, as the command line of the child expects; callers pass only
    // the options.
    args.insert(args.begin(), (test::BuildDir() / "solventia4-capture").string());
    // Set on every call, also to 0, so that the cap of one case does not carry over into the next
    // run.
    test::g_addressSpaceCapKiB = capKiB;
    return test::RunProgramIn(dir_.Path(), args, input, env, &test::CapAddressSpace);
  }
  test::TempDir dir_;
};

// A refused command line has to end before anything is opened for writing: status 2, one line of
// reason, nothing on standard output and no new file.
TEST_F(CaptureFolder, BadUsageExitsWithTwoAndOneLineOfReason) {
  // Some rows need a sum to see why they are refused. A WAV of 1000000000 frames would need 10^9 x
  // 630 x 4 bytes, about 2.5 TB, while a WAV header holds sizes in 32 bits. At --fps 1 frames fall
  // on 0 s and 1 s, so none lies from 0.2 to 0.5. The pair same.bin and ./same.bin is one file
  // under two spellings, and pvorn.qpk as an output would overwrite the input. Slot 16 is one past
  // slot 15, which another test draws.
  const std::vector<std::vector<std::string>> cases = {
      {"-s", "16"},      {"-s", "-1"},         {"--slot", "fade"},  {"-s", "1", "-p", "f"},
      {"-n", "many"},    {"--fps", "0"},       {"--fps", "x"},      {"--scale", "0"},
      {"--bogus"},       {"-n"},               {"extra"},           {"--raw", "a", "--wav", "a"},
      {"--from", "x"},   {"--to", "1:300"},    {"--from", "-1"},    {"--from", "5", "--to", "4"},
      {"-s", "1", "--from", "1:0"},            {"--preset", "slowish"},  {"-s", "0", "--preset", "fast"},
      {"--threads", "-1"},                     {"-s", "0", "--video", "v.avi"},
      {"-s", "0", "--raw", "same.bin", "--wav", "./same.bin"},          {"-s", "0", "--png", "pvorn.qpk"},
      {"-s", "0", "--raw", "pvorn.qpk"},       {"--from", "200:0", "--raw", "-"},
      {"-s", "0", "-n", "1000000000", "--wav", "big.wav"},   {"-s", "0", "--fps", "1", "--from", "0.2", "--to", "0.5"},
      {"--video-fps", "0", "--png", "out"},    {"--video-fps", "71", "--png", "out"},
      {"-s", "0", "--blend", "--raw", "same.bin"},  {"-s", "0", "--video-fps", "60", "--raw", "same.bin"},
      {"--png-level", "10", "--png", "out"},   {"--crf", "18", "--bitrate", "8M", "--video", "v.mp4"},
      {"--bitrate", "fast", "--video", "v.mp4"}, {"-s", "0", "--crf", "18", "--raw", "same.bin"},
      {"-s", "0", "--video", "v.mp4", "--crf", "52"}, {"-s", "0", "--video", "v.webm", "--for-sharing"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const ProgramRun run = Capture(args);
    EXPECT_EQ(run.status, 2);
    // rfind with position 0 can match only at the start, so this is a test for the prefix and does
    // not search the rest.
    EXPECT_EQ(run.err.rfind("solventia4-capture: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  // Ends that fall on one frame are an empty clip, not a --to before its --from.
  EXPECT_EQ(Capture({"-s", "0", "--fps", "1", "--from", "0.2", "--to", "0.5"}).err,
            "solventia4-capture: no frame lies between --from 0.2 and --to 0.5 at --fps 1: the clip would be empty\n");
  // These are the output names used in the refused command lines. One of them existing would mean
  // that the tool created a file before it had finished checking its options.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("same.bin")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("big.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("out")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("v.mp4")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("v.webm")));
  // Two of the cases name the archive as an output. Its size shows that it was neither emptied nor
  // replaced by a frame.
  EXPECT_TRUE(FileText(dir_.File("pvorn.qpk")).size() > 1000);
  const ProgramRun help = Capture({"--help"});
  EXPECT_EQ(help.status, 0);
  // Every option is in the help and in the README's list.
  const std::string readme = FileText((test::SourceDir() / "README.md").string());
  // The list is written by hand, so a new option of the tool is checked only once it is added
  // here. The texts must match letter for letter, short form and comma included.
  for (const char* option : {"-s, --slot", "-p, --positions", "-n, --frames", "--from", "--to", "--fps", "--no-boot",
                             "--raw", "--png", "--png-level", "--threads", "--video", "--scale", "--preset", "--crf",
                             "--bitrate", "--video-fps", "--blend", "--for-sharing", "--wav", "--data", "--stats",
                             "-h, --help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The two leading spaces tie the match to an indented entry of the README's list; the option's
    // name in running text after a single space does not count.
    EXPECT_NE(readme.find(std::string("  ") + option), std::string::npos) << option;
  }
  const ProgramRun version = Capture({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("solventia4-capture ", 0), 0u) << version.out;
}

// For each case the folder is changed by `arrange`, the tool is run, and then the folder is put
// back. A failure at run time ends with status 1, as against 2 for a bad command line.
TEST_F(CaptureFolder, MissingOrUnusableFilesFailWithTheirMessageAndLeaveTheUsersFilesAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Called after the keep files are written and before the tool starts, with the folder the tool
    // will run in.
    std::function<void(const test::TempDir&)> arrange;
    const char* message;  // part of the one line on standard error
    std::vector<std::pair<std::string, std::string>> env = {};
    bool beforeTheFirstFrame = true;  // nothing reached standard output
  };
  const auto none = [](const test::TempDir&) {};
  const auto moveMusic = [](const test::TempDir& d) { std::filesystem::remove(d.File("pump2.xm")); };
  // Opening a FIFO for reading waits for a writer, so that case would hang if the tool opened the
  // music before looking at its type. Writes to /dev/full fail with "no space left", which gives a
  // write error without filling a disk. The path keep.wav/x cannot be made because keep.wav is an
  // ordinary file. The relative "bin" on PATH is found because the child runs in the test's
  // folder.
  std::vector<Case> cases = {
      {"no archive", {"-s", "0"}, [](const test::TempDir& d) { std::filesystem::remove(d.File("pvorn.qpk")); },
       "cannot read pvorn.qpk in the current folder"},
      {"whole show without music", {"-n", "1"}, moveMusic, "cannot read pump2.xm"},
      {"music that is a folder", {"-n", "1"},
       [&](const test::TempDir& d) { moveMusic(d), std::filesystem::create_directory(d.File("pump2.xm")); },
       "not a regular file"},
      {"music that is a FIFO (would block)", {"-n", "1"},
       [&](const test::TempDir& d) { moveMusic(d), mkfifo(d.File("pump2.xm").c_str(), 0644); },
       "only regular files are read"},
      {"music that is not a module", {"-n", "1"},
       [](const test::TempDir& d) { test::WriteFile(d.File("pump2.xm"), std::string(2000, 'x')); }, "pump2.xm: "},
      {"no positions file", {"-p", "nowhere.txt"}, none, "cannot open the positions file nowhere.txt"},
      {"positions from a folder", {"-p", "."}, none, "is a folder"},
      {"no positions on standard input", {"-p", "-"}, none, "standard input holds no song positions"},
      {"a line that is no position", {"-p", "bad.txt"},
       [](const test::TempDir& d) { test::WriteFile(d.File("bad.txt"), std::string("12\nabc\n")); },
       "bad.txt line 2"},
      {"no ffmpeg for --video", {"-s", "0", "--video", "v.mp4"}, none, "no ffmpeg on PATH", {{"PATH", "/nonexistent"}}},
      {"an ffmpeg that cannot run", {"-s", "0", "--video", "v.mp4"},
       [](const test::TempDir& d) {
         std::filesystem::create_directory(d.File("bin"));
         // Behaves like a program whose shared library is missing: it can be started, prints the
         // loader's kind of message and ends with status 127. The tool has to pass on the text
         // after "ffmpeg: " in its own single line.
         test::WriteFile(d.File("bin/ffmpeg"), std::string("#!/bin/sh\necho 'ffmpeg: error while loading shared "
                                                            "libraries: libavcodec.so.59' >&2\nexit 127\n"));
         // WriteFile leaves the execute bit to this call; without it the shell script could not be
         // run and the case would test another failure.
         std::filesystem::permissions(d.File("bin/ffmpeg"), std::filesystem::perms::owner_all);
       },
       "ffmpeg cannot run: error while loading shared libraries: libavcodec.so.59", {{"PATH", "bin:/usr/bin:/bin"}}},
      {"raw output in no folder", {"-s", "0", "--raw", "no/such/folder/r.raw"}, none, "there is no folder no/such/folder"},
      {"wav output in no folder", {"--wav", "nowhere/keep.wav"}, none, "there is no folder nowhere"},
      {"video output in no folder", {"--video", "nowhere/v.mp4"}, none, "there is no folder nowhere"},
      {"video output that is a folder", {"--video", "pngs"},
       [](const test::TempDir& d) { std::filesystem::create_directory(d.File("pngs")); }, "pngs is a folder"},
      {"png folder that cannot be made", {"-s", "0", "--png", "/dev/full"}, none, "cannot make the folder /dev/full"},
      {"png folder under a file", {"-s", "0", "--png", "keep.wav/x"}, none, "cannot make the folder keep.wav/x"},
      {"no such data folder", {"-s", "0", "--data", "nowhere"}, none, "the data folder nowhere is not a folder"},
      {"a full device for raw frames", {"-s", "0", "-n", "3", "--raw", "/dev/full", "--wav", "keep.wav"}, none,
       "cannot write /dev/full", {}, false},
  };
  if (geteuid() != 0) {  // root reads every file
    // With mode 0 the file is still there but cannot be opened, which tells this case from the one
    // with no archive.
    cases.push_back({"an archive that cannot be read", {"-s", "0"},
                     [](const test::TempDir& d) { chmod(d.File("pvorn.qpk").c_str(), 0); }, "Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir_.File("keep.raw"), std::string("raw before"));
    // Written afresh for each case, so the comparison after the run speaks for that run alone. The
    // /dev/full case names keep.wav as its sound output, and the old text has to survive because
    // the run failed.
    test::WriteFile(dir_.File("keep.wav"), std::string("wav before"));
    c.arrange(dir_);
    std::vector<std::string> args = c.args;
    // Frames on standard output would show that one was written.
    if (c.beforeTheFirstFrame && std::find(args.begin(), args.end(), "--raw") == args.end()) {
      // The insertion makes the check for an empty standard output mean something. A case that
      // names its own --raw is left as it is, since a second one would change what it tests.
      args.insert(args.end(), {"--raw", "-"});
    }
    const ProgramRun run = Capture(args, "", c.env);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("solventia4-capture: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(FileText(dir_.File("keep.raw")), "raw before");
    EXPECT_EQ(FileText(dir_.File("keep.wav")), "wav before");
    // Covers the whole tree: a failed run has to remove its unfinished files, whichever output
    // they were for.
    EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
    // A case may have turned the music into a folder or a FIFO, or removed it. remove_all copes
    // with each of these, and a missing path is no error for it.
    std::filesystem::remove_all(dir_.File("pump2.xm"));
    test::WriteFile(dir_.File("pump2.xm"), test::TinyXm());
    // Removed first because one case leaves the archive with mode 0, and an ordinary user could
    // not open it for writing. Deleting needs rights on the folder and not on the file.
    std::filesystem::remove(dir_.File("pvorn.qpk"));
    // This archive lacks the red fog picture that the constructor puts first. That does no harm
    // here, since no case of this test looks at colours; a case that did would need the picture
    // put back.
    WriteArchive(dir_.File("pvorn.qpk"), test::ShowArchiveMembers());
  }
}

// Standard output carrying the frames and the error stream are files like
// any other: the same as another output, as one another or as an input,
// the run writes nothing and ends with status 2.
TEST_F(CaptureFolder, TheStandardStreamsClashLikeAnyOtherFile) {
  struct Case {
    const char* name;
    const char* shell;    // $C is the capture tool
    int status;
    const char* message;  // on the error stream; empty: nothing at all
    enum Out { kEmpty, kTheMessage, kTwoFrames } out;  // what out.bin holds afterwards
  };
  using enum Case::Out;
  // The redirections are chosen so that the shell itself does not harm the archive: 1<> opens it
  // without truncating and 2>> appends, while a plain > would empty it before the tool starts. In
  // the pipe case pipefail makes the status that of the capture, 2, and not the 0 of cat.
  const Case cases[] = {
      {"the WAV to the file the frames go to", "$C -s 1 -n 2 --raw - --wav /dev/stdout > out.bin", 2,
       "--raw - and --wav name the same file", kEmpty},
      {"the WAV into the pipe the frames go to", "set -o pipefail; $C -s 1 -n 2 --raw - --wav /dev/stdout | cat > out.bin",
       2, "--raw - and --wav name the same file", kEmpty},
      {"frames into the archive", "$C -n 2 --raw - 1<>pvorn.qpk", 2,
       "standard output (--raw -) is pvorn.qpk, an input of the capture", kEmpty},
      // Saying anything would write into the archive.
      {"messages into the archive", "$C -n 2 --raw - 2>>pvorn.qpk > out.bin", 2, "", kEmpty},
      {"messages among the frames", "$C -s 1 -n 2 --raw - > out.bin 2>&1", 2, "", kTheMessage},
      {"frames alone on standard output", "$C -s 1 -n 2 --raw - --wav keep2.wav > out.bin", 0, "", kTwoFrames},
  };
  const std::string capture = (test::BuildDir() / "solventia4-capture").string();
  // The archive's bytes before the first case. Each case is compared with this one copy, so damage
  // done by a case also shows in the ones after it.
  const std::vector<std::uint8_t> archive = test::ReadFile(dir_.File("pvorn.qpk"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteFile(dir_.File("keep.wav"), std::string("wav before"));
    // One case does not write out.bin at all, and a file left from the case before would be taken
    // for its output.
    std::filesystem::remove(dir_.File("out.bin"));
    // Run by bash and not by sh, as pipefail is not found in each sh. The tool's path reaches the
    // command as $C through the environment.
    const ProgramRun run = test::RunProgramIn(dir_.Path(), {"bash", "-c", c.shell}, "", {{"C", capture}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.message[0] != '\0') {
      EXPECT_EQ(run.err, std::string("solventia4-capture: ") + c.message + "\n");
    } else {
      EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(test::ReadFile(dir_.File("pvorn.qpk")), archive);
    EXPECT_EQ(FileText(dir_.File("keep.wav")), "wav before");
    const std::string out = std::filesystem::exists(dir_.File("out.bin")) ? FileText(dir_.File("out.bin")) : "";
    if (c.out == kTheMessage) {
      // Only the one line, which the error stream shares with the frames.
      EXPECT_EQ(out, "solventia4-capture: standard output (--raw -) and the error stream are the same file: frames "
                     "and messages would mix\n");
    } else {
      // For the good run this is 2 x 128000 = 256000 bytes; a message mixed in would make it
      // longer.
      EXPECT_EQ(out.size(), c.out == kTwoFrames ? 2 * kFrameBytes : 0u);
    }
    EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
  }
}

TEST_F(CaptureFolder, DataFromAnotherFolderAndOutputsWhereTheUserIs) {
  const std::string here = dir_.File("elsewhere");
  std::filesystem::create_directory(here);
  // Inputs are looked up under --data, here the parent folder, while relative output names stay
  // with the current folder. The second run, made in the data folder itself, supplies the frames
  // to compare with.
  const ProgramRun run = test::RunProgramIn(
      here, {(test::BuildDir() / "solventia4-capture").string(), "--data", "..", "-s", "13", "-n", "2", "--raw",
             "frames.raw", "--wav", "sound.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const ProgramRun same = Capture({"-s", "13", "-n", "2", "--raw", "-"});
  EXPECT_TRUE(FileText(here + "/frames.raw") == same.out);
  // The 44-byte header, then 2 frames x 630 samples x 4 bytes for 16-bit stereo: 5084 bytes.
  EXPECT_EQ(std::filesystem::file_size(here + "/sound.wav"), 44u + 2 * 630 * 4);
}

TEST_F(CaptureFolder, EdgesOfTheSoundAndOfTheTemporaryFolderStillWork) {
  // No frame: a WAV of no sound, with a true header.
  const ProgramRun none = Capture({"-n", "0", "--wav", "none.wav"});
  ASSERT_EQ(none.status, 0) << none.err;
  const std::string wav = FileText(dir_.File("none.wav"));
  ASSERT_EQ(wav.size(), 44u);
  // The last eight bytes of the header are the tag of the data chunk and its 32-bit length, here
  // 0. The length 8 is passed because the literal contains zero bytes, at which a C string would
  // end.
  EXPECT_EQ(wav.substr(36, 8), std::string("data\0\0\0\0", 8));
  // The video is made beside its file: TMPDIR does not matter.
  if (!std::filesystem::exists("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  test::WriteFile(dir_.File("a-file"), std::string("x"));
  for (const char* tmp : {"/nonexistent", "a-file"}) {
    SCOPED_TRACE(tmp);
    const ProgramRun run =
        Capture({"-s", "0", "-n", "2", "--video", "v.mkv", "--scale", "1"}, "", {{"TMPDIR", dir_.File(tmp)}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::file_size(dir_.File("v.mkv")) > 0);
    // Without this the second pass could find the first pass's video and succeed with none of its
    // own.
    std::filesystem::remove(dir_.File("v.mkv"));
  }
}

// What the show's start-up and one slot's draw steps give, in this process.
std::vector<std::vector<Pixel>> DrawSlotHere(int slot, int frames, bool noBoot) {
  // One generator goes first to the boot text and then to the effects' set-up, so whatever the
  // boot text draws from it shifts what the set-up gets. The calls must keep the order the tool
  // uses, or the frames would stop matching.
  Random random;
  NullConsole console;
  test::AddingClock clock;
  if (!noBoot) PrintBootText(console, clock, random);
  auto effects = std::make_unique<ShowEffects>();
  const PictureSource source{Archive{}, nullptr, nullptr};
  SetupEffects(*effects, random, source, console);
  auto table = std::make_unique<PictureTable>();
  LoadPictureTable(*table, source, console);
  // One buffer is used for the whole run, starting black and not cleared between frames, so an
  // effect that builds on the picture before it finds that picture here. push_back takes a copy,
  // which later drawing does not change.
  std::vector<Pixel> frame(kScreenPixels, 0);
  FadeCounters counters;
  std::vector<std::vector<Pixel>> out;
  for (int i = 0; i < frames; ++i) {
    const FrameBuffer fb(frame.data(), kScreenPixels);
    if (slot < 0) {
      // The level is raised before drawing, so the first frame of the fade already shows one step.
      ++counters.endFadeLevel;
      effects->DrawFadeOut(fb, counters);
    } else {
      // Stops at 255 however many frames are asked for. Only the fade-in slot moves this counter;
      // the other slots get it unchanged.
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
  // In a row, `slot` -1 selects the closing fade of DrawSlotHere. The fade row asks for 300 frames
  // and expects 255, so it also shows that the tool stops at the end of the fade.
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
    // Checked on the raw bytes, because SplitFrames would hide an incomplete last frame.
    EXPECT_EQ(run.out.size(), static_cast<std::size_t>(c.frames) * kFrameBytes);
    // DrawSlotHere is given no folder, so this process moves into the data folder for the call, as
    // the child did for its run. The object must outlive the comparison below.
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
  // A position is order x 256 + row, so 257 is order 1 row 1 and 4353 is order 17 row 1. In the
  // first case the blank line counts for nothing, the positions 0, 257 and 1025 give one frame
  // each, and 4353 is past the schedule's end at 4352 and starts the fade of 255 frames: 258 in
  // all. When the lines run out before that, there is no fade.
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
  // The first sample of each tick, counted from the start of the music in sample frames and
  // rising; tickPosition has one entry for each entry here, at the same index.
  std::vector<std::int64_t> tickStart;
  std::vector<SongPosition> tickPosition;
  // Left and right values in turn, so one sample frame takes two entries or four bytes.
  std::vector<std::int16_t> pcm;
};

// Plays whole ticks until at least `samples` sample frames are there, so the result usually runs a
// little past that. The calls follow libxmp's order: load, start, play, end, release, free.
Rendered RenderHere(const std::vector<std::uint8_t>& module, std::int64_t samples) {
  Rendered out;
  xmp_context ctx = xmp_create_context();
  EXPECT_EQ(xmp_load_module_from_memory(ctx, module.data(), static_cast<long>(module.size())), 0);
  // Format 0 is libxmp's default output, signed 16-bit stereo, on which the divisions by 2 and 4
  // below depend.
  xmp_start_player(ctx, 44100, 0);
  std::int64_t at = 0;
  while (at < samples) {
    xmp_play_frame(ctx);
    xmp_frame_info info;
    xmp_get_frame_info(ctx, &info);
    out.tickStart.push_back(at);
    // Packs the place in the song as the show does: order 4 row 0 becomes 1024.
    out.tickPosition.push_back(static_cast<SongPosition>(info.pos * 256 + info.row));
    const auto* s = static_cast<const std::int16_t*>(info.buffer);
    // The buffer size is in bytes, so half of it is the number of 16-bit values, and a quarter,
    // added to `at` below, the number of sample frames. The data is copied at once because libxmp
    // reuses its buffer for the next tick.
    out.pcm.insert(out.pcm.end(), s, s + info.buffer_size / 2);
    at += info.buffer_size / 4;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return out;
}

// Finds the first tick that starts after the sample and takes the one before it. With ticks
// starting at 0, 882 and 1764, sample 881 belongs to the first and sample 882 to the second. The
// sample must not be negative; beyond the last tick the answer stays at that tick's position.
SongPosition HeardAt(const Rendered& r, std::int64_t sample) {
  const auto after = std::upper_bound(r.tickStart.begin(), r.tickStart.end(), sample);
  return r.tickPosition[static_cast<std::size_t>(after - r.tickStart.begin() - 1)];
}

TEST_F(CaptureFolder, WholeShowFramesFollowTheMusicHeardAtTheirTime) {
  const ProgramRun run = Capture({"--raw", "show.raw", "--wav", "show.wav", "--fps", "70"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto frames = SplitFrames(FileText(dir_.File("show.raw")));
  // Ten seconds are 700 frames, which must hold the schedule and the 255 frames of the fade. With
  // a shorter rendering HeardAt would stay at its last position and the loop below would not end,
  // and the comparison of the sound would run out of data.
  const Rendered music = RenderHere(test::TinyXm(), 44100 * 10);

  // Frame k is shown at k / 70 s, sample k * 630. The schedule ends at the
  // first frame whose position is past 4352; the closing fade adds 255.
  std::size_t scheduleFrames = 0;
  while (HeardAt(music, static_cast<std::int64_t>(scheduleFrames) * 630) <= 4352) ++scheduleFrames;
  // Fatal on purpose: the loop below indexes `frames` up to scheduleFrames.
  ASSERT_EQ(frames.size(), scheduleFrames + 255);
  bool sawFog = false;
  for (std::size_t k = 0; k < scheduleFrames; ++k) {
    const SongPosition p = HeardAt(music, static_cast<std::int64_t>(k) * 630);
    if (p <= 256) {
      EXPECT_TRUE(AllOf(frames[k], 0)) << k;
    }
    // Positions 257 to 512 show the fog picture alone. Later positions are not compared here; the
    // test that replays the positions covers them.
    if (p > 256 && p <= 512) {
      EXPECT_TRUE(AllOf(frames[k], kFogColour)) << k;
      sawFog = true;
    }
  }
  // Keeps the loop from passing with nothing tested, as it would if the module had no frame in the
  // fog's range.
  EXPECT_TRUE(sawFog);

  // The sound lasts exactly as long as the frames and is the music itself.
  const std::string wav = FileText(dir_.File("show.wav"));
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  // Spans two fields: the form type "WAVE" at byte 8 and the tag "fmt " of the first chunk at byte
  // 12.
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
  // The position past 4352 is put in the list before the loop ends. Without it the listed run
  // would stop when its lines ran out and lack the closing fade.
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
  // Compared as a bool, so a difference is not printed as many megabytes of text. The sizes, which
  // are short, are compared with their values above.
  EXPECT_TRUE(a == b);
}

TEST_F(CaptureFolder, StatsEndWithOneLineOfSpeedEvenWithoutATerminal) {
  const ProgramRun quiet = Capture({"-s", "0", "-n", "2", "--raw", "-"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  const ProgramRun run = Capture({"-s", "0", "-n", "2", "--raw", "-", "--stats"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, quiet.out);
  // Two frames at 70 a second last 2 / 70 = 0.0286 s, printed as 0.03.
  EXPECT_EQ(run.err.rfind("solventia4-capture: 2 frames, 0.03 s of show in ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("x real time"), std::string::npos) << run.err;
  // The first newline is also the last character, so there is exactly one complete line.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

TEST_F(CaptureFolder, PngFramesHoldWhatTheRawFramesHoldInOrder) {
  // Slot 13 changes every frame, so a file out of order would show. The
  // pool and the drawing thread alone give the same files, and so does a
  // pool under a cap on the address space, where the threads' stacks alone
  // would take all of it: it carries on with the threads there is room for.
  struct Case {
    const char* threads;  // empty: one per core
    rlim_t capKiB;
  };
  std::vector<Case> cases = {{"3", 0}, {"0", 0}};
  // The caps are in KiB. With the usual stack of 8 MiB, 64 threads would reserve 512 MiB, more
  // than even the cap of 300000 KiB (about 293 MiB). A sanitizer's shadow memory would not fit
  // under such caps, so these rows are left out there.
  if (!test::kSanitizerShadow) cases.insert(cases.end(), {{"64", 300'000}, {"64", 100'000}, {"", 150'000}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.threads) + " threads under " + std::to_string(c.capKiB) + " KiB");
    // The case's index, taken from its address, gives each case its own folder, so files from an
    // earlier case cannot stand in for missing ones. This works because `c` is a reference into
    // the vector and not a copy.
    const std::string folder = "pngs" + std::to_string(&c - cases.data());
    std::vector<std::string> args = {"-s", "13", "-n", "30", "--png", folder, "--raw", "frames.raw"};
    if (c.threads[0] != '\0') args.insert(args.end(), {"--threads", c.threads});
    const ProgramRun run = Capture(args, "", {}, c.capKiB);
    ASSERT_EQ(run.status, 0) << run.err;
    // Running with fewer threads than asked for is not reported: the error stream stays empty
    // under the caps too.
    EXPECT_TRUE(run.err.empty()) << run.err;
    const auto frames = SplitFrames(FileText(dir_.File("frames.raw")));
    ASSERT_EQ(frames.size(), 30u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
      char name[32];
      // File numbers start at 1 and are padded to six digits, so frame 0 is /000001.png and frame
      // 29 is /000030.png.
      std::snprintf(name, sizeof name, "/%06zu.png", k + 1);
      const std::string path = dir_.File(folder + name);
      EXPECT_TRUE(DecodePng(path) == Rgb565ToRgb(frames[k].data(), frames[k].size())) << path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File(folder + "/000031.png")));
  }
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
}

TEST_F(CaptureFolder, AClipIsTheSameFramesAndSoundAsTheWholeShowThere) {
  const ProgramRun whole = Capture({"--raw", "whole.raw", "--wav", "whole.wav"});
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::string raw = FileText(dir_.File("whole.raw")), wav = FileText(dir_.File("whole.wav"));
  const Rendered music = RenderHere(test::TinyXm(), 44100 * 10);
  // The index of the first frame at which position `p` or a later one is heard. The music rendered
  // above must reach `p`, or the search would not end.
  auto firstHearing = [&](SongPosition p) {
    std::size_t k = 0;
    while (HeardAt(music, static_cast<std::int64_t>(k) * 630) < p) ++k;
    return k;
  };
  struct Case {
    std::vector<std::string> args;
    std::size_t first, end;  // frames [first, end) of the whole capture
  };
  const std::size_t wholeFrames = raw.size() / kFrameBytes;
  // The start is included and the end is not: 1.5 s x 70 = 105 and 2 s x 70 = 140 give 35 frames,
  // 105 to 139. An order and row become a position first, so 16:32 is 16 x 256 + 32 = 4128. With
  // -n the end is counted from the clip's own start.
  const std::vector<Case> cases = {
      {{"--from", "4:0", "--to", "6:0"}, firstHearing(1024), firstHearing(1536)},
      {{"--from", "1.5", "--to", "2"}, 105, 140},
      {{"--from", "2:0", "-n", "10"}, firstHearing(512), firstHearing(512) + 10},
      {{"--from", "16:32"}, firstHearing(16 * 256 + 32), wholeFrames},  // on into the closing fade
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--raw", "clip.raw", "--wav", "clip.wav"});
    const ProgramRun run = Capture(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string clip = FileText(dir_.File("clip.raw"));
    ASSERT_EQ(clip.size(), (c.end - c.first) * kFrameBytes);
    EXPECT_TRUE(clip == raw.substr(c.first * kFrameBytes, clip.size()));
    // The sound is the whole show's from the clip's first frame on.
    const std::string sound = FileText(dir_.File("clip.wav"));
    ASSERT_EQ(sound.size(), 44 + (c.end - c.first) * 630 * 4);
    // The header is left out on both sides, since its lengths differ. The clip starting at frame
    // 105 has to begin 105 x 2520 = 264600 bytes into the whole show's sound.
    EXPECT_TRUE(sound.substr(44) == wav.substr(44 + c.first * 630 * 4, sound.size() - 44));
    EXPECT_EQ(sound.substr(0, 4), "RIFF");
  }
}

// Runs the capture in `dir` without waiting for it, its streams on /dev/null.
std::unique_ptr<test::ChildProcess> StartCapture(const std::filesystem::path& dir,
                                                 const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  all.insert(all.begin(), (test::BuildDir() / "solventia4-capture").string());
  test::ChildSetup setup{dir, "/dev/null", "/dev/null"};
  setup.output = "/dev/null";
  return std::make_unique<test::ChildProcess>(all, setup);
}

TEST_F(CaptureFolder, AStopSignalLeavesNoTemporaryFileAndTheUsersFilesAsTheyWere) {
  const bool ffmpeg = std::filesystem::exists("/usr/bin/ffmpeg");
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    test::WriteFile(dir_.File("keep.raw"), std::string("raw before"));
    test::WriteFile(dir_.File("keep.wav"), std::string("wav before"));
    test::WriteFile(dir_.File("keep.mp4"), std::string("mp4 before"));
    // 100000 frames would take far longer than the wait below, so the tool is still at work when
    // the signal arrives.
    std::vector<std::string> args = {"-s", "13", "-n", "100000", "--raw", "keep.raw", "--wav", "keep.wav",
                                     "--png", "frames"};
    if (ffmpeg) args.insert(args.end(), {"--video", "keep.mp4", "--scale", "1", "--preset", "ultrafast"});
    const auto capture = StartCapture(dir_.Path(), args);
    // Stopped while writing frames: once a few PNG files are there.
    for (int i = 0; i < 3000 && !std::filesystem::exists(dir_.File("frames/000005.png")); ++i) usleep(10000);
    ASSERT_TRUE(std::filesystem::exists(dir_.File("frames/000005.png")));
    capture->Signal(signal);
    capture->Wait();
    // The process has to end by the signal itself and not with an ordinary exit status, so that a
    // shell or script that started it can tell it was interrupted.
    EXPECT_EQ(capture->EndSignal(), signal);
    EXPECT_EQ(FileText(dir_.File("keep.raw")), "raw before");
    EXPECT_EQ(FileText(dir_.File("keep.wav")), "wav before");
    EXPECT_EQ(FileText(dir_.File("keep.mp4")), "mp4 before");
    // Compared with an empty list rather than tested with empty(), so a failure prints the names
    // of the files left behind.
    EXPECT_EQ(HiddenFiles(dir_.Path()), std::vector<std::string>{});
  }
}

// BT.709 studio range from 8-bit RGB: Y, and Cb and Cr in 1/256 steps.
struct Studio709 {
  int y, cb, cr;
};
// Luma runs from 16 to 235 and chroma from 16 to 240 around 128. For red (255, 0, 0) the luma is
// 54.2, so y is 16 + 46.6, rounded to 63, and cr is 240 x 256 = 61440. A grey gives 128 x 256 =
// 32768 for both chroma values. Chroma keeps its fraction so that the mean of four pixels is
// rounded once, at the end.
Studio709 Studio709Of(Pixel p) {
  const Rgb8 c = WidenRgb565(p);
  const double kr = 0.2126, kb = 0.0722;
  const double luma = kr * c.r + (1 - kr - kb) * c.g + kb * c.b;
  return {static_cast<int>(std::lround(16 + luma * 219 / 255)),
          static_cast<int>(std::lround(256 * (128 + (c.b - luma) / (2 * (1 - kb)) * 224 / 255))),
          static_cast<int>(std::lround(256 * (128 + (c.r - luma) / (2 * (1 - kr)) * 224 / 255)))};
}

// A stand-in ffmpeg that keeps what reaches it: the frames from its pipe in
// $KEEP, the sound from the other in $KEEP.sound, its arguments in
// $KEEP.args. It starts reading late, so the pipe is full of references to
// our frames while more are made.
std::string StandInFfmpeg(const test::TempDir& dir) {
  const std::string bin = dir.File("bin");
  std::filesystem::create_directory(bin);
  // A call that asks about an encoder is answered and ends before the arguments are written, so it
  // cannot overwrite those of the real run. Only a call with raw yuv420p bt709 video reads the
  // pipes: sound from descriptor 3 in the background and frames from standard input at the same
  // time, because reading one to its end first could leave the tool blocked on the other. After
  // both are done, an empty file is made under the last argument, less its "file:" prefix.
  test::WriteFile(bin + "/ffmpeg", std::string("#!/bin/sh\n"
                                               "case \"$*\" in *\"-h encoder=\"*) echo \"Encoder stand-in\"; exit 0;; esac\n"
                                               "echo \"$*\" >\"$KEEP.args\"\n"
                                               "last=\"\"; for a; do last=$a; done\n"
                                               "case \"$*\" in *rawvideo*yuv420p*bt709*) sleep 0.3; cat <&3 >\"$KEEP.sound\" &\n"
                                               "  cat >\"$KEEP\"; wait;; esac\n"
                                               ": >\"${last#file:}\"\n"));
  std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
  // Callers put this folder first on PATH and keep /usr/bin and /bin behind it, where the script
  // finds cat and sleep.
  return bin;
}

TEST_F(CaptureFolder, FfmpegGetsEveryFrameScaledByOurOwnNearestNeighbour) {
  // Planar YUV 4:2:0, each chroma sample the mean of the four pixels it
  // covers; odd scales put two source columns under one chroma sample. At
  // 60 frames per second, output frame i is drawn frame floor(i * 70 / 60).
  const std::string bin = StandInFfmpeg(dir_);
  const ProgramRun raw = Capture({"-s", "13", "-n", "12", "--raw", "-"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  const auto frames = SplitFrames(raw.out);
  struct Case {
    int scale;
    int fps;
  };
  for (const Case c : {Case{1, 70}, Case{3, 70}, Case{4, 70}, Case{1, 60}}) {
    SCOPED_TRACE(std::to_string(c.scale) + " at " + std::to_string(c.fps));
    const std::string kept = dir_.File("kept.yuv");
    std::vector<std::string> args = {"-s", "13", "-n", "12", "--video", "v.mp4", "--scale", std::to_string(c.scale)};
    if (c.fps != 70) args.insert(args.end(), {"--video-fps", std::to_string(c.fps)});
    const ProgramRun run = Capture(args, "", {{"PATH", bin + ":/usr/bin:/bin"}, {"KEEP", kept}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(FileText(kept + ".args").find("-framerate " + std::to_string(c.fps) + " "), std::string::npos);
    const std::string got = FileText(kept);
    // The 200 lines are stretched to 240 for a 4:3 picture, so scale 1 is 320 x 240 and scale 3 is
    // 960 x 720. Both sizes stay even at each scale, which the 2 x 2 chroma blocks below need.
    const std::size_t width = 320 * c.scale, height = 240 * c.scale;
    // Rounds up: 12 drawn frames at 60 a second make (720 + 69) / 70 = 11 output frames, and at 70
    // they stay 12.
    const std::size_t outputs = (frames.size() * c.fps + 69) / 70;
    ASSERT_EQ(got.size(), outputs * width * height * 3 / 2);
    std::string want;
    for (std::size_t i = 0; i < outputs; ++i) {
      // At 60 a second output 5 takes drawn frame 350 / 60 = 5 and output 6 takes 420 / 60 = 7, so
      // drawn frame 6 is left out.
      const auto& frame = frames[i * 70 / c.fps];
      const auto at = [&](std::size_t x, std::size_t y) {
        return Studio709Of(frame[y * 200 / height * 320 + x / c.scale]);
      };
      for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) want.push_back(static_cast<char>(at(x, y).y));
      }
      // Planar layout: after the luma of the whole frame comes the full Cb plane and then the full
      // Cr plane, each at half the width and height.
      for (const auto part : {&Studio709::cb, &Studio709::cr}) {
        for (std::size_t y = 0; y < height; y += 2) {
          for (std::size_t x = 0; x < width; x += 2) {
            const int sum = at(x, y).*part + at(x + 1, y).*part + at(x, y + 1).*part + at(x + 1, y + 1).*part;
            // The sum holds four values in 1/256 steps, so it is divided by 1024, and adding 512
            // rounds to the nearest. Four neutral samples give (4 x 32768 + 512) >> 10 = 128.
            want.push_back(static_cast<char>((sum + 512) >> 10));
          }
        }
      }
    }
    EXPECT_TRUE(got == want);
    // The sound reaches ffmpeg beside the frames, as the --wav file has it.
    EXPECT_EQ(std::filesystem::file_size(kept + ".sound"), 12u * 630 * 4);
  }
}

TEST_F(CaptureFolder, AtAnotherFrameRateTheVideoLastsAsLongAsItsSound) {
  const std::string bin = StandInFfmpeg(dir_);
  const std::string kept = dir_.File("kept.yuv");
  for (const int fps : {60, 50, 30, 70}) {
    SCOPED_TRACE(fps);
    const ProgramRun run = Capture({"-s", "13", "-n", "333", "--video", "v.mkv", "--scale", "1", "--video-fps",
                                    std::to_string(fps)},
                                   "", {{"PATH", bin + ":/usr/bin:/bin"}, {"KEEP", kept}});
    ASSERT_EQ(run.status, 0) << run.err;
    // At scale 1 a frame is 320 x 240 x 3 / 2 = 115200 bytes, so the size of the kept file tells
    // the number of frames.
    const double frames = static_cast<double>(std::filesystem::file_size(kept)) / (320 * 240 * 3 / 2);
    const double samples = static_cast<double>(std::filesystem::file_size(kept + ".sound")) / 4;
    EXPECT_EQ(samples, 333 * 630);
    // 333 drawn frames last 4.757 s. At 60 a second that takes 286 frames, 4.767 s, which is
    // longer than the sound by less than one frame.
    EXPECT_LT(std::abs(frames / fps - samples / 44100), 1.0 / fps);
    EXPECT_GE(frames / fps, samples / 44100);  // the last frame is not cut short
  }
}

// sRGB's curve, from 8-bit values to linear light and back.
double SrgbToLinear(int v) {
  const double c = v / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Expects linear light from 0 to 1 and rounds to the nearest 8-bit value. Equal parts of black and
// white, 0.5, come out as 188 and not as the 128 that averaging the stored values would give.
int LinearToSrgb(double l) {
  const double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return static_cast<int>(std::lround(c * 255));
}

TEST_F(CaptureFolder, PngFilesAtAnotherRateShowTheNewestFrameOrTheMixOfTheirTime) {
  // Seven frames at 70 a second make six at 60: output frame i shows drawn
  // frame floor(i * 70 / 60), or mixes the drawn frames it overlaps, each by
  // its share of 1/60 s, in linear light.
  const ProgramRun raw = Capture({"-s", "13", "-n", "7", "--raw", "-"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  const auto frames = SplitFrames(raw.out);
  for (const bool blend : {false, true}) {
    SCOPED_TRACE(blend ? "blend" : "newest");
    const std::string folder = blend ? "mixed" : "newest";
    std::vector<std::string> args = {"-s", "13", "-n", "7", "--png", folder, "--video-fps", "60", "--png-level", "1"};
    if (blend) args.push_back("--blend");
    const ProgramRun run = Capture(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File(folder + "/000007.png")));
    // Seven frames at 70 a second last 0.1 s, which is six frames at 60.
    for (int i = 0; i < 6; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%06d.png", i + 1);
      const auto got = DecodePng(dir_.File(folder + name));
      std::vector<std::uint8_t> want;
      if (!blend) {
        want = Rgb565ToRgb(frames[static_cast<std::size_t>(i * 70 / 60)].data(), kScreenPixels);
      } else {
        // Output i covers [70 i, 70 i + 70) and drawn frame j [60 j, 60 j + 60), in 1/4200 s.
        std::vector<double> mix(kScreenPixels * 3, 0.0);
        double total = 0;
        for (int j = 0; j < 7; ++j) {
          // The length of the overlap, zero or negative when the two do not meet. Output 1 covers
          // 70 to 140: drawn frame 1 (60 to 120) has 50 of it and drawn frame 2 (120 to 180) has
          // 20, so the weights are 5/7 and 2/7.
          const double share = std::min(70.0 * i + 70, 60.0 * j + 60) - std::max(70.0 * i, 60.0 * j);
          if (share <= 0) continue;
          const double weight = share / 70;
          const auto rgb = Rgb565ToRgb(frames[static_cast<std::size_t>(j)].data(), kScreenPixels);
          for (std::size_t k = 0; k < rgb.size(); ++k) mix[k] += weight * SrgbToLinear(rgb[k]);
          total += weight;
        }
        // The six outputs end where the seven drawn frames do, 6 x 70 = 7 x 60 = 420, so `total`
        // is 1 up to rounding. Dividing by it keeps the weights' sum at 1 in spite of that.
        for (const double m : mix) want.push_back(static_cast<std::uint8_t>(LinearToSrgb(m / total)));
      }
      EXPECT_TRUE(got == want) << name;
    }
  }
}

TEST_F(CaptureFolder, VideoHasTheFramesAndTheSoundAtTheAskedSize) {
  if (!std::filesystem::exists("/usr/bin/ffprobe") && !std::filesystem::exists("/usr/local/bin/ffprobe")) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  // A name that starts with "-" is still taken as the output file. Players
  // read the colours as the frames were made (BT.709, studio range).
  struct Case {
    const char* file;
    const char* video;
    const char* sound;
  };
  // The fields are codec, width, height, range, matrix, primaries and the number of decoded
  // frames, as ffprobe prints them. Scale 2 gives 640 x 480, and the three positions given on
  // standard input make three frames.
  for (const Case& c : {Case{"-show.mp4", "h264,640,480,tv,bt709,bt709,3", "aac"},
                        Case{"-show.mkv", "h264,640,480,tv,bt709,bt709,3", "aac"},
                        Case{"-show.webm", "vp9,640,480,tv,bt709,bt709,3", "opus"}}) {
    SCOPED_TRACE(c.file);
    const ProgramRun run = Capture({"-p", "-", "--video", c.file, "--scale", "2"}, "0\n257\n300\n");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(std::filesystem::exists(dir_.File(c.file)));
    const std::string ffprobe =
        std::filesystem::exists("/usr/bin/ffprobe") ? "/usr/bin/ffprobe" : "/usr/local/bin/ffprobe";
    // With -count_frames ffprobe decodes the stream and counts what comes out instead of trusting
    // the container. The "file:" prefix keeps a name that starts with "-" from being read as an
    // option.
    const ProgramRun probe = test::RunProgramIn(
        dir_.Path(), {ffprobe, "-v", "error", "-count_frames", "-show_entries",
                      "stream=codec_name,width,height,color_range,color_space,color_primaries,nb_read_frames", "-of",
                      "csv=p=0", std::string("file:") + c.file});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find(c.video), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find(c.sound), std::string::npos) << probe.out;
  }
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
}

// The first ffprobe found in the two usual places, or an empty string, which the callers take as
// the sign to skip.
std::string Ffprobe() {
  for (const char* path : {"/usr/bin/ffprobe", "/usr/local/bin/ffprobe"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return "";
}

TEST_F(CaptureFolder, VideoAt60FramesASecondHasTheSoundsLength) {
  if (Ffprobe().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  // Two seconds drawn at 70 a second: 120 frames at 60, the sound two
  // seconds long (to its encoder's frame) in the same one pass.
  for (const char* file : {"sixty.mp4", "sixty.webm"}) {
    SCOPED_TRACE(file);
    // 140 frames at 70 a second are 2 s, hence the 120 video frames expected at 60.
    const ProgramRun run = Capture({"-s", "13", "-n", "140", "--video", file, "--scale", "1", "--video-fps", "60"});
    ASSERT_EQ(run.status, 0) << run.err;
    const ProgramRun probe = test::RunProgramIn(
        dir_.Path(), {Ffprobe(), "-v", "error", "-count_frames", "-show_entries",
                      "stream=codec_type,r_frame_rate,nb_read_frames:format=duration", "-of", "csv=p=0",
                      std::string("file:") + file});
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find("video,60/1,120"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio,"), std::string::npos) << probe.out;
    // The container's duration is on the last line. The search starts before the final newline,
    // finds the one that ends the line above, and the text after it is read as a number.
    const double duration = std::atof(probe.out.substr(probe.out.rfind('\n', probe.out.size() - 2) + 1).c_str());
    // An audio encoder works in blocks, about 23 ms for AAC at 44100 Hz and 20 ms as is usual for
    // Opus, so the length may be off by one of them.
    EXPECT_NEAR(duration, 2.0, 0.03) << probe.out;
  }
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
}

TEST_F(CaptureFolder, UnderAnAddressSpaceCapTheVideoFitsOrStopsBeforeTheFirstFrame) {
  if (Ffprobe().empty()) GTEST_SKIP() << "ffmpeg is not installed";
  if (test::kSanitizerShadow) GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a cap";
  struct Case {
    std::vector<std::string> args;
    bool fits;
  };
  // The output's name must stay the last argument of a row, because it is used below as the trace
  // and as the file to look for. Scale 16 means frames of 5120 x 3840.
  const std::vector<Case> cases = {
      {{"--video", "capped.mp4"}, true},  // fewer encoder threads
      {{"--video", "capped.webm"}, true},
      {{"--scale", "16", "--video", "large.mp4"}, false},  // too large even with one thread
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    // The limit is in KiB, so this is 1 GiB for each process. It is set in the shell and inherited
    // by the capture, which replaces the shell through exec, and by the ffmpeg that the capture
    // starts.
    std::string command = "ulimit -v 1048576 && exec " + (test::BuildDir() / "solventia4-capture").string() +
                          " -s 13 -n 30 --raw -";
    for (const std::string& a : c.args) command += " " + a;
    const ProgramRun run = test::RunProgramIn(dir_.Path(), {"/bin/sh", "-c", command});
    if (c.fits) {
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out.size(), 30 * kFrameBytes);
    } else {
      EXPECT_EQ(run.status, 1);
      // The tool has to find out that the encoder will not fit before it hands out a frame, so a
      // reader of the pipe does not get the beginning of a failed run.
      EXPECT_TRUE(run.out.empty());  // not one frame
      EXPECT_NE(run.err.find(" fits"), std::string::npos) << run.err;
      EXPECT_FALSE(std::filesystem::exists(dir_.File(c.args.back())));
    }
  }
  EXPECT_TRUE(HiddenFiles(dir_.Path()).empty());
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The chapters of the show's own data, each where the schedule starts it
// and in show order on the clock.
TEST(CaptureChapters, ListEveryChapterOfTheScheduleInShowOrder) {
  const test::ProgramRun run =
      test::RunProgramIn(test::BuildDir(), {(test::BuildDir() / "solventia4-capture").string(), "--chapters"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  // Below zero, so that a first chapter at 0 seconds still counts as later than the one before it.
  double last = -1;
  for (const Chapter& chapter : kChapters) {
    SCOPED_TRACE(std::string(chapter.name));
    std::string line;
    // Fatal when the tool prints fewer lines than there are chapters; the check after the loop
    // catches extra ones.
    ASSERT_TRUE(std::getline(lines, line));
    int number = 0;
    std::string position, unit;
    double seconds = 0;
    std::istringstream fields(line);
    fields >> number >> position >> seconds >> unit;
    std::string name;
    // The name is the rest of the line and may contain spaces, so it is read with getline. std::ws
    // first removes the blanks that the extraction of the unit left in front of it.
    std::getline(fields >> std::ws, name);
    // Chapters are numbered from 0 by their place in kChapters. The subtraction needs `chapter` to
    // be a reference to the element itself.
    EXPECT_EQ(number, &chapter - kChapters.data());
    EXPECT_EQ(position, std::to_string(OrderOf(chapter.Start())) + ":" + std::to_string(RowOf(chapter.Start())));
    EXPECT_GT(seconds, last);
    last = seconds;
    EXPECT_EQ(name, chapter.name);
  }
  std::string extra;
  EXPECT_FALSE(std::getline(lines, extra)) << extra;
}

}  // namespace
}  // namespace sv
