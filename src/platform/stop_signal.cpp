#include "platform/stop_signal.h"

#include <csignal>

namespace sv {
namespace {

// SIGHUP (the terminal closed) ends the run as SIGTERM does.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kStopSignalCount = 3;
volatile std::sig_atomic_t g_stop = 0;
int g_catches = 0;  // CatchStopSignals calls not yet restored
struct sigaction g_previous[kStopSignalCount]{};
struct sigaction g_previousPipe{};

void NoteStop(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals() {
  if (g_catches++ > 0) return;
  g_stop = 0;
  struct sigaction action{};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kStopSignalCount; ++i) ::sigaction(kStopSignals[i], &action, &g_previous[i]);
  // Standard output may be a pipe that closes early (| head): its writes
  // then fail, and the run goes on.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
}

void RestoreStopSignals() {
  if (g_catches == 0 || --g_catches > 0) return;
  for (int i = 0; i < kStopSignalCount; ++i) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
}

bool StopRequested() { return g_stop != 0; }

}  // namespace sv
