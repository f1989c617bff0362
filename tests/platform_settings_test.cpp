// The settings read once at start-up: the environment, the window's
// settings file and the shared reader of the settings files, and how the
// way to present is chosen from what is known before anything opens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/present_choice.h"
#include "platform/settings.h"
#include "platform/settings_file.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::ScopedEnv;

// Each call of ReadEnvironment reads the variables afresh, so one test can go through several
// environments in turn.
TEST(Settings, TheEnvironmentAndTheConfigFolder) {
  ScopedEnv home("HOME", "/home/someone");
  ScopedEnv hz("SOLVENTIA_HZ", "fast");
  ScopedEnv verbose("SOLVENTIA_VERBOSE", "1");
  {
    ScopedEnv config("XDG_CONFIG_HOME", "/tmp/cfg");
    const Settings settings = ReadEnvironment();
    EXPECT_EQ(settings.SoundChoiceFile(), "/tmp/cfg/solventia4/sound.conf");
    EXPECT_EQ(settings.ViewerSettingsFile(), "/tmp/cfg/solventia4/solventia4.conf");
    // "fast" is not a number, so the rate is 70 rather than an error or zero.
    EXPECT_EQ(settings.frameRate, 70.0);
    EXPECT_TRUE(settings.libraryMessages);
  }
  // An empty XDG_CONFIG_HOME counts as unset, and the path falls back to .config under HOME.
  ScopedEnv config("XDG_CONFIG_HOME", "");
  EXPECT_EQ(ReadEnvironment().ViewerSettingsFile(), "/home/someone/.config/solventia4/solventia4.conf");
  ScopedEnv noHome("HOME", nullptr);
  // With neither variable to build on, the path is empty instead of relative to the working
  // folder.
  EXPECT_TRUE(ReadEnvironment().SoundChoiceFile().empty());
}

TEST(ViewerSettings, EachLineThatDoesNotFitIsSkippedWithOneWarningAndTheRestKept) {
  struct Case {
    std::string text;
    ViewerChoices expected;
    std::vector<std::string> warnings;
  };
  // Every field is set here, so the first case shows that each key reaches its own field.
  ViewerChoices all;
  all.sync = SyncMode::kOn;
  all.clock = FrameClock::kDisplay;
  all.scale = ScaleMode::kInteger;
  all.look = LookMode::kCrt;
  all.fullscreen = true;
  all.windowWidth = 1280;
  all.windowHeight = 960;
  // A later bad value does not undo an earlier good one: "scale=smooth" followed by "scale=blurry"
  // stays smooth.
  ViewerChoices smooth;
  smooth.scale = ScaleMode::kSmooth;
  // The refused 100x100 and "big" leave the 640x480 read before them, and "fullscreen=yes" leaves
  // the default, as only 1 and 0 are taken.
  ViewerChoices offWindowed;
  offWindowed.sync = SyncMode::kOff;
  offWindowed.windowWidth = 640;
  offWindowed.windowHeight = 480;
  // The first text also mixes in what the parser has to put up with: a comment line, spaces around
  // the key and the equals sign, and a carriage return before the newline. Line numbers in
  // warnings count from 1. The cut applies to the whole quoted line, not to the value alone:
  // "clock=" is 6 characters, so 74 of the 200 sevens remain to make 80.
  const std::vector<Case> cases = {
      {"# every key\nsync = on\nclock=display\n scale = integer\nlook=crt\r\nfullscreen = 1\nwindow = 1280x960\n", all,
       {}},
      {"scale=smooth\nscale=blurry\nlooks=crt\n", smooth,
       {"line 2 skipped (scale must be sharp or integer or smooth): scale=blurry",
        "line 3 skipped (unknown setting): looks=crt"}},
      {"sync=off\nwindow=640x480\nwindow=100x100\nwindow=big\nfullscreen=yes\njust words\n", offWindowed,
       {"line 3 skipped (window must be WIDTHxHEIGHT, at least 320x240 and at most 16384 each way): window=100x100",
        "line 4 skipped (window must be WIDTHxHEIGHT, at least 320x240 and at most 16384 each way): window=big",
        "line 5 skipped (fullscreen must be 1 or 0): fullscreen=yes", "line 6 skipped (not key=value): just words"}},
      // What is quoted back is cut and made printable.
      {"look=\x1b[31m\n", ViewerChoices{}, {"line 1 skipped (look must be plain or crt): look=\\x1B[31m"}},
      {"clock=" + std::string(200, '7') + "\n", ViewerChoices{},
       {"line 1 skipped (clock must be 70 or display): clock=" + std::string(74, '7') + "..."}},
  };
  for (const Case& c : cases) {
    // Starts from the defaults in each case, so a field the text does not set validly is checked
    // against its default.
    ViewerChoices got;
    std::vector<std::string> warnings;
    ParseViewerSettings(c.text, got, &warnings);
    EXPECT_EQ(got, c.expected) << c.text;
    EXPECT_EQ(warnings, c.warnings) << c.text;
  }
}

TEST(ViewerSettings, FilesThatAreNotSettingsFilesGetOneWarning) {
  test::TempDir dir;
  const std::filesystem::path folder = dir.Path() / "folder.conf";
  std::filesystem::create_directories(folder);
  const std::filesystem::path fifo = dir.Path() / "fifo.conf";
  // Opening a FIFO for reading normally waits until someone opens it for writing. Nobody does
  // here, so a loader that did not look at the file type first could hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A huge file is not a settings file: none of it counts. One of exactly
  // the most a settings file may hold is read whole.
  const std::filesystem::path huge = dir.Path() / "huge.conf";
  // Settings stand at both ends of the 70024 bytes, so reading only the head would show as a
  // changed look and reading on to the end as a changed scale.
  std::string text = "look=crt\n" + std::string(70000, '#') + "\nscale=integer\n";
  test::WriteFile(huge.string(), text);
  const std::filesystem::path full = dir.Path() / "full.conf";
  std::string fullText = "look=crt\n#";
  // The text so far is 10 bytes and the closing newline is one more; the filler makes up the rest,
  // so the file holds exactly the limit.
  fullText += std::string(kMostSettingsBytes - fullText.size() - 1, '#') + "\n";
  test::WriteFile(full.string(), fullText);
  const std::filesystem::path fine = dir.Path() / "fine.conf";
  test::WriteFile(fine.string(), std::string("scale=smooth\n"));

  struct Case {
    std::filesystem::path path;
    LookMode look;
    ScaleMode scale;
    std::string warning;  // the one warning, after the file's name; empty: none
  };
  // A file that does not exist is the normal first run: defaults and no warning. The folder and
  // the FIFO share one message, as neither is a regular file.
  const std::vector<Case> cases = {
      {dir.Path() / "missing.conf", LookMode::kPlain, ScaleMode::kSharp, ""},
      {folder, LookMode::kPlain, ScaleMode::kSharp, ": not a regular file, not read"},
      {fifo, LookMode::kPlain, ScaleMode::kSharp, ": not a regular file, not read"},
      {huge, LookMode::kPlain, ScaleMode::kSharp, ": larger than 64 KiB, not read"},
      {full, LookMode::kCrt, ScaleMode::kSharp, ""},
      {fine, LookMode::kPlain, ScaleMode::kSmooth, ""},
  };
  for (const Case& c : cases) {
    ViewerChoices got;
    std::vector<std::string> warnings;
    LoadViewerSettings(c.path, got, &warnings);
    EXPECT_EQ(got.look, c.look) << c.path;
    EXPECT_EQ(got.scale, c.scale) << c.path;
    if (c.warning.empty()) {
      EXPECT_TRUE(warnings.empty()) << c.path << ": " << (warnings.empty() ? "" : warnings[0]);
    } else {
      // Comparing whole vectors also checks that there is exactly one warning and that it begins
      // with the path.
      EXPECT_EQ(warnings, std::vector<std::string>{c.path.string() + c.warning});
    }
  }
}

TEST(SettingsFile, SkippedLinesAreNamedUpToTheLimitAndTheRestCounted) {
  const auto none = [](std::string_view, std::string_view) { return std::string("unknown setting"); };
  std::string text;
  // Every value carries a raw escape byte, which the check at the end looks for in the warnings.
  for (int i = 1; i <= 25; ++i) text.append("k").append(std::to_string(i)).append("=\x1b]0;x\n");
  struct Case {
    std::string text;
    std::size_t named;
    std::string last;
  };
  const Case cases[] = {
      {"a=1\n", 1, "line 1 skipped (unknown setting): a=1"},
      {text, kMostSettingsWarnings, "and 5 more lines skipped"},
      {text + "junk\n", kMostSettingsWarnings, "and 6 more lines skipped"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    ApplySettingLines(c.text, none, &warnings);
    // A full list has the summary as one entry more. With a single refused line there is none, and
    // the first warning is also the last.
    ASSERT_EQ(warnings.size(), c.named + (c.named == kMostSettingsWarnings ? 1 : 0));
    EXPECT_EQ(warnings.front().substr(0, 14), "line 1 skipped");
    EXPECT_EQ(warnings.back(), c.last);
    for (const std::string& w : warnings) EXPECT_EQ(w.find('\x1b'), std::string::npos) << w;
  }
}

TEST(SettingsFile, SavingLeavesAReadOnlyOrForeignFileAsItIs) {
  test::TempDir dir;
  const auto path = dir.Path() / "s.conf";
  // Reads the file again at each call, so every check sees what is on disk at that moment.
  const auto contents = [&] {
    const std::vector<std::uint8_t> bytes = test::ReadFile(path.string());
    return std::string(bytes.begin(), bytes.end());
  };
  test::WriteFile(path.string(), std::string("# mine\na=1\n"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Root may write anyway; the mode still says the user wants it kept.
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}}), SettingsSaved::kReadOnly);
  EXPECT_EQ(contents(), "# mine\na=1\n");
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // Once the mode allows writing, a is changed in its place. The entry for b is marked false and
  // the file has no such key, so no line appears for it.
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}, {"b", "3", false}}), SettingsSaved::kSaved);
  EXPECT_EQ(contents(), "# mine\na=2\n");
  // Written as it is, the newline would turn the rest of the value into a line of its own, so the
  // save is refused and the old contents stay.
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "x\ny"}}), SettingsSaved::kFailed) << "a value may not add a line";
  EXPECT_EQ(contents(), "# mine\na=2\n");
  // Too large to be a settings file: not ours to replace.
  const std::string huge(kMostSettingsBytes + 1, '#');
  // One byte over the limit, in a file whose mode now allows writing, so the size is what makes
  // the save fail.
  test::WriteFile(path.string(), huge);
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}}), SettingsSaved::kFailed);
  EXPECT_EQ(contents(), huge);
}

// Every combination the start-up can meet, and what Open then tries.
TEST(PresentChoice, WhatOpenTriesFollowsFromWhatIsKnown) {
  using P = PresentPath;
  // The facts are filled in by position: the way asked for, a driver that shows nothing, an
  // address-space cap, a GPU device, and the probe's answer. The three in the middle are plain
  // bools, so swapping two still compiles and quietly tests something else.
  struct Case {
    const char* what;
    PresentFacts facts;
    PresentPlan plan;
    bool probe;
  };
  // The optional probe answer has three states: not asked yet, false for a GPU, true for software
  // OpenGL. In the plans, the last flag is set where no way was asked for and clear where one was.
  // Asking for the GPU way outweighs the absence of a device, but not a driver that shows nothing.
  const std::vector<Case> cases = {
      {"no GPU device: the surface, no OpenGL at all", {std::nullopt, false, false, false, std::nullopt},
       {false, false, false, false, true}, false},
      {"a GPU device, not probed: a bare context asks first", {std::nullopt, false, false, true, std::nullopt},
       {true, true, true, false, true}, true},
      {"probed: a GPU", {std::nullopt, false, false, true, false}, {true, false, true, false, true}, true},
      {"probed: software OpenGL", {std::nullopt, false, false, true, true}, {false, false, false, false, true}, true},
      {"under an address-space cap", {std::nullopt, false, true, true, std::nullopt},
       {false, false, false, false, true}, false},
      {"a driver that shows nothing", {std::nullopt, true, false, true, std::nullopt},
       {false, false, false, false, true}, false},
      {"gpu asked for: kept whatever it runs on", {P::kTexture, false, false, false, std::nullopt},
       {true, false, false, true, false}, false},
      {"gpu asked for, nothing shown: SDL's software renderer", {P::kTexture, true, false, true, std::nullopt},
       {false, false, false, true, false}, false},
      {"cpu asked for", {P::kSurface, false, false, true, std::nullopt}, {false, false, false, false, false}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlanPresentation(c.facts), c.plan) << c.what;
    // Whether a probe is worth starting does not change with its answer: the probed rows expect
    // true just as the unprobed one does.
    EXPECT_EQ(ProbeWorthStarting(c.facts), c.probe) << c.what;
  }
}

// When the surface path's picture goes through SDL's renderer for its
// blank: asked before a renderer is made, then again with what it runs on.
TEST(PresentChoice, TheSurfacePathTakesARendererOnlyForAGpusBlank) {
  using O = SurfaceOutput;
  struct Case {
    const char* what;
    SurfaceOutputFacts facts;
    O output;
  };
  // The base for most rows: the default facts with a possible GPU. Each row then changes one
  // thing, so a different result can be put down to that change.
  SurfaceOutputFacts gpu;
  gpu.mayHaveGpu = true;
  // Takes the facts by value and returns the changed copy, so the shared base stays the same from
  // row to row. The second parameter is auto because each lambda passed in has its own type.
  auto with = [](SurfaceOutputFacts facts, auto change) {
    change(facts);
    return facts;
  };
  // The decision has two stages. While rendererOnCpu is unset the answer can be to try a renderer;
  // once it is set, false leads to the streaming texture and true back to the window surface. With
  // anyRenderer a CPU renderer is kept too, but sync = off still leads to the window surface.
  const std::vector<Case> cases = {
      {"no GPU device (Xvfb here)", {}, O::kWindowSurface},
      {"a GPU device: a renderer is tried", gpu, O::kTryRenderer},
      {"sync = on alike", with(gpu, [](auto& f) { f.sync = SyncMode::kOn; }), O::kTryRenderer},
      {"sync = off", with(gpu, [](auto& f) { f.sync = SyncMode::kOff; }), O::kWindowSurface},
      {"no frame clock", with(gpu, [](auto& f) { f.paced = false; }), O::kWindowSurface},
      {"probed: software OpenGL", with(gpu, [](auto& f) { f.probedSoftware = true; }), O::kWindowSurface},
      {"probed: a GPU, no device node seen",
       with({}, [](auto& f) { f.probedSoftware = false; }), O::kTryRenderer},
      {"a driver that shows nothing", with(gpu, [](auto& f) { f.invisibleDriver = true; }), O::kWindowSurface},
      {"under an address-space cap", with(gpu, [](auto& f) { f.addressSpaceLimited = true; }), O::kWindowSurface},
      {"the renderer is a GPU's", with(gpu, [](auto& f) { f.rendererOnCpu = false; }), O::kStreamingTexture},
      {"the renderer draws on the CPU", with(gpu, [](auto& f) { f.rendererOnCpu = true; }), O::kWindowSurface},
      {"any renderer asked for, none made yet", with({}, [](auto& f) { f.anyRenderer = true; }), O::kTryRenderer},
      {"any renderer asked for, on the CPU",
       with({}, [](auto& f) { f.anyRenderer = true, f.rendererOnCpu = true; }), O::kStreamingTexture},
      {"any renderer asked for, sync = off",
       with({}, [](auto& f) { f.anyRenderer = true, f.sync = SyncMode::kOff; }), O::kWindowSurface},
  };
  for (const Case& c : cases) EXPECT_EQ(PlanSurfaceOutput(c.facts), c.output) << c.what;
}

}  // namespace
}  // namespace sv
