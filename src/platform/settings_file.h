// The show's settings files (sound.conf, solventia4.conf): lines of
// `key = value`, blank lines and '#' comments skipped, read and written the
// same way for both. A settings file is the user's and anything may be in
// it: it is read only up to a size, its complaints are few and printable,
// and one the user made read-only stays as it is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// A settings file is a few lines; anything larger is not one and is not
// read at all.
inline constexpr std::size_t kMostSettingsBytes = 64 * 1024;
// A line quoted in a warning is cut to this many characters.
inline constexpr std::size_t kMostQuotedChars = 80;
// Skipped lines named one by one; the rest of them are only counted.
inline constexpr std::size_t kMostSettingsWarnings = 20;

// `text` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// `text` fit for one line of the error stream: control characters and
// bytes outside ASCII written as \xNN (so that a file cannot move the
// terminal's cursor or change its colours), cut to kMostQuotedChars with
// "...".
std::string QuoteForMessage(std::string_view text);

// The file's text when it is a regular file; false, and no warning, when it
// is missing. Something else in its place (a folder, a FIFO, which would
// block the open for ever) and a file over kMostSettingsBytes are not read,
// each with one warning naming the file in `warnings` (may be nullptr).
bool ReadSettingsFile(const std::filesystem::path& path, std::string& text, std::vector<std::string>* warnings);

// Applies one setting; returns why it does not fit, empty when it does.
using SettingApplier = std::function<std::string(std::string_view key, std::string_view value)>;

// Hands each `key = value` line of `text` to `apply`, key and value
// trimmed; a line with no '=' or that `apply` refuses is skipped with one
// warning ("line N skipped (why): the line") in `warnings` (may be nullptr),
// up to kMostSettingsWarnings of them, and then one line saying how many
// more were skipped.
void ApplySettingLines(std::string_view text, const SettingApplier& apply, std::vector<std::string>* warnings);

struct SettingValue {
  std::string_view key;
  std::string value;
  bool always = true;  // added when the text has no line for it
};

// `text` with each value written into the last line that sets its key (the
// one that counts when read), the rest unchanged, and the values with no
// line added at the end.
std::string MergeSettingLines(std::string_view text, const std::vector<SettingValue>& values);

enum class SettingsSaved {
  kSaved,
  kReadOnly,  // the user made the file read-only: left as it is
  kFailed,
};

// Writes the values into the file as MergeSettingLines does (making it and
// its folders when missing), in one step: a crash never leaves half a file.
// Something other than a regular file in its place, or a file too large to
// be a settings file, is left alone.
SettingsSaved SaveSettingsFile(const std::filesystem::path& path, const std::vector<SettingValue>& values);

}  // namespace sv
