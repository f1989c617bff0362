// A run whose memory runs out at any allocation ends with one line and
// puts away what it had opened, like the other start-up failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

int RunNoBoot(test::FakeMachine& machine) {
  const char* argv[] = {"solventia4", "/n", nullptr};
  ShowHooks quiet;
  quiet.loaderErrors = nullptr;
  return RunShow(2, argv, machine.platform, quiet);
}

std::size_t Count(const test::EventLog& log, const std::string& what) {
  return static_cast<std::size_t>(std::count(log.begin(), log.end(), what));
}

// Where in the start-up the run was when the memory ran out, by what it had
// printed.
std::string Stage(const std::string& text) {
  if (text.find("Uploading samples") != std::string::npos) return "after the music";
  if (text.find("Loading xmfile") != std::string::npos) return "loading the music";
  if (text.find("Loading VureZorirar") != std::string::npos) return "loading the pictures";
  if (text.find("Initalizing queue(s)") != std::string::npos) return "setting up the effects";
  return "before the set-up";
}

TEST(OutOfMemory, AnyFailedAllocationEndsTheRunWithOneLineAndPutsAwayWhatIsOpen) {
  test::TempDir dir;
  test::ScopedCwd cwd(dir.Path());
  WriteArchive(dir.File("pvorn.qpk"), test::ShowArchiveMembers());
  test::WriteModuleLookalike(dir.File("pump2.xm"));

  std::size_t total = 0;
  std::string complete;
  {
    test::FakeMachine machine;
    total = test::AllocationsDuring([&] { RunNoBoot(machine); });
    complete = machine.console.Text();
  }
  ASSERT_GT(total, 50u);

  // Every allocation of the first few and of the last forty (the music and
  // the shutdown make only a handful), and a spread in
  // between: enough to fail inside every stage of the start-up.
  std::vector<std::size_t> points;
  const std::size_t stride = std::max<std::size_t>(1, total / 30);
  for (std::size_t n = 1; n <= total; n += (n < 8 || n + 40 > total) ? 1 : stride) points.push_back(n);

  std::set<std::string> stages;
  for (const std::size_t n : points) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(total) + " fails");
    test::FakeMachine machine;
    test::FailAllocation(n);
    EXPECT_EQ(RunNoBoot(machine), 1);
    ASSERT_FALSE(test::AllocationFailureArmed()) << "the run made fewer allocations than before";
    const std::string& text = machine.console.Text();
    ASSERT_GE(text.size(), 19u);
    EXPECT_EQ(text.substr(text.size() - 19), "not enough memory\r\n");
    EXPECT_EQ(text.find("not enough memory"), text.size() - 19) << "said once";
    EXPECT_TRUE(complete.compare(0, text.size() - 19, text, 0, text.size() - 19) == 0)
        << "what came before the line is what a good run prints";
    const test::EventLog& log = machine.log;
    EXPECT_EQ(Count(log, "sound init"), Count(log, "sound close"));
    EXPECT_EQ(Count(log, "display open"), Count(log, "display close"));
    EXPECT_EQ(Count(log, "load module"), Count(log, "free module"));
    stages.insert(Stage(text));
  }
  test::FailAllocation(0);
  EXPECT_EQ(stages, (std::set<std::string>{"before the set-up", "setting up the effects", "loading the pictures",
                                           "loading the music", "after the music"}));
}

}  // namespace
}  // namespace sv
