// The settings files the programs keep between runs (sound.conf and the
// like): lines of `key = value`, read and written the same way for each.
// A file is the user's, and anything may be in it: it is read only up to a
// size, its complaints are few and printable, and one made read-only stays
// as it is.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

// More than this and the file is not read at all: no settings file needs
// a thousandth of it, and a huge one would only bury the terminal.
inline constexpr std::size_t kSettingsFileLimit = 64 * 1024;
// Skipped lines named one by one; the rest are only counted.
inline constexpr std::size_t kSettingsWarningLimit = 20;

// `text` for a message: tabs, control bytes, DEL, C1 controls and bytes
// that are not UTF-8 written as \xNN (so a file cannot move the terminal's
// cursor or change its colours), and cut after `most` bytes with "...".
std::string PrintableText(std::string_view text, std::size_t most = 80);

// Applies one setting; empty when it fits, else why it was skipped.
using ApplySetting = std::function<std::string(std::string_view key, std::string_view value)>;

// Calls `apply` for each `key = value` line (blanks around either side
// dropped, a "\r" before the line end too). Blank lines and lines starting
// with '#' are skipped. A line that does not fit is skipped with the
// warning "line N skipped (why): the line"; after kSettingsWarningLimit of
// them one more line says how many more were skipped.
void ParseSettings(std::string_view text, const ApplySetting& apply, std::vector<std::string>* warnings);

// The text of a settings file, or nothing when there is none to read: a
// missing file silently; a FIFO, a device, a folder or a file larger than
// kSettingsFileLimit with a warning naming it.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path, std::vector<std::string>* warnings);

// ReadSettingsFile and ParseSettings, each warning starting with the path.
// False when there was no file to read.
bool LoadSettingsFile(const std::filesystem::path& path, const ApplySetting& apply,
                      std::vector<std::string>* warnings);

struct SettingValue {
  std::string_view key;
  std::string value;
  bool always = true;  // added when the text has no line for it
};

// `text` with each value written into the last line that sets its key (the
// one that counts when read), the rest unchanged, and the values with no
// line added at the end.
std::string MergeSettings(std::string_view text, const std::vector<SettingValue>& values);

enum class SettingsSaved {
  kSaved,
  kReadOnly,  // the user made the file read-only: left as it is
  kFailed,
};

// Writes the values into the file as MergeSettings does (making it and its
// folders when missing), in one step: a crash never leaves half a file.
// Something other than a regular file in its place is left alone.
SettingsSaved SaveSettingsFile(const std::filesystem::path& path, const std::vector<SettingValue>& values);

}  // namespace sv
