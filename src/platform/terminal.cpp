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

// What the signal handler needs; set before the handlers go in.
constexpr int kRestoreSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kLeaveTextMax = 64;
struct RawState {
  int inFd = -1;
  int outFd = -1;
  termios saved{};
  char leave[kLeaveTextMax] = {};
  std::size_t leaveLength = 0;
  struct sigaction previous[3]{};
  volatile std::sig_atomic_t armed = 0;
};
RawState g_raw;

void RestoreTerminalOnSignal(int signal) {
  if (g_raw.armed) {
    g_raw.armed = 0;
    ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.saved);
    if (g_raw.leaveLength > 0) {
      [[maybe_unused]] const ssize_t ignored = ::write(g_raw.outFd, g_raw.leave, g_raw.leaveLength);
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (kRestoreSignals[i] == signal) ::sigaction(signal, &g_raw.previous[i], nullptr);
  }
  // Delivered with the previous handling once this handler returns.
  ::raise(signal);
}

}  // namespace

RawTerminalMode::RawTerminalMode(int inFd, int outFd, std::string_view leaveText) {
  if (g_raw.armed) return;
  termios saved{};
  if (::tcgetattr(inFd, &saved) != 0) return;
  g_raw.inFd = inFd;
  g_raw.outFd = outFd;
  g_raw.saved = saved;
  g_raw.leaveLength = std::min<std::size_t>(leaveText.size(), kLeaveTextMax);
  std::memcpy(g_raw.leave, leaveText.data(), g_raw.leaveLength);

  struct sigaction action{};
  action.sa_handler = RestoreTerminalOnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : kRestoreSignals) sigaddset(&action.sa_mask, signal);
  g_raw.armed = 1;
  for (int i = 0; i < 3; ++i) ::sigaction(kRestoreSignals[i], &action, &g_raw.previous[i]);

  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (::tcsetattr(inFd, TCSANOW, &raw) != 0) {
    g_raw.armed = 0;
    for (int i = 0; i < 3; ++i) ::sigaction(kRestoreSignals[i], &g_raw.previous[i], nullptr);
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
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  g_raw.armed = 0;
  ::tcsetattr(g_raw.inFd, TCSANOW, &g_raw.saved);
  WriteAll(g_raw.outFd, std::string_view(g_raw.leave, g_raw.leaveLength));
  for (int i = 0; i < 3; ++i) ::sigaction(kRestoreSignals[i], &g_raw.previous[i], nullptr);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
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
