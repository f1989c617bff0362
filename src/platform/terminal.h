// The terminal: the show's console, and raw key input for the sound set-up
// screen with the terminal's mode put back on every way out.
#pragma once

#include <string_view>

#include "common/console.h"

namespace sv {

// Writes texts to standard output as they are, unbuffered.
class TerminalConsole final : public Console {
 public:
  void Write(std::string_view text) override;
};

// Writes all of text to fd, retrying short writes. False on error.
bool WriteAll(int fd, std::string_view text);

// Puts a terminal into raw input mode (no echo, no line editing, signals
// still on) for the lifetime of the object. The old mode comes back when it
// ends, and also when SIGINT, SIGTERM or SIGHUP arrive meanwhile: the handler
// restores the mode, writes `leaveText` to the output and re-raises the
// signal with its previous handling. Only one may be active at a time.
// Ctrl+Z (SIGTSTP) puts the old mode and `leaveText` back before the
// process stops; SIGCONT brings raw mode and `resumeText` back and has the
// KeyReader report Key::kResumed, so that the screen is drawn again. A
// resize of the terminal (SIGWINCH) reports Key::kResumed too.
class RawTerminalMode {
 public:
  RawTerminalMode(int inFd, int outFd, std::string_view leaveText, std::string_view resumeText = {});
  ~RawTerminalMode();
  RawTerminalMode(const RawTerminalMode&) = delete;
  RawTerminalMode& operator=(const RawTerminalMode&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

// kResumed: no key, the screen wants drawing again (the process was
// continued after a stop, or the terminal resized).
// True once after the process was continued or the terminal resized while
// a RawTerminalMode was active.
bool TakeTerminalResumed();

enum class Key { kUp, kDown, kLeft, kRight, kReturn, kEscape, kOther, kEnd, kResumed };

// Reads keys from a raw terminal. A lone ESC is told apart from the arrow
// keys' escape sequences by waiting a short while for the bytes that follow.
class KeyReader {
 public:
  explicit KeyReader(int fd, int escapeWaitMs = 60) : fd_(fd), escapeWaitMs_(escapeWaitMs) {}
  // Blocks for the next key; kEnd when the input is closed or fails.
  Key Next();

 private:
  // Next byte, waiting at most timeoutMs (-1: for ever); -1 when none came,
  // -2 at the end of the input, -3 (only when waiting for ever) when the
  // process was continued after a stop.
  int ReadByte(int timeoutMs);

  int fd_;
  int escapeWaitMs_;
  int pushedBack_ = -1;
};

}  // namespace sv
