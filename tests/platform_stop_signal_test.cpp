#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/stop_signal.h"

namespace sv {
namespace {

bool HandlerIsDefault(int signal) {
  struct sigaction now{};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler == SIG_DFL;
}

// The window catches the signals inside the run's own catch: its restore
// must leave the run's handlers and its flag in place.
int NestedCatches() {
  CatchStopSignals();
  CatchStopSignals();
  std::raise(SIGTERM);  // caught: the process lives on
  if (!StopRequested()) return 1;
  RestoreStopSignals();
  if (HandlerIsDefault(SIGTERM) || !StopRequested()) return 2;
  RestoreStopSignals();
  if (!HandlerIsDefault(SIGTERM) || !HandlerIsDefault(SIGINT) || !HandlerIsDefault(SIGHUP)) return 3;
  RestoreStopSignals();  // one too many changes nothing
  // A new outermost catch starts with no stop pending.
  CatchStopSignals();
  if (StopRequested()) return 4;
  std::raise(SIGHUP);
  if (!StopRequested()) return 5;
  RestoreStopSignals();
  return 0;
}

TEST(StopSignalsDeathTest, CatchesNestAndOnlyTheOutermostRestores) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(NestedCatches()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace sv
