/*
 * Tests the sound set-up screen in layers: bytes from a pipe turned into keys, keys fed straight
 * to the screen object, and then the probe program run as a child on a pseudo-terminal. In the
 * last layer the test types as a user would and waits for text to appear before it goes on, since
 * the child runs at its own pace. It also checks what outlives the screen: the terminal's mode,
 * the saved file and the exit status. A final case runs the probe without a terminal.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sound_setup.h"
#include "platform/terminal.h"
#include "support/fixture.h"
#include "support/subprocess.h"

namespace sv {
namespace {

using Outcome = SoundSetupScreen::Outcome;

TEST(KeyReader, TellsLoneEscFromArrowSequences) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // In order: four arrows in the "[" form, Up in the "O" form, carriage return and line feed (each
  // a Return of its own), a letter, a longer sequence that must count as one unknown key, and
  // three lone Escs. An Esc followed by another Esc must not be taken for the start of a sequence.
  // The closed write end then yields kEnd.
  const std::string input = "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\r\nx\x1b[5~\x1b\x1b\x1b";
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  KeyReader keys(fds[0], 20);
  const std::vector<Key> expected = {Key::kUp,     Key::kDown,   Key::kRight,  Key::kLeft,   Key::kUp,
                                     Key::kReturn, Key::kReturn, Key::kOther,  Key::kOther,  Key::kEscape,
                                     Key::kEscape, Key::kEscape, Key::kEnd};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(keys.Next(), expected[i]) << "key " << i;
  ::close(fds[0]);
}

TEST(SoundSetupScreen, StartsOrQuitsOnlyOnTwoPressesInARow) {
  struct Case {
    std::vector<Key> keys;
    Outcome last;
  };
  const Case cases[] = {
      {{Key::kReturn, Key::kReturn}, Outcome::kStart},
      {{Key::kEscape, Key::kEscape}, Outcome::kQuit},
      {{Key::kReturn, Key::kEscape}, Outcome::kStay},
      {{Key::kReturn, Key::kDown, Key::kReturn}, Outcome::kStay},
      {{Key::kEscape, Key::kReturn, Key::kReturn}, Outcome::kStart},
      {{Key::kEscape, Key::kOther, Key::kEscape}, Outcome::kStay},
      {{Key::kEnd}, Outcome::kQuit},
  };
  for (const Case& c : cases) {
    SoundSetupScreen screen({"Speakers"}, SoundChoice{});
    Outcome outcome = Outcome::kStay;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      outcome = screen.Handle(c.keys[i]);
      // Every key but the last must leave the screen open, so a case cannot pass by ending early.
      if (i + 1 < c.keys.size()) {
        ASSERT_EQ(outcome, Outcome::kStay);
      }
    }
    EXPECT_EQ(outcome, c.last) << "case with " << c.keys.size() << " keys";
  }
}

TEST(SoundSetupScreen, ArrowsMoveBetweenFieldsAndChangeTheOneMarked) {
  SoundSetupScreen screen({"Speakers", "Headset"}, SoundChoice{"Headset", 44100, true});
  EXPECT_NE(screen.Render().find("(*) Headset"), std::string::npos);
  // The choices form a ring: auto, Speakers, Headset, none. From Headset, Right gives none and
  // then auto; two Lefts lead back the same way.
  screen.Handle(Key::kRight);
  EXPECT_EQ(screen.Choice().device, "none");
  EXPECT_NE(screen.Render().find("(*) No sound"), std::string::npos);
  screen.Handle(Key::kRight);
  EXPECT_EQ(screen.Choice().device, "auto") << "wraps around";
  screen.Handle(Key::kLeft);
  screen.Handle(Key::kLeft);
  EXPECT_EQ(screen.Choice().device, "Headset");

  screen.Handle(Key::kUp);  // already on the first field
  EXPECT_EQ(screen.Cursor(), SoundSetupScreen::Field::kDevice);
  screen.Handle(Key::kDown);
  // The common rates both ways, stopping at either end.
  struct Step {
    Key key;
    int rate;
  };
  // Unlike the devices, the rates do not wrap: the repeated 48000 and 8000 are presses against an
  // end.
  for (const Step& step : {Step{Key::kRight, 48000}, Step{Key::kRight, 48000}, Step{Key::kLeft, 44100},
                           Step{Key::kLeft, 32000}, Step{Key::kLeft, 22050}, Step{Key::kLeft, 16000},
                           Step{Key::kLeft, 11025}, Step{Key::kLeft, 8000}, Step{Key::kLeft, 8000},
                           Step{Key::kRight, 11025}}) {
    screen.Handle(step.key);
    EXPECT_EQ(screen.Choice().mixRate, step.rate);
  }
  screen.Handle(Key::kDown);
  // The channels are the last field, one step below the rate, so this second Down must leave the
  // cursor there.
  screen.Handle(Key::kDown);
  EXPECT_EQ(screen.Cursor(), SoundSetupScreen::Field::kChannels);
  screen.Handle(Key::kLeft);
  EXPECT_FALSE(screen.Choice().stereo);
  EXPECT_NE(screen.Render().find("< mono >"), std::string::npos);
  EXPECT_EQ(screen.Choice().device, "Headset") << "other fields stay";
}

TEST(SoundSetupScreen, AGoneDeviceFallsBackToAutoDetect) {
  SoundSetupScreen screen({"Speakers"}, SoundChoice{"Unplugged USB", 24000, true});
  EXPECT_EQ(screen.Choice().device, "auto");
  EXPECT_EQ(screen.Choice().mixRate, 24000) << "a stored rate outside the usual list is kept and offered";
  screen.Handle(Key::kDown);
  // 24000 is slotted in between 22050 and 32000, so one step right must reach 32000 and not skip
  // it.
  screen.Handle(Key::kRight);
  EXPECT_EQ(screen.Choice().mixRate, 32000) << "in its place among the others";
}

// The probe program run on a pseudo-terminal, as a user would see the screen.
class ProbeOnTerminal {
 public:
  // Starts the probe with the pseudo-terminal as its input, output and controlling terminal; the
  // test keeps the master end. The path is built before the fork, leaving the child only its
  // environment to set before exec. If exec fails, _exit ends the child without running the test
  // program's own exit handlers.
  explicit ProbeOnTerminal(const std::string& configHome) {
    const std::string probe = (test::BuildDir() / "soundsetup_probe").string();
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      ::execl(probe.c_str(), probe.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~ProbeOnTerminal() {
    // A test that stops at a failed assertion never reaches Wait, so the child is killed and
    // collected here. The check on pid_ matters: after a failed fork it is -1, and kill would take
    // that as every process it may signal.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

  // Reads the terminal until `text` has appeared since the last call.
  bool WaitFor(const std::string& text) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The search runs over the collected text, not over one read, so a phrase split between two
    // reads is still found.
    while (seen_.find(text, from_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > giveUp) return false;
      pollfd waiting{master_, POLLIN, 0};
      // The short poll brings the loop back to the deadline check even when the child prints
      // nothing.
      if (::poll(&waiting, 1, 200) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    // Moves just past the match, not to the end of the text: output that arrived in the same read
    // stays available to the next call.
    from_ = seen_.find(text, from_) + text.size();
    return true;
  }
  std::string SeenSinceLastWait() const { return seen_.substr(from_); }
  const std::string& Seen() const { return seen_; }

  void Type(const std::string& keys) {
    // A failed ASSERT leaves only this function; the calling test goes on and fails at its next
    // wait.
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // The terminal's mode as the program on it last set it.
  bool Echoing() const {
    termios mode{};
    // Both ends of a pseudo-terminal share one mode, so the master shows what the child set, even
    // after the child has exited.
    if (::tcgetattr(master_, &mode) != 0) return false;
    return (mode.c_lflag & ECHO) != 0 && (mode.c_lflag & ICANON) != 0;
  }

  int Wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Once collected, the process number may be given to another process, so the destructor must
    // not signal it.
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool reaped_ = false;
  std::string seen_;
  // Index in seen_ where the next search begins; seen_ itself is never shortened, so failure
  // messages can show the whole session.
  std::size_t from_ = 0;
};

constexpr const char* kScreenShown = "Esc twice: quit";

TEST(SoundSetupOnTerminal, EscTwiceQuitsAndGivesTheTerminalBack) {
  test::TempDir config;
  ProbeOnTerminal probe(config.Path().string());
  ASSERT_TRUE(probe.Started());
  ASSERT_TRUE(probe.WaitFor(kScreenShown)) << probe.Seen();
  // Checked straight after the text appears, so the mode has to be changed before the screen is
  // drawn.
  EXPECT_FALSE(probe.Echoing()) << "raw while the screen is up";
  probe.Type("\x1b");
  // Waiting between the two presses makes sure the first Esc was handled as a key of its own.
  ASSERT_TRUE(probe.WaitFor("Press Esc again")) << probe.Seen();
  probe.Type("\x1b");
  ASSERT_TRUE(probe.WaitFor("init=0 restored=1")) << probe.Seen();
  EXPECT_TRUE(probe.Echoing());
  // The probe holds the terminal open until it reads a line; this lets it close the kit and exit.
  probe.Type("\n");
  const int status = probe.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_FALSE(std::filesystem::exists(config.Path() / "solventia4" / "sound.conf")) << "nothing saved on quit";
}

TEST(SoundSetupOnTerminal, ReturnTwiceStartsSavesAndIsTheNextRunsStart) {
  test::TempDir config;
  {
    ProbeOnTerminal probe(config.Path().string());
    ASSERT_TRUE(probe.Started());
    ASSERT_TRUE(probe.WaitFor(kScreenShown)) << probe.Seen();
    // Left from auto-detect wraps to "No sound"; then down to 22050 Hz and mono.
    probe.Type("\x1b[D");
    ASSERT_TRUE(probe.WaitFor("(*) No sound")) << probe.Seen();
    // Down to the rate, Left twice (44100 to 32000 to 22050), Down to the channels, then Right.
    // With only two channel settings, either arrow switches to mono.
    probe.Type("\x1b[B\x1b[D\x1b[D\x1b[B\x1b[C");
    ASSERT_TRUE(probe.WaitFor("< mono >")) << probe.Seen();
    probe.Type("\r\r");
    ASSERT_TRUE(probe.WaitFor("init=1 restored=1 device=none silent=1")) << probe.Seen();
    probe.Type("\n");
    const int status = probe.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::uint8_t> saved = test::ReadFile((config.Path() / "solventia4" / "sound.conf").string());
  // There is no volume line because the volume was left full.
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "device=none\nrate=22050\nstereo=0\n");

  // The same config folder is used again, so the screen must open with what the first run saved.
  ProbeOnTerminal again(config.Path().string());
  ASSERT_TRUE(again.WaitFor(kScreenShown)) << again.Seen();
  const std::string screen = again.Seen();
  EXPECT_NE(screen.find("(*) No sound"), std::string::npos);
  EXPECT_NE(screen.find("< 22050 Hz >"), std::string::npos);
  again.Type("\r\r");
  ASSERT_TRUE(again.WaitFor("init=1 restored=1 device=none")) << again.Seen();
  again.Type("\n");
  again.Wait();
}

TEST(SoundSetupOnTerminal, ASignalDuringTheScreenRestoresTheTerminalFirst) {
  test::TempDir config;
  ProbeOnTerminal probe(config.Path().string());
  ASSERT_TRUE(probe.WaitFor(kScreenShown)) << probe.Seen();
  ASSERT_FALSE(probe.Echoing());
  ::kill(probe.Pid(), SIGTERM);
  // Waiting first means the mode read below is the final one. Death by SIGTERM, not a normal exit,
  // shows that restoring the terminal did not swallow the signal.
  const int status = probe.Wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the signal keeps its own effect";
  EXPECT_TRUE(probe.Echoing());
}

TEST(SoundSetupOffTerminal, NoScreenAndTheStoredChoiceIsUsed) {
  test::TempDir config;
  test::WriteSoundChoice(config.Path(), "device=none\n");

  const std::string probe = (test::BuildDir() / "soundsetup_probe").string();
  test::ChildProcess child({probe}, {{}, "/dev/null", "", {{"XDG_CONFIG_HOME", config.Path().string()},
                                                          {"SDL_AUDIODRIVER", "dummy"}}});
  ASSERT_TRUE(child.ReadUntil("", std::chrono::minutes(2)));
  const std::string text = child.Output();
  const int status = child.Wait();
  // The exact match rules out any screen text in the output. The probe reports restored=1 here
  // because it counts an input that is no terminal as restored.
  EXPECT_EQ(text, "\ninit=1 restored=1 device=none silent=1\n");
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace sv
