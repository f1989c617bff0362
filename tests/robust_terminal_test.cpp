// The show on a terminal that is stopped with Ctrl-C, SIGTERM or Esc twice: during
// the boot text, on the sound set-up screen and during the show. Every time
// the run ends with exit status 1 and the terminal in the mode it had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/robust_support.h"

namespace sv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The show with a pseudo-terminal as its standard input and output, in a
// folder with the generated data and "No sound" as the stored choice.
class ShowOnATerminal {
 public:
  // `choiceMode`: the stored choice's file mode.
  explicit ShowOnATerminal(const std::vector<std::string>& args, mode_t choiceMode = 0644) {
    std::filesystem::create_directories(dir_.Path() / "config" / "solventia4");
    test::WriteFile(ChoiceFile(), std::string("device=none\n"));
    ::chmod(ChoiceFile().c_str(), choiceMode);
    std::filesystem::create_symlink(test::GeneratedArchive(), dir_.File("pvorn.qpk"));
    std::filesystem::create_symlink(test::GeneratedMusic(), dir_.File("pump2.xm"));
    const std::string show = (test::BuildDir() / "solventia4").string();
    winsize size{40, 100, 0, 0};
    // The mode is taken before the child starts, so that a child quick to
    // set raw mode is never taken for the mode it had.
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) return;
    tcgetattr(master_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      if (login_tty(slave) != 0) _exit(127);
      if (chdir(dir_.Path().c_str()) != 0) _exit(127);
      setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      setenv("SOLVENTIA_HZ", "0", 1);
      test::UseSoftwareVideoInThisChild();
      std::vector<char*> argv = {const_cast<char*>(show.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(show.c_str(), argv.data());
      _exit(127);
    }
    close(slave);
  }
  ~ShowOnATerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Reads until `text` has come after the first `from` bytes (or, with an
  // empty text, to the end). Generous deadlines: only there so that a hang
  // fails.
  bool ReadUntil(const std::string& text, std::size_t from = 0) {
    const auto giveUp = SteadyClock::now() + std::chrono::seconds(120);
    while (text.empty() || output_.find(text, from) == std::string::npos) {
      if (SteadyClock::now() > giveUp) return false;
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return text.empty();  // EIO once the show has closed the terminal
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  std::string ChoiceFile() const { return dir_.File("config/solventia4/sound.conf"); }
  void Resize(unsigned short rows, unsigned short columns) {
    const winsize size{rows, columns, 0, 0};
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);  // the kernel tells the show by SIGWINCH
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  void Signal(int number) { kill(pid_, number); }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
  }
  bool Raw() {
    termios now{};
    tcgetattr(master_, &now);
    return (now.c_lflag & (ICANON | ECHO)) == 0;
  }
  ::testing::AssertionResult ModeAsBefore() {
    termios now{};
    if (tcgetattr(master_, &now) != 0) return ::testing::AssertionFailure() << "cannot read the mode";
    if (now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag && now.c_oflag == before_.c_oflag) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << std::hex << "lflag " << now.c_lflag << " was " << before_.c_lflag
                                         << ", iflag " << now.c_iflag << " was " << before_.c_iflag;
  }
  const std::string& Output() const { return output_; }

 private:
  test::TempDir dir_;
  int master_ = -1;
  pid_t pid_ = -1;
  termios before_{};
  std::string output_;
};

// Line ends compared without their carriage returns: the terminal adds its
// own to every line feed.
// A sanitizer's report would come after the last line, so it is caught too.
bool EndsWith(std::string text, const std::string& end) {
  std::erase(text, '\r');
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class StoppedOnATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test::GeneratedArchive())) GTEST_SKIP() << "the generated data is not built";
  }
};

TEST_F(StoppedOnATerminal, CtrlCOnTheSoundSetUpScreenQuitsItAndRestoresTheTerminal) {
  ShowOnATerminal show({"/n"});
  ASSERT_TRUE(show.ReadUntil("sound set-up")) << show.Output();
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit"));
  EXPECT_TRUE(show.Raw());
  show.Type("\x03");
  EXPECT_TRUE(show.ReadUntil(""));
  EXPECT_EQ(show.Wait(), 1);
  EXPECT_TRUE(EndsWith(show.Output(), "could not init\n")) << show.Output();
  EXPECT_TRUE(show.ModeAsBefore());
}

// Esc twice on the set-up screen: the run ends with "could not init", status 1
// and the terminal as it was.
void QuitsWithEscTwice(ShowOnATerminal& show) {
  // Two lone presses, apart, so neither is read as the start of an arrow key.
  show.Type("\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  show.Type("\x1b");
  EXPECT_TRUE(show.ReadUntil(""));
  EXPECT_EQ(show.Wait(), 1);
  EXPECT_TRUE(EndsWith(show.Output(), "could not init\n")) << show.Output();
  EXPECT_TRUE(show.ModeAsBefore());
}

TEST_F(StoppedOnATerminal, EscTwiceOnTheSoundSetUpScreenQuitsIt) {
  ShowOnATerminal show({"/n"});
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit")) << show.Output();
  QuitsWithEscTwice(show);
}

// Ctrl+Z puts the terminal back as it was before the process stops, and
// `fg` (SIGCONT) brings raw mode and the screen back. The test's child is
// in a process group of its own with no shell, where the kernel drops the
// stop itself; the terminal's side is what is checked.
TEST_F(StoppedOnATerminal, CtrlZAndFgOnTheSoundSetUpScreenRestoreAndRedrawIt) {
  ShowOnATerminal show({"/n"});
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit")) << show.Output();
  EXPECT_TRUE(show.Raw());
  show.Signal(SIGTSTP);
  ASSERT_TRUE(show.ReadUntil("\x1b[?1049l")) << "the screen is left before the stop";
  const auto giveUp = SteadyClock::now() + std::chrono::seconds(20);
  while (!show.ModeAsBefore() && SteadyClock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(show.ModeAsBefore());
  const std::size_t drawn = show.Output().size();
  show.Signal(SIGCONT);
  ASSERT_TRUE(show.ReadUntil("\x1b[?1049h", drawn));
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit", drawn)) << "the screen is drawn again";
  EXPECT_TRUE(show.Raw());
  QuitsWithEscTwice(show);
}

TEST_F(StoppedOnATerminal, AResizedTerminalGetsTheSetUpScreenDrawnAgain) {
  ShowOnATerminal show({"/n"});
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit")) << show.Output();
  const std::size_t drawn = show.Output().size();
  show.Resize(30, 70);
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit", drawn)) << "drawn again without a key";
  EXPECT_TRUE(show.Raw());
  QuitsWithEscTwice(show);
}

// The set-up screen's choice is used but not saved over a file the user
// made read-only, and the run says so.
TEST_F(StoppedOnATerminal, AReadOnlyChoiceFileIsNotSavedOver) {
  ShowOnATerminal show({"/n"}, 0444);
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit"));
  show.Type("\x1b[B\x1b[D");  // the mixing rate one lower
  show.Type("\r");
  ASSERT_TRUE(show.ReadUntil("Press Return again"));
  show.Type("\r");
  ASSERT_TRUE(show.ReadUntil("Uploading samples")) << show.Output();
  show.Type("\x03");
  EXPECT_TRUE(show.ReadUntil(""));
  EXPECT_EQ(show.Wait(), 1);
  EXPECT_NE(show.Output().find(show.ChoiceFile() + " is read-only: the sound set-up is used for this run only"),
            std::string::npos)
      << show.Output();
  const std::vector<std::uint8_t> kept = test::ReadFile(show.ChoiceFile());
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "device=none\n");
  EXPECT_TRUE(show.ModeAsBefore());
}

TEST_F(StoppedOnATerminal, SigtermDuringTheBootTextEndsTheRunAtTheSetUpScreen) {
  ShowOnATerminal show({});
  ASSERT_TRUE(show.ReadUntil("Booting QRB!OS kernel"));
  show.Signal(SIGTERM);
  EXPECT_TRUE(show.ReadUntil(""));
  EXPECT_EQ(show.Wait(), 1);
  EXPECT_TRUE(EndsWith(show.Output(), "could not init\n")) << show.Output();
  EXPECT_TRUE(show.ModeAsBefore());
}

TEST_F(StoppedOnATerminal, CtrlCDuringTheShowEndsItAsEscDoes) {
  ShowOnATerminal show({"/n"});
  ASSERT_TRUE(show.ReadUntil("Esc twice: quit"));
  show.Type("\r");
  ASSERT_TRUE(show.ReadUntil("Press Return again"));
  show.Type("\r");
  ASSERT_TRUE(show.ReadUntil("Uploading samples")) << show.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  show.Type("\x03");
  EXPECT_TRUE(show.ReadUntil(""));
  EXPECT_EQ(show.Wait(), 1);
  EXPECT_TRUE(EndsWith(show.Output(), "Never mind the VornMachine, just mind its impact on you...\n")) << show.Output();
  EXPECT_TRUE(show.ModeAsBefore());
}

}  // namespace
}  // namespace sv
