// The show's settings files (sound.conf, solventia4.conf): lines of
// `key = value`, blank lines and '#' comments skipped, read the same way
// for both.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// A settings file is a few lines; anything larger is not one, and only
// this much of it is read.
inline constexpr std::size_t kMostSettingsBytes = 64 * 1024;
// A line quoted in a warning is cut to this many characters.
inline constexpr std::size_t kMostQuotedChars = 80;

// `text` without the blanks and tabs around it.
std::string_view TrimBlanks(std::string_view text);

// `text` fit for one line of the error stream: control characters and
// bytes outside ASCII written as \xNN, cut to kMostQuotedChars with "...".
std::string QuoteForMessage(std::string_view text);

// The file's text when it is a regular file; false, and no warning, when it
// is missing. Something else in its place (a folder, a FIFO, which would
// block the open for ever) is refused, and a file over kMostSettingsBytes
// is read only up to its last whole line within them, each with one
// warning naming the file in `warnings` (may be nullptr).
bool ReadSettingsFile(const std::filesystem::path& path, std::string& text, std::vector<std::string>* warnings);

// Applies one setting; returns why it does not fit, empty when it does.
using SettingApplier = std::function<std::string(std::string_view key, std::string_view value)>;

// Hands each `key = value` line of `text` to `apply`, key and value
// trimmed; a line with no '=' or that `apply` refuses is skipped with one
// warning ("line N skipped (why): the line") in `warnings` (may be nullptr).
void ApplySettingLines(std::string_view text, const SettingApplier& apply, std::vector<std::string>* warnings);

}  // namespace sv
