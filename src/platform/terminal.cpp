#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/stop_signal.h"

namespace sv {

bool WriteAll(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void TerminalConsole::Write(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

namespace {

// What the signal handlers need; set before the handlers go in.
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kRestoreCount = 3;
constexpr int kLeaveTextMax = 64;
struct RawState {
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  termios raw{};
  char leave[kLeaveTextMax] = {};
  std::size_t leaveLength = 0;
  char resume[kLeaveTextMax] = {};
  std::size_t resumeLength = 0;
  struct sigaction previous[kRestoreCount]{};
  struct sigaction previousStop{};
  struct sigaction previousContinue{};
  struct sigaction previousResize{};
  volatile std::sig_atomic_t armed = 0;
  volatile std::sig_atomic_t suspended = 0;
  volatile std::sig_atomic_t resumed = 0;
};
RawState g_raw;

void WriteRaw(const char* text, std::size_t length) {
  if (length > 0) {
    [[maybe_unused]] const ssize_t ignored = ::write(g_raw.outFd, text, length);
  }
}

void RestoreTerminalOnSignal(int signal) {
  if (g_raw.armed) {
    g_raw.armed = 0;
    ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.saved);
    if (!g_raw.suspended) WriteRaw(g_raw.leave, g_raw.leaveLength);
  }
  for (int i = 0; i < kRestoreCount; ++i) {
    if (kRestoreSignals[i] == signal) ::sigaction(signal, &g_raw.previous[i], nullptr);
  }
  // Delivered with the previous handling once this handler returns.
  ::raise(signal);
}

// Ctrl+Z: the terminal as the shell expects it, then the stop itself.
void SuspendOnSignal(int) {
  const int saved = errno;
  if (g_raw.armed && !g_raw.suspended) {
    // Noted first: a SIGCONT that comes as soon as the terminal is back
    // (on another thread) must find the screen left.
    g_raw.suspended = 1;
    ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.saved);
    WriteRaw(g_raw.leave, g_raw.leaveLength);
  }
  struct sigaction stop{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours{};
  ::sigaction(SIGTSTP, &stop, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::raise(SIGTSTP);
  ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);  // the stop happens here
  ::sigaction(SIGTSTP, &ours, nullptr);
  errno = saved;
}

// `fg` (or any SIGCONT): raw mode and the screen back.
void ResumeOnSignal(int) {
  const int saved = errno;
  if (g_raw.armed && g_raw.suspended) {
    ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.raw);
    WriteRaw(g_raw.resume, g_raw.resumeLength);
    g_raw.suspended = 0;
  }
  // Even after a SIGSTOP the shell may have changed the mode meanwhile.
  if (g_raw.armed) ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.raw);
  g_raw.resumed = 1;
  errno = saved;
}

// A resized terminal has dropped or wrapped what the screen showed.
void RedrawOnSignal(int) { g_raw.resumed = 1; }

void InstallSuspendHandlers() {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  for (int signal : kRestoreSignals) sigaddset(&action.sa_mask, signal);
  action.sa_handler = SuspendOnSignal;
  ::sigaction(SIGTSTP, &action, &g_raw.previousStop);
  action.sa_handler = ResumeOnSignal;
  ::sigaction(SIGCONT, &action, &g_raw.previousContinue);
  action.sa_handler = RedrawOnSignal;
  ::sigaction(SIGWINCH, &action, &g_raw.previousResize);
}

void RemoveSuspendHandlers() {
  ::sigaction(SIGTSTP, &g_raw.previousStop, nullptr);
  ::sigaction(SIGCONT, &g_raw.previousContinue, nullptr);
  ::sigaction(SIGWINCH, &g_raw.previousResize, nullptr);
}

}  // namespace

RawTerminalMode::RawTerminalMode(int inFd, int outFd, std::string_view leaveText, std::string_view resumeText) {
  if (g_raw.armed) return;
  termios saved{};
  if (::tcgetattr(inFd, &saved) != 0) return;
  g_raw.inFd = inFd;
  g_raw.outFd = outFd;
  g_raw.saved = saved;
  g_raw.leaveLength = std::min<std::size_t>(leaveText.size(), kLeaveTextMax);
  std::memcpy(g_raw.leave, leaveText.data(), g_raw.leaveLength);
  g_raw.resumeLength = std::min<std::size_t>(resumeText.size(), kLeaveTextMax);
  std::memcpy(g_raw.resume, resumeText.data(), g_raw.resumeLength);
  g_raw.suspended = 0;
  g_raw.resumed = 0;

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw.raw = raw;

  struct sigaction action{};
  action.sa_handler = RestoreTerminalOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kRestoreSignals) sigaddset(&action.sa_mask, signal);
  g_raw.armed = 1;
  for (int i = 0; i < kRestoreCount; ++i) ::sigaction(kRestoreSignals[i], &action, &g_raw.previous[i]);
  InstallSuspendHandlers();

  if (::tcsetattr(inFd, TCSANOW, &raw) != 0) {
    g_raw.armed = 0;
    for (int i = 0; i < kRestoreCount; ++i) ::sigaction(kRestoreSignals[i], &g_raw.previous[i], nullptr);
    RemoveSuspendHandlers();
    return;
  }
  active_ = true;
}

RawTerminalMode::~RawTerminalMode() {
  if (!active_) return;
  // Disarm first so a late signal does not restore twice.
  sigset_t block, old;
  sigemptyset(&block);
  for (int signal : kRestoreSignals) sigaddset(&block, signal);
  sigaddset(&block, SIGTSTP);
  sigaddset(&block, SIGCONT);
  sigaddset(&block, SIGWINCH);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  g_raw.armed = 0;
  ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.saved);
  if (!g_raw.suspended) WriteAll(g_raw.outFd, std::string_view(g_raw.leave, g_raw.leaveLength));
  g_raw.suspended = 0;
  for (int i = 0; i < kRestoreCount; ++i) ::sigaction(kRestoreSignals[i], &g_raw.previous[i], nullptr);
  RemoveSuspendHandlers();
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

bool TakeTerminalResumed() {
  if (!g_raw.resumed) return false;
  g_raw.resumed = 0;
  return true;
}

int KeyReader::ReadByte(int timeoutMs) {
  if (pushedBack_ >= 0) {
    const int byte = pushedBack_;
    pushedBack_ = -1;
    return byte;
  }
  // A stop signal ends the input like a closed terminal. The wait is cut
  // into slices so that a signal just before a poll is not slept through.
  constexpr int kSliceMs = 100;
  int left = timeoutMs;
  for (;;) {
    if (StopRequested()) return -2;
    if (timeoutMs < 0 && TakeTerminalResumed()) return -3;
    const int slice = left < 0 ? kSliceMs : std::min(left, kSliceMs);
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, slice);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -2;
    if (ready == 0) {
      if (left < 0) continue;
      left -= slice;
      if (left <= 0) return -1;
      continue;
    }
    unsigned char byte = 0;
    const ssize_t n = ::read(fd_, &byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return -2;
    return byte;
  }
}

Key KeyReader::Next() {
  const int byte = ReadByte(-1);
  if (byte == -3) return Key::kResumed;
  if (byte < 0) return Key::kEnd;
  if (byte == '\r' || byte == '\n') return Key::kReturn;
  if (byte != 0x1B) return Key::kOther;

  const int second = ReadByte(escapeWaitMs_);
  if (second == -2) return Key::kEscape;
  if (second != '[' && second != 'O') {
    // A lone ESC; whatever came after it is the next key.
    if (second >= 0) pushedBack_ = second;
    return Key::kEscape;
  }
  // CSI or SS3: parameters, then one final byte in 0x40..0x7E.
  for (;;) {
    const int next = ReadByte(escapeWaitMs_);
    if (next < 0) return Key::kOther;
    if (next >= 0x40 && next <= 0x7E) {
      switch (next) {
        case 'A': return Key::kUp;
        case 'B': return Key::kDown;
        case 'C': return Key::kRight;
        case 'D': return Key::kLeft;
        default: return Key::kOther;
      }
    }
  }
}

}  // namespace sv
