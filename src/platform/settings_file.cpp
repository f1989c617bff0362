/*
 * Reads, applies and rewrites small text files of settings lines. On loading, ReadSettingsFile
 * fetches the bytes and ApplySettingLines cuts them into lines for a caller's function, which
 * answers with a reason or an empty string. On saving, SaveSettingsFile reads the present file
 * again and MergeSettingLines puts the new values into that text, so edits made to other lines
 * since the last load survive. Both paths trim keys with TrimBlanks, so they agree on which line
 * sets a key.
 */
#include "platform/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "common/files.h"

namespace sv {
namespace {

// True when the user took the write permission away: root may write
// anyway, so the mode's bits count as well as what access() says.
bool MadeReadOnly(const std::filesystem::path& path) {
  struct stat info{};
  // Something missing or not a regular file gives false, so SaveSettingsFile goes on to its own
  // read and reports kFailed rather than kReadOnly. stat follows links: the mode tested is the
  // target's.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

// The result is a view into the caller's characters and must not outlive them. A carriage return
// is not trimmed, which is why ApplySettingLines takes it off itself.
std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string QuoteForMessage(std::string_view text) {
  std::string quoted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The limit counts bytes of the input, not of the result: 80 escaped bytes give 320 characters
    // before the dots. A text of exactly 80 bytes ends the loop first and gets no dots.
    if (i == kMostQuotedChars) {
      quoted += "...";
      break;
    }
    // Where char is signed, bytes from 0x80 up are negative, and %02X would print them
    // sign-extended, as FFFFFFE9 instead of E9.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      quoted += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      quoted += escaped;
    }
  }
  return quoted;
}

bool ReadSettingsFile(const std::filesystem::path& path, std::string& text, std::vector<std::string>* warnings) {
  auto warn = [&](const std::string& why) {
    if (warnings != nullptr) warnings->push_back(QuoteForMessage(path.string()) + ": " + why + ", not read");
  };
  std::string why;
  // A failed open leaves `text` as it was. The warning hangs on the exact wording put into `why`,
  // so the two strings must change together.
  std::FILE* file = OpenRegularFile(path.c_str(), &why);
  if (file == nullptr) {
    if (why == "not a regular file") warn(why);
    return false;
  }
  // Never more than the limit and one byte, whatever the file's size says.
  text.assign(kMostSettingsBytes + 1, '\0');
  const std::size_t got = std::fread(text.data(), 1, text.size(), file);
  // The error flag belongs to the open stream, so it has to be fetched before fclose.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  text.resize(got);
  // The extra byte asked for tells a full file from one too large: 65536 bytes read is accepted,
  // 65537 is refused.
  if (got > kMostSettingsBytes) {
    text.clear();
    warn("larger than " + std::to_string(kMostSettingsBytes / 1024) + " KiB");
    return false;
  }
  if (failed) {
    text.clear();
    warn("a read failed");
    return false;
  }
  return true;
}

void ApplySettingLines(std::string_view text, const SettingApplier& apply, std::vector<std::string>* warnings) {
  int number = 0;
  std::size_t skipped = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Blank lines and comments are counted too, so the number in a warning matches the one an
    // editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    // The first '=' splits the line, so a value may hold more of them: "a=b=c" gives key "a" and
    // value "b=c".
    const std::size_t equals = content.find('=');
    const std::string why = equals == std::string_view::npos
                                ? std::string("not key=value")
                                : apply(TrimBlanks(content.substr(0, equals)), TrimBlanks(content.substr(equals + 1)));
    if (why.empty()) continue;
    if (warnings != nullptr && skipped < kMostSettingsWarnings) {
      warnings->push_back("line " + std::to_string(number) + " skipped (" + why + "): " + QuoteForMessage(content));
    }
    ++skipped;
  }
  if (warnings != nullptr && skipped > kMostSettingsWarnings) {
    // With 23 bad lines, 20 are named and this line reports "and 3 more lines skipped".
    const std::size_t more = skipped - kMostSettingsWarnings;
    warnings->push_back("and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") + " skipped");
  }
}

std::string MergeSettingLines(std::string_view text, const std::vector<SettingValue>& values) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Each piece keeps its own line ending, so joining the untouched pieces gives back the same
    // bytes.
    const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  std::string appended;
  for (const SettingValue& setting : values) {
    // lines.size() stands for "no line found". The search runs on after a match because a later
    // line overrides an earlier one when read: in "rate=8000", "rate=22050" the second is
    // rewritten.
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view content = TrimBlanks(lines[i]);
      const std::size_t equals = content.find('=');
      if (!content.empty() && content.front() != '#' && equals != std::string_view::npos &&
          TrimBlanks(content.substr(0, equals)) == setting.key) {
        last = i;
      }
    }
    const std::string line = std::string(setting.key) + "=" + setting.value;
    if (last < lines.size()) {
      // The whole line is rebuilt, keeping a CRLF ending if it had one. A last line without any
      // ending gains "\n".
      const bool crlf = lines[last].size() >= 2 && lines[last].compare(lines[last].size() - 2, 2, "\r\n") == 0;
      lines[last] = line + (crlf ? "\r\n" : "\n");
    } else if (setting.always) {
      appended += line + "\n";
    }
  }
  std::string merged;
  for (const std::string& line : lines) merged += line;
  // An unfinished last line would otherwise run into the first added setting, as in
  // "stereo=1volume=50".
  if (!merged.empty() && merged.back() != '\n' && !appended.empty()) merged += '\n';
  return merged + appended;
}

SettingsSaved SaveSettingsFile(const std::filesystem::path& path, const std::vector<SettingValue>& values) {
  if (path.empty()) return SettingsSaved::kFailed;
  for (const SettingValue& v : values) {
    // A line break inside a value would be read back as a further settings line, so nothing is
    // written.
    if (v.value.find_first_of("\r\n") != std::string::npos) return SettingsSaved::kFailed;
  }
  // The user's own lines (comments, spacing, other settings) stay as they
  // are; only the settings' values change.
  std::string before;
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone counts as present and
  // does not lead to the branch for a new file.
  if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
    // Renamed over, a read-only file would be replaced all the same.
    if (MadeReadOnly(path)) return SettingsSaved::kReadOnly;
    // Not a file of ours (a FIFO, one too large): left alone.
    if (!ReadSettingsFile(path, before, nullptr)) return SettingsSaved::kFailed;
  } else {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return SettingsSaved::kFailed;
  }
  // For a new file `before` is empty, so the result holds just the values marked `always`.
  const std::string merged = MergeSettingLines(before, values);
  return WriteWholeFile(path.string(), merged.data(), merged.size(), nullptr) ? SettingsSaved::kSaved
                                                                               : SettingsSaved::kFailed;
}

}  // namespace sv
