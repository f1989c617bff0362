#include "platform/stop_signal.h"

#include <csignal>

namespace sv {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM};
volatile std::sig_atomic_t g_stop = 0;
bool g_caught = false;
struct sigaction g_previous[2]{};

void NoteStop(int) { g_stop = 1; }

}  // namespace

void CatchStopSignals() {
  if (g_caught) return;
  g_stop = 0;
  struct sigaction action{};
  action.sa_handler = NoteStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &action, &g_previous[i]);
  g_caught = true;
}

void RestoreStopSignals() {
  if (!g_caught) return;
  for (int i = 0; i < 2; ++i) ::sigaction(kStopSignals[i], &g_previous[i], nullptr);
  g_caught = false;
}

bool StopRequested() { return g_stop != 0; }

}  // namespace sv
