#include "platform/sound_choice.h"

#include "common/files.h"
#include "platform/settings_file.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>

namespace sv {
namespace {

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one setting; the reason when it does not fit.
std::string ApplySetting(std::string_view key, std::string_view value, SoundChoice& choice) {
  if (key == "device") {
    if (value.empty()) return "no device named";
    choice.device = std::string(value);
  } else if (key == "rate") {
    const std::optional<int> rate = ParseInt(value);
    if (!rate || *rate < kLowestMixRate || *rate > kHighestMixRate) {
      return "the mixing rate must be " + std::to_string(kLowestMixRate) + " to " + std::to_string(kHighestMixRate) +
             " Hz; mixing at " + std::to_string(choice.mixRate) + " Hz";
    }
    choice.mixRate = *rate;
  } else if (key == "stereo") {
    if (value != "0" && value != "1") return "stereo must be 1 or 0";
    choice.stereo = value == "1";
  } else if (key == "volume") {
    const std::optional<int> volume = ParseInt(value);
    if (!volume || *volume < 0 || *volume > 100) return "the volume must be 0 to 100";
    choice.volume = *volume;
  } else if (key == "latency") {
    const std::optional<int> latency = ParseInt(value);
    if (!latency || *latency < kLowestLatencyMs || *latency > kHighestLatencyMs) {
      return "the latency must be " + std::to_string(kLowestLatencyMs) + " to " + std::to_string(kHighestLatencyMs) +
             " ms";
    }
    choice.latencyMs = *latency;
  } else {
    return "unknown setting";
  }
  return {};
}

}  // namespace

SoundChoice ParseSoundChoice(std::string_view text, const SoundChoice& defaults, std::vector<std::string>* warnings) {
  SoundChoice choice = defaults;
  ApplySettingLines(
      text, [&choice](std::string_view key, std::string_view value) { return ApplySetting(key, value, choice); },
      warnings);
  return choice;
}

std::string FormatSoundChoice(const SoundChoice& choice) {
  std::string text = "device=" + choice.device + "\nrate=" + std::to_string(choice.mixRate) +
                     "\nstereo=" + (choice.stereo ? "1" : "0") + "\n";
  // Left out at full volume, as the files before the volume keys were.
  if (choice.volume != 100) text += "volume=" + std::to_string(choice.volume) + "\n";
  if (choice.latencyMs != 0) text += "latency=" + std::to_string(choice.latencyMs) + "\n";
  return text;
}

std::string MergeSoundChoice(std::string_view text, const SoundChoice& choice) {
  struct Setting {
    std::string_view key;
    std::string value;
    bool always;  // written even when the text has no line for it
  };
  const Setting settings[] = {{"device", choice.device, true},
                              {"rate", std::to_string(choice.mixRate), true},
                              {"stereo", choice.stereo ? "1" : "0", true},
                              {"volume", std::to_string(choice.volume), choice.volume != 100},
                              {"latency", std::to_string(choice.latencyMs), choice.latencyMs != 0}};
  // The lines with their ends, and for each setting the last line that sets
  // it (the one that counts when the file is read).
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
    lines.emplace_back(text.substr(0, take));
    text.remove_prefix(take);
  }
  std::string appended;
  for (const Setting& setting : settings) {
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

SoundChoice LoadSoundChoice(const std::filesystem::path& path, const SoundChoice& defaults,
                            std::vector<std::string>* warnings) {
  if (path.empty()) return defaults;
  std::string text;
  if (!ReadSettingsFile(path, text, warnings)) return defaults;
  std::vector<std::string> problems;
  const SoundChoice choice = ParseSoundChoice(text, defaults, &problems);
  if (warnings != nullptr) {
    for (const std::string& p : problems) warnings->push_back(path.string() + " " + p);
  }
  return choice;
}

bool SaveSoundChoice(const std::filesystem::path& path, const SoundChoice& choice) {
  if (path.empty() || choice.device.find('\n') != std::string::npos) return false;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  // The user's own lines (comments, spacing, other settings) stay as they
  // are; only the settings' values change.
  std::string before;
  // Something other than a file in its place (a FIFO) is left alone.
  if (std::filesystem::exists(path, error) && !std::filesystem::is_regular_file(path, error)) return false;
  // Nor is a file too large to be one of ours: only its start would be kept.
  if (std::filesystem::exists(path, error) && std::filesystem::file_size(path, error) > kMostSettingsBytes) return false;
  ReadSettingsFile(path, before, nullptr);
  // Written aside and renamed, so a crash never leaves half a file.
  const std::string merged = MergeSoundChoice(before, choice);
  return WriteWholeFile(path.string(), merged.data(), merged.size(), nullptr);
}

}  // namespace sv
