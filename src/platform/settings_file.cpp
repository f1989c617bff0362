#include "platform/settings_file.h"

#include <cstdio>

#include "common/files.h"

namespace sv {

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::string QuoteForMessage(std::string_view text) {
  std::string quoted;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == kMostQuotedChars) {
      quoted += "...";
      break;
    }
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
    if (warnings != nullptr) warnings->push_back(QuoteForMessage(path.string()) + ": " + why);
  };
  std::string why;
  std::FILE* file = OpenRegularFile(path.c_str(), &why);
  if (file == nullptr) {
    if (why == "not a regular file") warn(why + ", not read");
    return false;
  }
  text.clear();
  char block[4096];
  for (std::size_t n; text.size() <= kMostSettingsBytes && (n = std::fread(block, 1, sizeof block, file)) > 0;) {
    text.append(block, n);
  }
  std::fclose(file);
  if (text.size() > kMostSettingsBytes) {
    text.resize(kMostSettingsBytes);
    const std::size_t lastEnd = text.rfind('\n');
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    warn("larger than " + std::to_string(kMostSettingsBytes / 1024) + " KiB, only the lines within them read");
  }
  return true;
}

void ApplySettingLines(std::string_view text, const SettingApplier& apply, std::vector<std::string>* warnings) {
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == '#') continue;
    const std::size_t equals = content.find('=');
    const std::string why = equals == std::string_view::npos
                                ? std::string("not key=value")
                                : apply(TrimBlanks(content.substr(0, equals)), TrimBlanks(content.substr(equals + 1)));
    if (!why.empty() && warnings != nullptr) {
      warnings->push_back("line " + std::to_string(number) + " skipped (" + why + "): " + QuoteForMessage(content));
    }
  }
}

}  // namespace sv
