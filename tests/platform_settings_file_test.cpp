/*
 * Exercises the shared reader and writer of key=value settings files. Text goes through a callback
 * that returns an empty string for a setting it takes or the reason for skipping it, and the
 * skipped lines come back as printable warnings. The tests around files write a real one in a
 * temporary folder and check both the returned status and the bytes left on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/settings_file.h"
#include "support/fixture.h"

namespace sv {
namespace {

std::string Contents(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFile(path.string());
  return {bytes.begin(), bytes.end()};
}

TEST(SettingsFile, MessagesShowEveryByteOutsidePrintableTextEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  // The C1 case is split into two literals because a hex escape takes in every hex digit that
  // follows: unsplit, the 2 would become part of the escape. The last case shows the cut: 100
  // characters give 80 and three dots.
  const Case cases[] = {
      {"device=Speakers", "device=Speakers"},
      // Terminal controls: colours, a cursor move, a title change, a bell.
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"a\tb\rc\x07\x7f", "a\\x09b\\x0dc\\x07\\x7f"},
      // UTF-8 text stays; C1 controls (CSI as U+009B), cut, overlong or
      // stray bytes do not.
      {"Enceinte \xc3\xa9\xe2\x82\xac", "Enceinte \xc3\xa9\xe2\x82\xac"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xc0\xaf\xff", "\\xc0\\xaf\\xff"},
      {std::string(100, 'x'), std::string(80, 'x') + "..."},
  };
  // The expected text labels a failure, not the input, so no raw control byte reaches the
  // terminal.
  for (const Case& c : cases) EXPECT_EQ(PrintableText(c.text), c.shown) << c.shown;
}

TEST(SettingsFile, SkippedLinesAreNamedUpToTheLimitAndTheRestCounted) {
  const auto none = [](std::string_view, std::string_view) { return std::string("unknown setting"); };
  std::string text;
  for (int i = 1; i <= 25; ++i) text.append("k").append(std::to_string(i)).append("=\x1b]0;x\n");
  std::vector<std::string> warnings;
  ParseSettings(text, none, &warnings);
  ASSERT_EQ(warnings.size(), kSettingsWarningLimit + 1);
  EXPECT_EQ(warnings.front(), "line 1 skipped (unknown setting): k1=\\x1b]0;x");
  EXPECT_EQ(warnings[kSettingsWarningLimit - 1], "line 20 skipped (unknown setting): k20=\\x1b]0;x");
  EXPECT_EQ(warnings.back(), "and 5 more lines skipped");

  warnings.clear();
  ParseSettings(text + "junk\n", none, &warnings);
  // A line without an equals sign counts like a refused setting, so the rest grows from 5 to 6.
  EXPECT_EQ(warnings.back(), "and 6 more lines skipped");
  warnings.clear();
  ParseSettings("a=1\n", none, &warnings);
  // Below the limit no summary is added.
  EXPECT_EQ(warnings, std::vector<std::string>{"line 1 skipped (unknown setting): a=1"});
}

TEST(SettingsFile, AFileOverTheLimitIsNotReadAtAll) {
  test::TempDir dir;
  const auto path = dir.Path() / "s.conf";
  std::vector<std::string> warnings;
  int applied = 0;
  const auto count = [&applied](std::string_view, std::string_view) {
    ++applied;
    return std::string();
  };
  struct Case {
    std::size_t size;
    bool read;
  };
  // The sizes lie on both sides of the limit, with 100 MiB as the extreme. The limit itself still
  // counts as readable.
  for (const Case c : {Case{kSettingsFileLimit, true}, Case{kSettingsFileLimit + 1, false}, Case{100u << 20, false}}) {
    SCOPED_TRACE(c.size);
    std::string text;
    while (text.size() < c.size) text += "a=1\n";
    // The loop stops at or just above the wanted size, so this trims to the exact byte; one byte
    // over the limit leaves a lone "a" at the end.
    text.resize(c.size, '\n');
    test::WriteFile(path.string(), text);
    applied = 0;
    warnings.clear();
    EXPECT_EQ(LoadSettingsFile(path, count, &warnings), c.read);
    if (c.read) {
      EXPECT_TRUE(warnings.empty());
      // Each line "a=1" takes four bytes with its newline, so the number of callback calls shows
      // that the whole file was read.
      EXPECT_EQ(applied, static_cast<int>(c.size / 4));
    } else {
      EXPECT_EQ(warnings, std::vector<std::string>{path.string() + ": larger than 64 KB, not read"});
      EXPECT_EQ(applied, 0);
      // Not ours to replace either.
      EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}}), SettingsSaved::kFailed);
      EXPECT_EQ(std::filesystem::file_size(path), c.size);
    }
  }
}

TEST(SettingsFile, AReadOnlyFileIsLeftAsItIs) {
  test::TempDir dir;
  const auto path = dir.Path() / "s.conf";
  test::WriteFile(path.string(), std::string("# mine\na=1\n"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // Root may write anyway; the mode still says the user wants it kept.
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}}), SettingsSaved::kReadOnly);
  EXPECT_EQ(Contents(path), "# mine\na=1\n");
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0444u);

  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  // The entry for b carries false and has no line in the file, so it is not added; a is replaced
  // in place and the comment line stays.
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "2"}, {"b", "3", false}}), SettingsSaved::kSaved);
  EXPECT_EQ(Contents(path), "# mine\na=2\n");
  EXPECT_EQ(SaveSettingsFile(path, {{"a", "x\ny"}}), SettingsSaved::kFailed) << "a value may not add a line";
  EXPECT_EQ(Contents(path), "# mine\na=2\n");
}

}  // namespace
}  // namespace sv
