// The benchmark program's failures: missing data and an unusable temporary
// folder end it with a message and status 1, never with timings of black
// stand-ins or an uncaught exception.
#include <gtest/gtest.h>

#include "support/fixture.h"
#include "support/subprocess.h"

namespace sv {
namespace {

TEST(BenchTool, FailsWithAMessageWhenItCannotMeasureTheShow) {
  const std::string bench = (test::BuildDir() / "solventia4-bench").string();
  if (!std::filesystem::exists(bench)) GTEST_SKIP() << "the benchmarks are not built";
  test::TempDir dir;
  test::WriteFile(dir.File("a-file"), std::string("x"));
  struct Case {
    const char* what;
    test::EnvChanges env;
    std::string message;
  };
  const Case cases[] = {
      {"no data", {{"SOLVENTIA_BENCH_DATA", dir.Path().string()}},
       "solventia4-bench: cannot read " + dir.File("pvorn.qpk") + ": No such file or directory"},
      {"TMPDIR names nothing", {{"TMPDIR", dir.File("nowhere")}}, "solventia4-bench: filesystem error"},
      {"TMPDIR names a file", {{"TMPDIR", dir.File("a-file")}}, "solventia4-bench: filesystem error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProgramRun run =
        test::RunProgramIn(dir.Path(), {bench, "--benchmark_filter=BM_StartupToFirstFrame"}, "", c.env);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace sv
