/*
 * Runs the built archive tool as a separate process and judges it by exit status, output and the
 * files it leaves behind. Most tests go through a helper that captures standard output alone. The
 * test of refused input needs the error text, so it runs bash scripts in a prepared folder
 * instead. Inputs are made afresh in temporary folders, some through the tool's own pack command
 * and some by calling the archive writer directly. Two tests also read the show's archive from the
 * build folder, which must exist before they run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

#include "assets/archive_writer.h"
#include "assets/jpeg_writer.h"
#include "assets/requirements.h"
#include "support/fixture.h"
#include "support/subprocess.h"

namespace sv {
namespace {

// A status of -1 means the pipe could not be opened or the command did not exit normally. The
// tests expect 0, 1 or 2, so -1 fails their status checks.
struct ToolRun {
  int status;
  std::string out;
};

// Runs the archive tool with the given arguments (already quoted) and
// collects its standard output.
ToolRun Qpk(const std::string& args) {
  // The string goes through a shell, so a caller must quote names that the shell would split or
  // expand. Standard error is thrown away, so a message sent there cannot be checked through this
  // helper.
  const std::string command = (test::BuildDir() / "qpk").string() + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  ToolRun run{-1, {}};
  if (!pipe) return run;
  char buffer[4096];
  // Appending by count keeps zero bytes, so a binary member arrives whole. Reading until fread
  // returns 0 also lets the tool finish writing before the pipe is closed.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A picture that meets a member's requirement.
std::vector<std::uint8_t> Fitting(const MemberRequirement& r) {
  // For a member that is not a JPEG, minWidth is a byte count and not a width.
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
  // The last column fits the place where a member's bytes begin. For digits.bin that is its
  // 10-character name, a space and a ten-digit size: 10 + 1 + 10 = 21.
  EXPECT_EQ(Qpk("list " + archive).out,
            "digits.bin             10         21\n"
            "Fire.col                7         51\n");
  // The member was packed as Fire.col, so this also shows that lookup ignores case. Without -o the
  // bytes go to standard output.
  EXPECT_EQ(Qpk("extract " + archive + " FIRE.COL").out, "palette");
  EXPECT_EQ(Qpk("extract " + archive + " digits.bin -o " + dir.File("out.bin")).status, 0);
  EXPECT_EQ(test::ReadFile(dir.File("out.bin")).size(), 10u);
  EXPECT_EQ(Qpk("extract " + archive + " nothing.jpg").status, 1);
}

// The refused name has 15 characters and comes after a good input, so a tool that wrote members as
// it met them would leave an archive holding ok.bin.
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
    // The single quotes are for the shell that Qpk starts.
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
    // we.jpg still lies in the folder from the first half; leaving it off the command line is what
    // makes it missing from the archive.
    if (std::string(r.name) != "we.jpg") brokenFiles += " '" + dir.File(r.name) + "'";
  }
  const std::string broken = dir.File("broken.qpk");
  ASSERT_EQ(Qpk("pack " + broken + brokenFiles).status, 0);
  const ToolRun bad = Qpk("check " + broken);
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find("we.jpg: missing"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("fdt.jpg: 128x128"), std::string::npos) << bad.out;
  EXPECT_NE(bad.out.find("fire.col: 100 bytes"), std::string::npos) << bad.out;
  // One line for each of the three broken members, so members that meet their requirement must add
  // no line here.
  EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 3) << bad.out;
}

// The show's own archive, unpacked into a folder and packed from it again,
// is the same bytes; replacing one member changes only that member.
TEST(Qpk, UnpacksPacksAndReplacesOneMember) {
  test::TempDir dir;
  const std::string archive = (test::BuildDir() / "pvorn.qpk").string();
  ASSERT_EQ(Qpk("unpack " + archive + " " + dir.File("members")).status, 0);
  ASSERT_EQ(Qpk("pack " + dir.File("again.qpk") + " " + dir.File("members")).status, 0);
  // Equal bytes cover the order of the members as well as their contents, although a folder
  // listing has no guaranteed order.
  EXPECT_EQ(test::ReadFile(dir.File("again.qpk")), test::ReadFile(archive));

  // The texture keeps the 256x256 size that the tunnel texture needs, so the check at the end of
  // this test can still pass.
  const std::vector<std::uint8_t> texture = test::Jpeg(test::NoiseRgb(256, 256, 5), 256, 256);
  test::WriteFile(dir.File("mine.jpg"), texture);
  ASSERT_EQ(Qpk("replace " + dir.File("again.qpk") + " FDT.JPG " + dir.File("mine.jpg")).status, 0);
  const ToolRun before = Qpk("list " + archive);
  const ToolRun after = Qpk("list " + dir.File("again.qpk"));
  EXPECT_EQ(Qpk("extract " + dir.File("again.qpk") + " fdt.jpg").out,
            std::string(texture.begin(), texture.end()));
  ASSERT_EQ(Qpk("unpack " + dir.File("again.qpk") + " " + dir.File("replaced")).status, 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("members"))) {
    const std::string name = entry.path().filename().string();
    const bool same = test::ReadFile(entry.path().string()) == test::ReadFile(dir.File("replaced/" + name));
    // Both directions are tested: fdt.jpg must differ, and the other members must be equal.
    EXPECT_EQ(same, name != "fdt.jpg") << name;
  }
  // The loop above walks the original names only, so a member added by the replacement would show
  // up just in this count.
  EXPECT_EQ(std::count(after.out.begin(), after.out.end(), '\n'), std::count(before.out.begin(), before.out.end(), '\n'));
  EXPECT_EQ(Qpk("check " + dir.File("again.qpk")).status, 0);
}

// Each picture a modder might get wrong is named with what the show does
// with it and what to do, in the check and in the long listing.
TEST(Qpk, CheckSaysWhatToDoAboutEachWrongPicture) {
  std::vector<std::uint8_t> greyBox = test::SolidRgb(40, 20, 128, 128, 128);
  struct Case {
    const char* member;
    std::vector<std::uint8_t> bytes;
    const char* says;
  };
  // Each entry breaks one rule: file format, colour components, exact size, least size, greatest
  // size or background. For example, greet11.jpg is 330 pixels wide where 320 is the limit, and
  // fab.jpg is 320x200 where 640x400 is the least. The PNG entry is only twelve bytes long, so the
  // format has to be told from the start of the file.
  const Case cases[] = {
      {"fdt.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
       "fdt.jpg: is a PNG picture, not a JPEG: convert it, for example with: convert picture.png -quality 95 -type "
       "TrueColor fdt.jpg"},
      {"fdf.jpg", EncodeJpeg(std::vector<std::uint8_t>(256 * 256 * 4, 60), 256, 256, 4, 90),
       "fdf.jpg: is a CMYK JPEG (made for print): the show needs an RGB colour JPEG: convert it, for example with: "
       "convert fdf.jpg -colorspace sRGB -type TrueColor -quality 95 rgb-fdf.jpg"},
      {"mech.jpg", test::GreyJpeg(320, 200, 90),
       "mech.jpg: is a greyscale JPEG: the show needs a colour (three-component) JPEG, even for a grey picture"},
      {"silver.jpg", test::Jpeg(test::NoiseRgb(160, 100, 2), 160, 100),
       "silver.jpg: 160x100, the plasma background needs 320x200: too few pixels, so the show draws black instead; "
       "make it exactly 320x200, for example with: convert silver.jpg -resize '320x200!' silver.jpg"},
      {"fab.jpg", test::Jpeg(test::NoiseRgb(320, 200, 2), 320, 200),
       "fab.jpg: 320x200, the picture under the circling window needs at least 640x400: the show draws black instead"},
      {"greet11.jpg", test::Jpeg(test::NoiseRgb(330, 20, 2), 330, 20),
       "greet11.jpg: 330x20, the greeting in the top-left corner needs up to 320x200: it does not fit its place and "
       "what falls past the screen's edge is cut off; make it at most 320x200"},
      {"7.jpg", test::Jpeg(greyBox, 40, 20),
       "7.jpg: its background is not exactly black (its edge is mostly 128,128,128)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    test::TempDir dir;
    std::vector<ArchiveMember> members;
    for (const MemberRequirement& r : ShowMembers()) {
      // The other members get fitting data, so a complaint can come only from the one under test.
      members.push_back({r.name, std::string(r.name) == c.member ? c.bytes : Fitting(r)});
    }
    ASSERT_TRUE(WriteArchive(dir.File("a.qpk"), members));
    const ToolRun run = Qpk("check " + dir.File("a.qpk"));
    EXPECT_EQ(run.status, 1);
    // A reverse search from position 0 can match only at the start, so this is a prefix test.
    // Together with the newline count it shows that the complaint is the whole output.
    EXPECT_EQ(run.out.rfind(c.says, 0), 0u) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
  }
}

TEST(Qpk, LongListingTellsEachMembersPlace) {
  const ToolRun run = Qpk("list --long " + (test::BuildDir() / "pvorn.qpk").string());
  EXPECT_EQ(run.status, 0);
  // The pictures' byte sizes are the data builder's business: not pinned.
  for (const char* line : {"  256x256     256x256            -      tunnel texture\n",
                           "  up to 309x189      keyed  numbered overlay\n", "  at least 2x2       keyed  zooming picture\n",
                           "  -           776 bytes or more  -      fire palette\n"}) {
    // The expected pieces start after the member's name and run to the line's end, so they pin the
    // columns without tying them to a name.
    EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
}

// Inputs and outputs a careless user or an attacker might give: each case
// ends with its message and status 1, and the user's file `keep` (an
// archive of one member, or a file of its own) is left as it was.
TEST(Qpk, RefusesBadInputsAndOutputsAndKeepsTheUsersFile) {
  struct Case {
    const char* what;
    const char* script;  // run by bash in a folder holding keep.qpk, a.bin, big.bin, sub/A.BIN, dir/, fifo
    const char* keep;    // the user's file that must stay as it was
    const char* message;
  };
  // The scripts use names relative to the test folder, and the messages repeat them as given. In
  // bash `ulimit -f 2` allows files of 2 * 1024 = 2048 bytes. Going past it raises SIGXFSZ, which
  // ends a process by default, so status 1 with a message means that the tool outlived the signal
  // and reported the failed write.
  const Case cases[] = {
      {"a folder as input", "$QPK pack keep.qpk a.bin dir", "keep.qpk", "cannot read dir: not a regular file"},
      {"a FIFO as input", "$QPK pack keep.qpk fifo", "keep.qpk", "cannot read fifo: not a regular file"},
      {"the archive as its own input", "$QPK pack keep.qpk a.bin keep.qpk", "keep.qpk",
       "cannot store keep.qpk: it is the archive being written"},
      {"two members of one name", "$QPK pack keep.qpk a.bin sub/A.BIN", "keep.qpk",
       "cannot store sub/A.BIN: a.bin already holds a member called a.bin, and the show reads only that one"},
      {"an input over 2 GiB, refused unread", "truncate -s 3G huge.bin && $QPK pack keep.qpk huge.bin", "keep.qpk",
       "cannot store huge.bin: larger than 2 GiB"},
      {"a full device", "$QPK pack /dev/full a.bin", "keep.qpk", "cannot write /dev/full: No space left on device"},
      {"a file-size limit", "ulimit -f 2 && $QPK pack keep.qpk big.bin", "keep.qpk",
       "cannot write keep.qpk: File too large"},
      {"extract over the archive", "$QPK extract keep.qpk kept.bin -o ./keep.qpk", "keep.qpk",
       "./keep.qpk is the archive itself: not written"},
      {"a member cut short", "$QPK extract short.qpk a.bin -o keep.qpk", "keep.qpk",
       "a.bin is cut short: 3 of 10 bytes, nothing written"},
      {"extract under a file-size limit", "$QPK pack big.qpk big.bin && ulimit -f 2 && $QPK extract big.qpk big.bin -o keep.qpk",
       "keep.qpk", "cannot write keep.qpk: File too large"},
      {"list a folder", "$QPK list dir", "keep.qpk", "cannot open dir: not a regular file"},
      {"list a FIFO", "$QPK list fifo", "keep.qpk", "cannot open fifo: not a regular file"},
      {"list to a full output", "$QPK list keep.qpk >/dev/full", "keep.qpk", "cannot write standard output"},
      {"check to a full output", "$QPK check keep.qpk >/dev/full", "keep.qpk", "cannot write standard output"},
      {"unpack into a folder that is not empty", "$QPK unpack keep.qpk sub", "sub/A.BIN",
       "sub is not empty: nothing written (--force writes over files of the members' names)"},
      {"a member named out of the folder", "printf '../a.bin 0000000001x' >evil.qpk && $QPK unpack evil.qpk out",
       "a.bin", "a member's name is not a file name in out: not written"},
      {"replace a member that is not there", "$QPK replace keep.qpk nothing.jpg a.bin", "keep.qpk",
       "no member nothing.jpg in keep.qpk: nothing written"},
      {"replace from a FIFO", "$QPK replace keep.qpk kept.bin fifo", "keep.qpk", "cannot read fifo: not a regular file"},
      {"replace under a file-size limit", "ulimit -f 2 && $QPK replace keep.qpk kept.bin big.bin", "keep.qpk",
       "cannot write keep.qpk: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    ASSERT_TRUE(WriteArchive(dir.File("keep.qpk"), {{"kept.bin", {'k', 'e', 'p', 't'}}}));
    test::WriteFile(dir.File("a.bin"), std::string("aaa"));
    // 8000 bytes is well past the 2048 that the limited scripts allow.
    test::WriteFile(dir.File("big.bin"), std::string(8000, 'b'));
    // The header promises 10 bytes but only the 3 bytes "abc" follow.
    test::WriteFile(dir.File("short.qpk"), std::string("a.bin 0000000010abc"));
    std::filesystem::create_directories(dir.Path() / "sub");
    std::filesystem::create_directories(dir.Path() / "dir");
    // This name equals a.bin when case is ignored, which gives the duplicate-name case its clash.
    // It also keeps sub from being empty for the unpack case.
    test::WriteFile(dir.File("sub/A.BIN"), std::string("other"));
    // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    // Read after the set-up and just before the script, so a later difference is the script's
    // doing.
    const std::vector<std::uint8_t> before = test::ReadFile(dir.File(c.keep));
    const test::ProgramRun run = test::RunProgramIn(dir.Path(), {"/bin/bash", "-c", c.script}, "",
                                                    {{"QPK", (test::BuildDir() / "qpk").string()}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(std::string("qpk: ") + c.message), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadFile(dir.File(c.keep)), before);
    // Only the top folder is scanned, and a leading dot is what marks a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file was left: " << entry.path();
    }
  }
}

// Written through a temporary file and renamed, yet a link stays a link
// and a device is written in place.
TEST(Qpk, ReplacesWhatALinkPointsToAndWritesDevicesInPlace) {
  test::TempDir dir;
  test::WriteFile(dir.File("a.bin"), std::string("aaa"));
  ASSERT_TRUE(WriteArchive(dir.File("real.qpk"), {{"old.bin", {'o'}}}));
  // The target is relative, so it resolves from the link's own folder and not from where the test
  // runs.
  std::filesystem::create_symlink("real.qpk", dir.File("link.qpk"));
  ASSERT_EQ(Qpk("pack " + dir.File("link.qpk") + " " + dir.File("a.bin")).status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.qpk")));
  // Listing the target by its own name shows that the write went through the link: old.bin is
  // gone, and a.bin starts at 5 + 1 + 10 = 16.
  EXPECT_EQ(Qpk("list " + dir.File("real.qpk")).out, "a.bin                   3         16\n");
  EXPECT_EQ(Qpk("pack /dev/null " + dir.File("a.bin")).status, 0);
}

TEST(Qpk, BadUsageExitsWithTwo) {
  // Status 2 is kept for a malformed command line, while a well-formed command that fails gives 1.
  // The last entry lacks the third argument that replace needs.
  for (const char* args : {"", "frobnicate x", "list", "extract a.qpk", "pack a.qpk", "unpack a.qpk", "replace a b"}) {
    EXPECT_EQ(Qpk(args).status, 2) << args;
  }
  // Help must succeed even though the command's required arguments are absent.
  for (const char* args : {"--help", "list --help", "extract --help", "pack --help", "check --help", "unpack --help",
                           "replace --help"}) {
    EXPECT_EQ(Qpk(args).status, 0) << args;
  }
}

}  // namespace
}  // namespace sv
