// The data builder's outputs: written whole or not at all, so a failed
// build never leaves half an archive where a good one was.
#include <gtest/gtest.h>

#include "support/subprocess.h"
#include "support/fixture.h"

namespace sv {
namespace {

TEST(DataTool, AFailedWriteKeepsTheFilesThatWereThere) {
  struct Case {
    const char* what;
    const char* script;  // run by bash in a folder holding an earlier pvorn.qpk, pump2.xm and sheet.png
    const char* message;
  };
  const Case cases[] = {
      {"a file-size limit", "ulimit -f 64 && exec $DATA --out .", "cannot write ./pvorn.qpk: File too large"},
      {"a contact sheet under a file-size limit", "ulimit -f 64 && exec $DATA --contact-sheet sheet.png",
       "cannot write sheet.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::WriteFile(dir.File("pvorn.qpk"), std::string("the good archive"));
    test::WriteFile(dir.File("pump2.xm"), std::string("the good module"));
    test::WriteFile(dir.File("sheet.png"), std::string("the good sheet"));
    const test::ProgramRun run = test::RunProgramIn(dir.Path(), {"/bin/bash", "-c", c.script}, "",
                                                    {{"DATA", (test::BuildDir() / "solventia4-data").string()}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(std::string("solventia4-data: ") + c.message), std::string::npos) << run.err;
    const auto text = [&](const char* name) {
      const auto bytes = test::ReadFile(dir.File(name));
      return std::string(bytes.begin(), bytes.end());
    };
    EXPECT_EQ(text("pvorn.qpk"), "the good archive");
    EXPECT_EQ(text("pump2.xm"), "the good module");
    EXPECT_EQ(text("sheet.png"), "the good sheet");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.Path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();
    }
  }
}

}  // namespace
}  // namespace sv
