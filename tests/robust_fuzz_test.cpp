// Every input that ever crashed a fuzz target, and every seed, replayed
// through the targets' own code: each must come back without a fault, and
// a saved input must do so in a child whose address space is limited, so
// that a memory bomb fails the test instead of swapping the machine.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "support/fixture.h"
#include "support/subprocess.h"
#include "targets.h"

namespace sv {
namespace {

using test::kSanitizerShadow;

// Room an input may use beyond what the process already maps: the largest
// picture the loaders take needs well under half of it.
constexpr std::uint64_t kHeadroomBytes = 1024ull << 20;

std::uint64_t MappedBytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the input in a child limited to kHeadroomBytes more address space.
// ASan reserves terabytes of shadow up front, so under it the limit cannot
// be set; the loaders' own size checks are what holds there.
::testing::AssertionResult RunsWithinMemory(const std::function<void(const std::uint8_t*, std::size_t)>& run,
                                            const std::vector<std::uint8_t>& bytes) {
  if (kSanitizerShadow) {
    run(bytes.data(), bytes.size());
    return ::testing::AssertionSuccess();
  }
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{MappedBytes() + kHeadroomBytes, MappedBytes() + kHeadroomBytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    run(bytes.data(), bytes.size());
    fuzz::RemoveScratchFiles();
    ::_exit(0);
  }
  if (pid < 0) return ::testing::AssertionFailure() << "cannot fork";
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the input ended its run with status " << status
                                       << " under a limit of " << (kHeadroomBytes >> 20) << " MiB";
}

TEST(FuzzInputs, EverySavedInputRunsCleanThroughItsTarget) {
  const std::map<std::string, std::function<void(const std::uint8_t*, std::size_t)>> targets = {
      {"archive", fuzz::Archive}, {"pictures", fuzz::Pictures}, {"startup", fuzz::Startup}};
  int replayed = 0;
  for (const char* kind : {"regressions", "corpus"}) {
    for (const auto& [name, run] : targets) {
      const std::filesystem::path folder = test::SourceDir() / "fuzz" / kind / name;
      if (!std::filesystem::is_directory(folder)) continue;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
        SCOPED_TRACE(entry.path().string());
        const std::vector<std::uint8_t> bytes = test::ReadFile(entry.path().string());
        if (std::string(kind) == "regressions") {
          EXPECT_TRUE(RunsWithinMemory(run, bytes));
        } else {
          run(bytes.data(), bytes.size());
        }
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, 0) << "no saved inputs found under fuzz/";
}

}  // namespace
}  // namespace sv
