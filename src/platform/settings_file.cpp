#include "platform/settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "common/files.h"

namespace sv {
namespace {

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The length of the UTF-8 sequence at the start of `text` when it is a
// whole one for a printable character (U+00A0 and up), else 0.
std::size_t PrintableSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  const char32_t lowest[] = {0, 0, 0xA0, 0x800, 0x10000};
  if (code < lowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// True when the user took the write permission away: root may write
// anyway, so the mode's bits count as well as what access() says.
bool MadeReadOnly(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

std::string PrintableText(std::string_view text, std::size_t most) {
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    if (shown.size() >= most) return shown + "...";
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = PrintableSequence(text.substr(i)); length > 0) {
      shown.append(text, i, length);
      i += length;
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 15];
      ++i;
    }
  }
  return shown;
}

void ParseSettings(std::string_view text, const ApplySetting& apply, std::vector<std::string>* warnings) {
  int number = 0;
  std::size_t skipped = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = Trim(line);
    if (content.empty() || content.front() == '#') continue;
    const std::size_t equals = content.find('=');
    const std::string why = equals == std::string_view::npos
                                ? "not key=value"
                                : apply(Trim(content.substr(0, equals)), Trim(content.substr(equals + 1)));
    if (why.empty()) continue;
    if (warnings != nullptr && skipped < kSettingsWarningLimit) {
      warnings->push_back("line " + std::to_string(number) + " skipped (" + why + "): " + PrintableText(content));
    }
    ++skipped;
  }
  if (warnings != nullptr && skipped > kSettingsWarningLimit) {
    const std::size_t more = skipped - kSettingsWarningLimit;
    warnings->push_back("and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") + " skipped");
  }
}

std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path, std::vector<std::string>* warnings) {
  const auto warn = [&](const std::string& why) {
    if (warnings != nullptr) warnings->push_back(path.string() + ": " + why + ", not read");
  };
  std::string why;
  // A FIFO in its place would block the open for ever, and no signal could
  // end the wait.
  std::FILE* file = OpenRegularFile(path.c_str(), &why);
  if (file == nullptr) {
    if (why == "not a regular file") warn(why);
    return std::nullopt;
  }
  // Never more than the limit and one byte, whatever the size claims.
  std::string text(kSettingsFileLimit + 1, '\0');
  const std::size_t got = std::fread(text.data(), 1, text.size(), file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (got > kSettingsFileLimit) {
    warn("larger than " + std::to_string(kSettingsFileLimit / 1024) + " KB");
    return std::nullopt;
  }
  if (failed) {
    warn("a read failed");
    return std::nullopt;
  }
  text.resize(got);
  return text;
}

bool LoadSettingsFile(const std::filesystem::path& path, const ApplySetting& apply,
                      std::vector<std::string>* warnings) {
  const std::optional<std::string> text = ReadSettingsFile(path, warnings);
  if (!text) return false;
  std::vector<std::string> problems;
  ParseSettings(*text, apply, &problems);
  if (warnings != nullptr) {
    for (const std::string& p : problems) warnings->push_back(path.string() + " " + p);
  }
  return true;
}

std::string MergeSettings(std::string_view text, const std::vector<SettingValue>& values) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  std::string appended;
  for (const SettingValue& setting : values) {
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string_view content = Trim(lines[i]);
      const std::size_t equals = content.find('=');
      if (!content.empty() && content.front() != '#' && equals != std::string_view::npos &&
          Trim(content.substr(0, equals)) == setting.key) {
        last = i;
      }
    }
    const std::string line = std::string(setting.key) + "=" + setting.value;
    if (last < lines.size()) {
      const bool crlf = lines[last].size() >= 2 && lines[last].compare(lines[last].size() - 2, 2, "\r\n") == 0;
      lines[last] = line + (crlf ? "\r\n" : "\n");
    } else if (setting.always) {
      appended += line + "\n";
    }
  }
  std::string merged;
  for (const std::string& line : lines) merged += line;
  if (!merged.empty() && merged.back() != '\n' && !appended.empty()) merged += '\n';
  return merged + appended;
}

SettingsSaved SaveSettingsFile(const std::filesystem::path& path, const std::vector<SettingValue>& values) {
  if (path.empty()) return SettingsSaved::kFailed;
  for (const SettingValue& v : values) {
    if (v.value.find_first_of("\r\n") != std::string::npos) return SettingsSaved::kFailed;
  }
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    if (!std::filesystem::is_regular_file(path, error)) return SettingsSaved::kFailed;
    // Renamed over, a read-only file would be replaced all the same.
    if (MadeReadOnly(path)) return SettingsSaved::kReadOnly;
  } else {
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return SettingsSaved::kFailed;
  }
  // The user's own lines (comments, spacing, other settings) stay as they
  // are; only the settings' values change. A file too large to read is not
  // ours to replace.
  std::string before;
  if (std::filesystem::exists(path, error)) {
    std::optional<std::string> text = ReadSettingsFile(path, nullptr);
    if (!text) return SettingsSaved::kFailed;
    before = std::move(*text);
  }
  const std::string merged = MergeSettings(before, values);
  return WriteWholeFile(path.string(), merged.data(), merged.size(), nullptr) ? SettingsSaved::kSaved
                                                                               : SettingsSaved::kFailed;
}

}  // namespace sv
