/*
 * Runs the whole show in-process against a fake machine and checks what comes out of it: console
 * bytes, the log of sound and display calls, sleeps, frames and the state of the random generator.
 * ShowFolder first lays down an archive and a module file in a temporary current folder; its Run
 * builds an argument list and hands it, with the machine, to RunShow, after which the tests read
 * what the machine recorded. Two plain tests need no folder: one compares the full effect set-up
 * with two of its steps run alone, the other feeds argument lists to ParseRunMode.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::EventLog;
using test::FakeMachine;

// Console text is compared byte for byte, so the bare line feeds here count as much as the words
// do.
const std::string kBanner =
    "\r\nA PLIMSIC production in the year two thousand twenty-six\r\n\n\n\n"
    ":: P :: L :: I :: M :: S :: I :: C :: :: V :: O :: R :: N ::\r\n"
    "                    s o l v e n t i a  4\r\n\n\n\n";

// The nine dot counts add up to 155 (25+15+15+20+10+15+15+20+20), the number of sleeps and random
// draws that later tests rely on. A changed count here needs the same change in every 155 below.
std::string BootText() {
  const std::pair<const char*, int> lines[] = {
      {"Booting QRB!OS kernel", 25},       {"Initializing", 15},
      {"Launching event kernel", 15},      {"Launching memory kernel", 20},
      {"Starting traffic management", 10}, {"Checking memory integrity", 15},
      {"Establishing device context", 15}, {"Brandt Kesselwig aka Glowy sucks!", 20},
      {"Switching off Glow(y)", 20},
  };
  std::string text;
  for (const auto& [line, dots] : lines) text += line + std::string(static_cast<std::size_t>(dots), '.') + "done\r\n";
  return text;
}

// Stops short of the line about uploading samples, because a run whose music file is missing or
// not a module ends between the two. Cases that get further append that line themselves.
const std::string kLoading = "Initalizing queue(s)" + std::string(15, '.') + "\r\nLoading VureZorirar" +
                             std::string(35, '.') + "\r\nLoading xmfile\r\n";
const std::string kClosing =
    "The VornMachine demo system by PLIMSIC, 2026\r\n"
    "\r\nNever mind the VornMachine, just mind its impact on you...\r\n";
// Expected after the closing texts, and only when /h or /H is the sole argument.
const std::string kPictureModeLine = "\r\nGlowy (Brandt Kesselwig) says: U just experienced Solvendeus 4 :)\r\n";

// The samples go up before the display opens, and on the way out the display is unlocked and
// closed before the sound stops. A run ended by ESC and one that reaches the end of the music must
// both give this exact order.
const EventLog kFullRun = {"sound init", "load module", "upload", "display open", "lock", "play",
                           "unlock", "display close", "stop", "free module", "sound close"};

// A folder holding the show's data, made current for the test.
class ShowFolder : public ::testing::Test {
 protected:
  // cwd_ is built from dir_, so dir_ must stay declared first; members are destroyed in reverse,
  // which also keeps the folder object alive until cwd_ is gone.
  ShowFolder() : cwd_(dir_.Path()) {
    WriteArchive(dir_.File("pvorn.qpk"), test::ShowArchiveMembers());
    test::WriteModuleLookalike(dir_.File("pump2.xm"));
  }
  // Runs the show once and returns its exit status. The caller passes just the user's arguments,
  // as the program name is put in front here; afterSetup becomes the hook that is handed the
  // random generator.
  int Run(FakeMachine& machine, std::vector<std::string> args,
          std::function<void(const Random&)> afterSetup = {}) {
    args.insert(args.begin(), "solventia4");
    // argv borrows the characters held by args, so args must not change from here until RunShow
    // returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    // A null entry ends the list, as it does for main, but is not counted: one argument gives a
    // count of 2 and three pointers.
    argv.push_back(nullptr);
    ShowHooks hooks;
    hooks.afterSetup = std::move(afterSetup);
    return RunShow(static_cast<int>(args.size()), argv.data(), machine.platform, hooks);
  }
  test::TempDir dir_;
  test::ScopedCwd cwd_;
};

// A failure cuts the text short where it happens, and the log shows which clean-up must follow. A
// failed upload still frees the module and closes the sound, a failed display open is still
// followed by a display close, but a failed sound init is followed by nothing.
TEST_F(ShowFolder, ConsoleTextsAndCleanUpOfEveryWayARunEnds) {
  const std::string boot = kBanner + BootText();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Called once the machine exists and before the show starts, to switch off one fake part or
    // damage the music file.
    std::function<void(FakeMachine&, const test::TempDir&)> arrange;
    std::string text;
    EventLog log;
  };
  const auto none = [](FakeMachine&, const test::TempDir&) {};
  // When playback fails, the module is freed and the sound closed before the display is unlocked
  // and closed, the opposite of the order in kFullRun.
  const std::vector<Case> cases = {
      {"normal run ended by ESC", {}, none, boot + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"/n", {"/n"}, none, kBanner + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"/N", {"/N"}, none, kBanner + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"/h", {"/h"}, none, boot + kLoading + "Uploading samples\r\n" + kClosing + kPictureModeLine, kFullRun},
      {"/H", {"/H"}, none, boot + kLoading + "Uploading samples\r\n" + kClosing + kPictureModeLine, kFullRun},
      {"two switches", {"/n", "/h"}, none, boot + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"minus instead of slash", {"-n"}, none, boot + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"longer switch", {"/nn"}, none, boot + kLoading + "Uploading samples\r\n" + kClosing, kFullRun},
      {"sound kit fails", {}, [](FakeMachine& m, const test::TempDir&) { m.sound.inits = false; },
       boot + "could not init\r\n", {"sound init"}},
      {"music file missing",
       {},
       [](FakeMachine&, const test::TempDir& d) { std::filesystem::remove(d.File("pump2.xm")); },
       boot + kLoading + "could not open\r\n",
       {"sound init", "sound close"}},
      {"music file not a module",
       {},
       [](FakeMachine&, const test::TempDir& d) { test::WriteFile(d.File("pump2.xm"), std::string("MThd....")); },
       boot + kLoading + "could not load\r\n",
       {"sound init", "load module", "sound close"}},
      {"upload fails", {}, [](FakeMachine& m, const test::TempDir&) { m.sound.uploads = false; },
       boot + kLoading + "Uploading samples\r\ncould not upload\r\n",
       {"sound init", "load module", "upload", "free module", "sound close"}},
      {"no display", {}, [](FakeMachine& m, const test::TempDir&) { m.display.opens = false; },
       boot + kLoading + "Uploading samples\r\nVesa VBE initialization error...\n",
       {"sound init", "load module", "upload", "display open", "display close", "free module", "sound close"}},
      {"playback fails", {}, [](FakeMachine& m, const test::TempDir&) { m.sound.plays = false; },
       boot + kLoading + "Uploading samples\r\ncould not play\r\n",
       {"sound init", "load module", "upload", "display open", "lock", "play", "free module", "sound close", "unlock",
        "display close"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases delete or overwrite the music file in the shared folder, so a good one is put
    // back before each case.
    test::WriteModuleLookalike(dir_.File("pump2.xm"));
    FakeMachine machine;
    c.arrange(machine, dir_);
    // The status is 1 for a normal run too, so only the text and the log tell one ending from
    // another.
    EXPECT_EQ(Run(machine, c.args), 1);
    EXPECT_EQ(machine.console.Text(), c.text);
    EXPECT_EQ(machine.log, c.log);
  }
}

// The two buffer fields are held to fixed numbers and the others to a default-built SoundConfig. A
// new default value therefore passes, while a field the show sets differently fails.
TEST_F(ShowFolder, SoundKitGetsItsDefaultsWithTheTwoBufferFields) {
  FakeMachine machine;
  Run(machine, {"/n"});
  const SoundConfig defaults;
  EXPECT_EQ(machine.sound.config.bufferLength, 65536);
  EXPECT_EQ(machine.sound.config.minFree, 61440);
  EXPECT_EQ(machine.sound.config.mixRate, defaults.mixRate);
  EXPECT_EQ(machine.sound.config.stereo, defaults.stereo);
  EXPECT_EQ(machine.sound.config.bits16, defaults.bits16);
  EXPECT_EQ(machine.sound.config.setupScreen, defaults.setupScreen);
}

// A second default-built generator replays the draws: 155 numbers below 100, added up, must equal
// the total time slept. With /n neither the sleeps nor the draws happen, so the state the hook
// sees after set-up must differ between the two runs.
TEST_F(ShowFolder, BootDotsWaitTheFirst155RandomNumbersAndShiftWhatSetUpGets) {
  Random expected;
  long waited = 0;
  for (int i = 0; i < 155; ++i) waited += RandomBelow(expected, 100);

  FakeMachine withBoot;
  std::uint32_t stateWithBoot = 0;
  Run(withBoot, {}, [&](const Random& r) { stateWithBoot = r.State(); });
  EXPECT_EQ(withBoot.clock.sleeps, 155);
  EXPECT_EQ(withBoot.clock.total, waited);

  FakeMachine noBoot;
  std::uint32_t stateNoBoot = 0;
  Run(noBoot, {"/n"}, [&](const Random& r) { stateNoBoot = r.State(); });
  EXPECT_EQ(noBoot.clock.sleeps, 0);
  EXPECT_NE(stateWithBoot, stateNoBoot);
}

// Runs the full set-up on one generator, and the fire followed by the burst scene on another, both
// moved on by 155 draws first. Swapping the two steps, or a draw taken by another step before or
// between them, would give them other numbers and so other data.
TEST(SetupOrder, TheFireDrawsBeforeTheBurstSceneAndNoOtherStepDraws) {
  // Only these two set-up steps take random numbers: each must get the
  // stretch the fixed order gives it, right after the boot text's 155.
  PictureSource none;
  none.archive.path = "no-such-archive.qpk";
  none.errors = nullptr;
  Random shown;
  for (int i = 0; i < 155; ++i) shown.Next();
  auto effects = std::make_unique<ShowEffects>();
  effects->SetupAll(SetupEnv{shown, none});

  Random alone;
  for (int i = 0; i < 155; ++i) alone.Next();
  auto fire = std::make_unique<FireEffect>();
  fire->Setup(SetupEnv{alone, none});
  auto scene = std::make_unique<BurstSceneEffect>();
  scene->Setup(SetupEnv{alone, none});

  EXPECT_EQ(std::memcmp(effects->fire.Heat(), fire->Heat(), kFireFieldBytes), 0);
  EXPECT_EQ(std::memcmp(effects->fire.Cooling(), fire->Cooling(), kFireFieldBytes), 0);
  EXPECT_EQ(std::memcmp(effects->fire.Mesh().data(), fire->Mesh().data(), sizeof(FireNode) * kFireMeshNodes), 0);
  const auto& got = effects->burstScene.Bursts();
  const auto& want = scene->Bursts();
  // An assertion, not an expectation, because the loop indexes both lists by the size of the
  // first.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t b = 0; b < got.size(); ++b) {
    ASSERT_EQ(got[b].PointCount(), want[b].PointCount()) << b;
    EXPECT_EQ(std::memcmp(got[b].base.data(), want[b].base.data(), sizeof(Vec3) * got[b].base.size()), 0) << b;
    EXPECT_EQ(got[b].S0, want[b].S0) << b;
  }
  // A step that drew after the burst scene would leave all the data above equal and show up only
  // here.
  EXPECT_EQ(shown.State(), alone.State());
  effects->ReleaseAll();
  fire->Release();
  scene->Release();
}

// The pixel checked, 31999, is the last one of row 99 in a frame 320 wide: 99 * 320 + 319.
TEST_F(ShowFolder, PictureModeShowsOnePictureAndWaitsForEsc) {
  FakeMachine machine;
  machine.display.keepFrames = true;
  Run(machine, {"/h"});
  EXPECT_EQ(machine.keyboard.waits, 1);
  ASSERT_EQ(machine.display.frames.size(), 1u);
  // The fixture's full-screen pictures are all (40, 80, 120).
  EXPECT_EQ(machine.display.frames[0][31999], PackRgb565(40, 80, 120));
  // Picture mode must not ask where the music is, whereas the timeline chooses what to draw by it.
  EXPECT_EQ(machine.sound.positionCalls, 0);
}

TEST_F(ShowFolder, AShowThatReachesTheEndClosesNormally) {
  FakeMachine machine;
  // With -1 the fake keyboard gives no ESC, so the run has to end by itself.
  machine.keyboard.escAfterFrames = -1;
  // 100 and 300 give one frame each; 4353 is the first position past the schedule and starts the
  // closing fade.
  machine.sound.positions = {100, 300, 4353};
  Run(machine, {"/n"});
  // Two schedule frames, then the closing fade's 255.
  EXPECT_EQ(machine.display.presented, 2 + 255);
  EXPECT_EQ(machine.console.Text(), kBanner + kLoading + "Uploading samples\r\n" + kClosing);
  EXPECT_EQ(machine.log, kFullRun);
}

TEST(RunMode, OnlyASingleSwitchCounts) {
  struct Case {
    // These lists have no null entry at the end, unlike the argv built in ShowFolder::Run, so
    // ParseRunMode has to keep within the count it is given.
    std::vector<const char*> args;
    RunMode mode;
  };
  // Upper and lower case both count. A bare slash, an empty argument, a minus, an unknown letter
  // or a second switch all give the normal mode.
  const std::vector<Case> cases = {
      {{"show"}, RunMode::kNormal},          {{"show", "/n"}, RunMode::kNoBoot},
      {{"show", "/N"}, RunMode::kNoBoot},    {{"show", "/h"}, RunMode::kPictureMode},
      {{"show", "/H"}, RunMode::kPictureMode}, {{"show", "/h", "/n"}, RunMode::kNormal},
      {{"show", "-h"}, RunMode::kNormal},    {{"show", "/"}, RunMode::kNormal},
      {{"show", ""}, RunMode::kNormal},      {{"show", "/x"}, RunMode::kNormal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRunMode(static_cast<int>(c.args.size()), c.args.data()), c.mode) << c.args.back();
  }
}

}  // namespace
}  // namespace sv
