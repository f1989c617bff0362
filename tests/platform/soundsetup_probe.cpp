// Runs the sound kit's Init as the show does, for tests that drive the
// set-up screen through a pseudo-terminal. Prints the result and whether the
// terminal's mode came back, then waits for one line before closing.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "platform/xmp_sound.h"

namespace {

bool SameMode(const termios& a, const termios& b) {
  for (int i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

}  // namespace

int main() {
  sv::XmpSoundKit kit;
  sv::SoundConfig config;
  config.bufferLength = 65536;
  config.minFree = 61440;
  termios before{};
  const bool terminal = ::tcgetattr(STDIN_FILENO, &before) == 0;
  const bool ok = kit.Init(config);
  termios after{};
  const bool restored = !terminal || (::tcgetattr(STDIN_FILENO, &after) == 0 && SameMode(before, after));
  std::printf("\ninit=%d restored=%d device=%s silent=%d\n", ok ? 1 : 0, restored ? 1 : 0,
              ok ? kit.Choice().device.c_str() : "-", ok && kit.Silent() ? 1 : 0);
  std::fflush(stdout);
  char line[16];
  if (std::fgets(line, sizeof line, stdin) == nullptr) {
    // No more input: nothing to wait for.
  }
  kit.Close();
  return ok ? 0 : 1;
}
