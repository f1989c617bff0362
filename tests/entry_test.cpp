// Every program's --help and --version, the show's --data and its hint when
// the data is not in the folder it looks in, and the data builder's
// outputs: each run as a user would, its message, status and what is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/version.h"
#include "driver/entry.h"
#include "support/robust_support.h"
#include "support/subprocess.h"

namespace sv {
namespace {

// Each row is parsed by ParseEntry alone, with no program started. A help or version switch counts
// only when it is the single argument left once --data and the window switches are taken out:
// "--help /n" stays a run with both arguments passed on, while "--data d --version" leaves one
// argument and gives kVersion.
TEST(Entry, HelpAndVersionOnlyAloneAndDataTakenOutWhereverItStands) {
  struct Case {
    // The arguments without the program name, which the loop puts in front.
    std::vector<const char*> args;
    EntryRequest::What what;
    std::string dataFolder;
    std::vector<std::string> left;  // what the show gets, after its name
    // Empty by default, so only rows that use a window switch need to give it. Pairs are compared
    // in order, as name without dashes and value, whether written "--scale=integer" or "--look
    // crt".
    std::vector<std::pair<std::string, std::string>> viewer = {};
  };
  using W = EntryRequest::What;
  const std::vector<Case> cases = {
      {{}, W::kRun, "", {}},
      {{"--help"}, W::kHelp, "", {"--help"}},
      {{"-h"}, W::kHelp, "", {"-h"}},
      {{"--version"}, W::kVersion, "", {"--version"}},
      // The show's own switches stay as they are: /h is picture mode, two
      // arguments are a normal run.
      {{"/h"}, W::kRun, "", {"/h"}},
      {{"--help", "/n"}, W::kRun, "", {"--help", "/n"}},
      {{"--data", "d", "/n"}, W::kRun, "d", {"/n"}},
      {{"/h", "--data", "some dir"}, W::kRun, "some dir", {"/h"}},
      {{"--data", "d", "--version"}, W::kVersion, "d", {"--version"}},
      {{"/n", "--data"}, W::kBadUsage, "", {"/n"}},
      {{"--data", ""}, W::kBadUsage, "", {}},
      // The window's switches are taken out too, so /h still counts alone.
      {{"--fullscreen", "/h"}, W::kRun, "", {"/h"}, {{"fullscreen", "1"}}},
      {{"--window", "640x480", "/n", "--scale=integer", "--look", "crt", "--sync", "off", "--clock", "display"},
       W::kRun, "", {"/n"},
       {{"window", "640x480"}, {"scale", "integer"}, {"look", "crt"}, {"sync", "off"}, {"clock", "display"}}},
      {{"--scaled"}, W::kRun, "", {"--scaled"}},
      {{"--window", "64x48"}, W::kBadUsage, "", {}},
      {{"/n", "--look"}, W::kBadUsage, "", {}},
      {{"--sync=sometimes"}, W::kBadUsage, "", {}},
  };
  for (const Case& c : cases) {
    // argv[0] holds the program name as it does in main, and the count passed on includes it.
    std::vector<const char*> argv = {"solventia4"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const EntryRequest got = ParseEntry(static_cast<int>(argv.size()), argv.data());
    std::string shown;
    for (const char* a : c.args) shown += std::string(a) + " ";
    EXPECT_EQ(got.what, c.what) << shown;
    // For bad usage only the verdict is compared; the folder and leftover arguments in those rows
    // are never looked at.
    if (c.what == W::kBadUsage) continue;
    EXPECT_EQ(got.dataFolder, c.dataFolder) << shown;
    // showArgs keeps the program name at index 0, so the comparison starts one further on.
    std::vector<std::string> left(got.showArgs.begin() + 1, got.showArgs.end());
    EXPECT_EQ(left, c.left) << shown;
    EXPECT_EQ(got.viewerSettings, c.viewer) << shown;
  }
}

// Walks one folder from empty to complete. The files hold a single byte "x", so MissingDataFiles
// goes by presence and not by content.
TEST(Entry, TheHintNamesTheFolderTheMissingFilesAndHowToStart) {
  test::TempDir dir;
  EXPECT_EQ(MissingDataFiles(dir.Path().string()), (std::vector<std::string>{"pvorn.qpk", "pump2.xm"}));
  test::WriteFile(dir.File("pump2.xm"), std::string("x"));
  const std::vector<std::string> missing = MissingDataFiles(dir.Path().string());
  EXPECT_EQ(missing, std::vector<std::string>{"pvorn.qpk"});
  const std::string hint = WrongFolderHint(dir.Path().string(), missing);
  // rfind with position 0 can match only at the start, which makes this a "starts with" test. The
  // same idiom is used for program output below.
  EXPECT_EQ(hint.rfind("solventia4: no pvorn.qpk in " + dir.Path().string() + ": ", 0), 0u) << hint;
  for (const char* how : {"./run.sh", "build", "launcher", "--data DIR"}) {
    EXPECT_NE(hint.find(how), std::string::npos) << how;
  }
  // The first newline must also be the last character. An empty hint would pass this line too,
  // since both sides would wrap to npos, but the prefix check above already rules that out.
  EXPECT_EQ(hint.find('\n'), hint.size() - 1) << "one line";
  test::WriteFile(dir.File("pvorn.qpk"), std::string("x"));
  // With nothing missing the hint is empty, so a caller can print it without a check of its own.
  EXPECT_EQ(WrongFolderHint(dir.Path().string(), MissingDataFiles(dir.Path().string())), "");
}

// The tests start programs inside temporary folders, so the path is built from the build folder
// and not looked up where they run.
std::string Program(const char* name) { return (test::BuildDir() / name).string(); }

TEST(Programs, HelpAndVersionPrintAndEndWithStatusZero) {
  struct Case {
    std::vector<std::string> args;
    std::string outStarts;
    std::vector<std::string> outHolds;
  };
  // Expected version output is the program's name, a space, kVersion and a newline; it is compared
  // as a prefix like the usage texts.
  const std::string version = std::string(" ") + kVersion + "\n";
  std::vector<Case> cases = {
      {{"solventia4", "--help"}, "usage: solventia4 ", {"/n", "/h", "--data DIR", "Space", "F12", "Tab", "+ and -"}},
      {{"solventia4", "-h"}, "usage: solventia4 ", {}},
      {{"solventia4", "--version"}, "solventia4" + version, {}},
      {{"qpk", "--help"}, "usage: qpk ", {"--version"}},
      {{"qpk", "--version"}, "qpk" + version, {}},
      {{"solventia4-data", "--help"}, "usage: solventia4-data ", {"--out DIR", "--pictures DIR", "--icon"}},
      {{"solventia4-data", "--version"}, "solventia4-data" + version, {}},
  };
  // The benchmark program joins the table only if it was built, so a build without it still
  // passes.
  if (std::filesystem::exists(Program("solventia4-bench"))) {
    cases.push_back({{"solventia4-bench", "--help"}, "usage: solventia4-bench ", {"--benchmark_filter"}});
    cases.push_back({{"solventia4-bench", "--version"}, "solventia4-bench" + version, {}});
  }
  test::TempDir dir;
  // Taken by value because args[0] is replaced with the full path below; the message text is made
  // first and keeps the short name.
  for (Case c : cases) {
    const std::string what = c.args[0] + " " + c.args[1];
    c.args[0] = Program(c.args[0].c_str());
    // Not runs of the show: nothing is started, nothing is written.
    const test::ProgramRun run = test::RunProgramIn(dir.Path(), c.args, "", {{"SDL_VIDEODRIVER", "offscreen"}});
    EXPECT_EQ(run.status, 0) << what << run.err;
    EXPECT_EQ(run.out.rfind(c.outStarts, 0), 0u) << what << ": " << run.out;
    for (const std::string& text : c.outHolds) EXPECT_NE(run.out.find(text), std::string::npos) << what << ": " << text;
    EXPECT_EQ(run.err, "") << what;
    // All runs share the folder, so a file left by one program would also fail the cases after it.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << what;
  }
}

// The show in a folder of its own, headless with no sound device; these
// runs end by themselves at "could not open" (no pump2.xm where it looks).
test::ProgramRun ShowIn(const test::TempDir& dir, std::vector<std::string> args) {
  // The settings go inside the test's own folder and XDG_CONFIG_HOME points there, so the user's
  // sound settings play no part. Creating folders that already exist is no error, which lets one
  // TempDir serve several runs.
  std::filesystem::create_directories(dir.Path() / "config" / "solventia4");
  test::WriteFile(dir.File("config/solventia4/sound.conf"), std::string("device=none\n"));
  args.insert(args.begin(), Program("solventia4"));
  return test::RunProgramIn(dir.Path(), args, "",
                            {{"XDG_CONFIG_HOME", dir.File("config")}, {"SDL_VIDEODRIVER", "offscreen"}});
}

// Three runs from one folder: no data at all, the archive reached through --data, and --data
// without its value. Standard error carries the hint and the loaders' lines, while standard output
// must match the show's own text exactly.
TEST(Programs, TheShowInTheWrongFolderSaysWhereItLookedFirstAndKeepsItsTexts) {
  if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated data is not built";
  test::TempDir empty;
  const test::ProgramRun lost = ShowIn(empty, {"/n"});
  EXPECT_EQ(lost.status, 1);
  const std::string hint = WrongFolderHint(empty.Path().string(), {"pvorn.qpk", "pump2.xm"});
  EXPECT_EQ(lost.err.rfind(hint, 0), 0u) << "the hint comes first: " << lost.err;
  EXPECT_NE(lost.err.find("can't open fdt.jpg\n"), std::string::npos) << "then the loaders' own lines";
  // The expected loading text is built from all members here, where no picture can be read, and
  // from an empty list below, where every one is.
  EXPECT_EQ(lost.out, test::kBannerText + test::LoadingText(test::AllMembers()) + "could not open\r\n");

  // --data reads the archive from elsewhere; the hint names what is still
  // missing there.
  test::TempDir data;
  // Only the archive is copied, so pump2.xm stays missing and this run also ends by itself.
  std::filesystem::copy_file(test::GeneratedArchive(), data.Path() / "pvorn.qpk");
  const test::ProgramRun elsewhere = ShowIn(empty, {"--data", data.Path().string(), "/n"});
  EXPECT_EQ(elsewhere.status, 1);
  EXPECT_EQ(elsewhere.err.rfind(WrongFolderHint(data.Path().string(), {"pump2.xm"}), 0), 0u) << elsewhere.err;
  EXPECT_NE(elsewhere.err.find((data.Path() / "pump2.xm").string()), std::string::npos) << "looked for there";
  EXPECT_EQ(elsewhere.err.find("can't open"), std::string::npos) << "every picture read from there";
  EXPECT_EQ(elsewhere.out, test::kBannerText + test::LoadingText({}) + "could not open\r\n") << "/n still counts";

  // The whole of both streams is compared: one error line and not even the banner, so the switch
  // is rejected before the show prints anything.
  const test::ProgramRun bad = ShowIn(empty, {"/n", "--data"});
  EXPECT_EQ(bad.status, 1) << "the show's status on every path";
  EXPECT_EQ(bad.err, "solventia4: --data needs a folder (try --help)\n");
  EXPECT_EQ(bad.out, "");
}

// Three outcomes with their own status: 2 when --out is not given, 0 when the data is made, 1 when
// the folder cannot be made.
TEST(Programs, TheDataBuilderMakesItsFoldersAndNeverWritesWhereItWasStarted) {
  test::TempDir dir;
  const std::string data = Program("solventia4-data");
  const test::ProgramRun bare = test::RunProgramIn(dir.Path(), {data});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("--out DIR"), std::string::npos) << bare.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "nothing written here";

  // The relative path is resolved against the folder the program starts in, and both levels, "new"
  // and "data", have to be created.
  const test::ProgramRun made = test::RunProgramIn(dir.Path(), {data, "--out", "new/data"});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "new" / "data" / "pvorn.qpk"));
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "new" / "data" / "pump2.xm"));

  // A plain file stands where a folder is needed, so "file/data" cannot be created; the message
  // must name that path.
  test::WriteFile(dir.File("file"), std::string("x"));
  const test::ProgramRun blocked = test::RunProgramIn(dir.Path(), {data, "--out", "file/data"});
  EXPECT_EQ(blocked.status, 1);
  EXPECT_NE(blocked.err.find("file/data"), std::string::npos) << blocked.err;
}

}  // namespace
}  // namespace sv
