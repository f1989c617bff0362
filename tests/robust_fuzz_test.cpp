// Every input that ever crashed a fuzz target, and every seed, replayed
// through the targets' own code: each must come back without a fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "support/fixture.h"
#include "targets.h"

namespace sv {
namespace {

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
        run(bytes.data(), bytes.size());
        ++replayed;
      }
    }
  }
  EXPECT_GT(replayed, 0) << "no saved inputs found under fuzz/";
}

}  // namespace
}  // namespace sv
