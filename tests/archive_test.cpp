/*
 * Checks looking a member up by name in an archive, where entries stand one after another as a
 * name, a decimal size and the data. Lookup writes the given bytes to a temporary file, opens the
 * member and reads the start of its stream, so a table row needs only archive text, a name and the
 * expected bytes. The later tests cover an archive that does not exist, and the writer's layout
 * and the names it refuses.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "assets/archive.h"
#include "assets/archive_writer.h"
#include "support/fixture.h"

namespace sv {
namespace {

// What a lookup finds: the first bytes of the member, or "<none>".
std::string Lookup(const std::string& archiveBytes, const char* name, std::size_t want) {
  test::TempDir dir;
  const std::string path = dir.File("a.qpk");
  test::WriteFile(path, archiveBytes);
  std::FILE* stream = OpenArchiveMember(Archive{path}, name);
  if (!stream) return "<none>";
  std::string got;
  for (int c; got.size() < want && (c = std::fgetc(stream)) != EOF;) got.push_back(static_cast<char>(c));
  std::fclose(stream);
  return got;
}

TEST(Archive, FindsMembersAsTheScanReadsThem) {
  struct Case {
    const char* what;
    std::string archive;
    const char* name;
    std::string found;
  };
  // Padding matters when data begins with a digit: 0000000004 followed by 1234 reads as size 4,
  // while 4 followed by 1234 reads as size 41234 and skips past b.
  const Case cases[] = {
      {"small request, capital member", "FIRE.COL 5abcde", "fire.col", "abcde"},
      {"capital request, small member", "fire.col 5abcde", "FIRE.COL", "abcde"},
      {"first of two with one name", "a 3xyz a 3uvw", "a", "xyz"},
      {"the last member", "a 1x b 2yy c 3zzz", "c", "zzz"},
      {"a name after the last", "a 1x b 2yy", "d", "<none>"},
      {"leading white space and line ends", " \t\r\n a\n\n 4data", "a", "data"},
      {"no separator after the size", "a 3xyzb 3uvw", "b", "uvw"},
      {"size padded to ten digits, data starting with a digit", "a 00000000041234b 0000000001Z", "b", "Z"},
      {"unpadded size swallows leading digits", "a 41234b 1Z", "b", "<none>"},
      {"fourteen-character name", "abcdefghijklmn 2ok", "ABCDEFGHIJKLMN", "ok"},
      {"fifteen-character request never matches", "abcdefghijklmn 2ok", "abcdefghijklmno", "<none>"},
      // A stored name of fifteen characters is read as fourteen, and its last
      // character where the size should be: the data is then found off by that.
      {"fifteen-character stored name", "abcdefghijklmno 2ok", "abcdefghijklmn", "o 2ok"},
      {"truncated after a name: found, at the end", "a 3xyz b", "b", ""},
      {"truncated in the header of another member", "a 3xyz b", "c", "<none>"},
      {"truncated in the data", "a 300xyz", "a", "xyz"},
      {"size beyond the end of the file", "a 999999999x b 1y", "b", "<none>"},
      {"negative size skips nothing", "a -5b 2ok", "b", "ok"},
      {"size that is not a number", "a xyz b 2ok", "b", "ok"},
      {"empty archive", "", "a", "<none>"},
      {"only white space", "  \n\t ", "a", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.archive, c.name, c.found.size()), c.found) << c.what;
}

TEST(Archive, MissingArchiveFindsNothing) {
  test::TempDir dir;
  EXPECT_EQ(OpenArchiveMember(Archive{dir.File("none.qpk")}, "a"), nullptr);
}

TEST(Archive, FoundJpegStartsAtItsMarker) {
  const std::vector<std::uint8_t> jpeg = test::Jpeg(test::SolidRgb(8, 8, 1, 2, 3), 8, 8);
  test::TempDir dir;
  const std::string path = dir.File("a.qpk");
  // The member in front holds the digits 77, so the picture is found at the right byte only if the
  // size before them, 2, is not read as 277.
  ASSERT_TRUE(WriteArchive(path, {{"x.bin", {'7', '7'}}, {"pic.jpg", jpeg}}));
  std::FILE* stream = OpenArchiveMember(Archive{path}, "PIC.JPG");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fgetc(stream), 0xFF);
  EXPECT_EQ(std::fgetc(stream), 0xD8);
  std::fclose(stream);
}

TEST(ArchiveWriter, PadsSizesToTenDigitsAndRefusesBadNames) {
  const auto bytes = ArchiveBytes({{"n.bin", {'9', '9', '9'}}});
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "n.bin 0000000003999\n");
  struct Case {
    std::string name;
    bool ok;
  };
  for (const Case& c : {Case{"a", true}, Case{"abcdefghijklmn", true}, Case{"abcdefghijklmno", false},
                        Case{"", false}, Case{"two words", false}, Case{"tab\tname", false}}) {
    EXPECT_EQ(MemberNameProblem(c.name).empty(), c.ok) << "'" << c.name << "'";
  }
  test::TempDir dir;
  std::string error;
  // One bad name refuses the whole archive although a good member comes before it; the message
  // names the bad one and no file is left.
  EXPECT_FALSE(WriteArchive(dir.File("b.qpk"), {{"ok", {}}, {"not ok", {}}}, &error));
  EXPECT_NE(error.find("not ok"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("b.qpk")));
}

}  // namespace
}  // namespace sv
