#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <string>

#include <sys/wait.h>

#include "assets/requirements.h"
#include "support/fixture.h"

namespace sv {
namespace {

struct ToolRun {
  int status;
  std::string out;
};

// Runs the archive tool with the given arguments (already quoted) and
// collects its standard output.
ToolRun Qpk(const std::string& args) {
  const std::string command = (test::BuildDir() / "qpk").string() + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A picture that meets a member's requirement.
std::vector<std::uint8_t> Fitting(const MemberRequirement& r) {
  if (!r.jpeg) return std::vector<std::uint8_t>(static_cast<std::size_t>(r.minWidth), 7);
  const int w = r.minWidth, h = r.minHeight;
  return test::Jpeg(test::SolidRgb(w, h, 10, 20, 30), w, h);
}

TEST(Qpk, PacksListsAndExtractsAsTheShowReads) {
  test::TempDir dir;
  test::WriteFile(dir.File("digits.bin"), std::string("0123456789"));
  test::WriteFile(dir.File("Fire.col"), std::string("palette"));
  const std::string archive = dir.File("a.qpk");
  ASSERT_EQ(Qpk("pack " + archive + " " + dir.File("digits.bin") + " " + dir.File("Fire.col")).status, 0);
  EXPECT_EQ(Qpk("list " + archive).out,
            "digits.bin             10         21\n"
            "Fire.col                7         51\n");
  EXPECT_EQ(Qpk("extract " + archive + " FIRE.COL").out, "palette");
  EXPECT_EQ(Qpk("extract " + archive + " digits.bin -o " + dir.File("out.bin")).status, 0);
  EXPECT_EQ(test::ReadFile(dir.File("out.bin")).size(), 10u);
  EXPECT_EQ(Qpk("extract " + archive + " nothing.jpg").status, 1);
}

TEST(Qpk, RefusesNamesTheReaderCannotFindAndWritesNothing) {
  test::TempDir dir;
  test::WriteFile(dir.File("fifteen-chars.x"), std::string("x"));
  test::WriteFile(dir.File("ok.bin"), std::string("x"));
  const ToolRun run = Qpk("pack " + dir.File("a.qpk") + " " + dir.File("ok.bin") + " " + dir.File("fifteen-chars.x"));
  EXPECT_EQ(run.status, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.qpk")));
}

TEST(Qpk, ChecksEveryMemberTheShowLooksUp) {
  test::TempDir dir;
  std::string files;
  for (const MemberRequirement& r : ShowMembers()) {
    test::WriteFile(dir.File(r.name), Fitting(r));
    files += " '" + dir.File(r.name) + "'";
  }
  const std::string archive = dir.File("good.qpk");
  ASSERT_EQ(Qpk("pack " + archive + files).status, 0);
  const ToolRun good = Qpk("check " + archive);
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_NE(good.out.find("fine"), std::string::npos);

  // Break three members: a missing one, a wrong size and a short palette.
  test::WriteFile(dir.File("fdt.jpg"), test::Jpeg(test::SolidRgb(128, 128, 1, 1, 1), 128, 128));
  test::WriteFile(dir.File("fire.col"), std::vector<std::uint8_t>(100, 1));
  std::string brokenFiles;
  for (const MemberRequirement& r : ShowMembers()) {
    if (std::string(r.name) != "we.jpg") brokenFiles += " '" + dir.File(r.name) + "'";
  }
  const std::string broken = dir.File("broken.qpk");
  ASSERT_EQ(Qpk("pack " + broken + brokenFiles).status, 0);
  const ToolRun bad = Qpk("check " + broken);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("we.jpg: missing"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("fdt.jpg: 128x128"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("fire.col: 100 bytes"), std::string::npos) << bad.out;
  EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 3) << bad.out;
}

TEST(Qpk, BadUsageExitsWithTwo) {
  for (const char* args : {"", "frobnicate x", "list", "extract a.qpk", "pack a.qpk"}) {
    EXPECT_EQ(Qpk(args).status, 2) << args;
  }
  for (const char* args : {"--help", "list --help", "extract --help", "pack --help", "check --help"}) {
    EXPECT_EQ(Qpk(args).status, 0) << args;
  }
}

}  // namespace
}  // namespace sv
