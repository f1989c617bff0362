// The sound and display libraries print their own complaints on the error
// stream while they look for hardware (ALSA's "ALSA lib ..." lines on a
// machine without a sound card, a display library's XDG_RUNTIME_DIR notice
// without a display). They mean nothing to a viewer, so they are kept off
// the terminal unless SOLVENTIA_VERBOSE=1 asks for them.
#pragma once

namespace sv {

// For its lifetime, sends what is written to file descriptor 2 nowhere,
// unless the messages are `wanted` (Settings::libraryMessages). Wrap only library calls with it: the
// show's own warnings are printed after it ends.
class QuietLibraries {
 public:
  explicit QuietLibraries(bool wanted);
  ~QuietLibraries();
  QuietLibraries(const QuietLibraries&) = delete;
  QuietLibraries& operator=(const QuietLibraries&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace sv
