#include "platform/sound_choice.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace sv {
namespace {

constexpr int kLowestRate = 4000;
constexpr int kHighestRate = 192000;

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::filesystem::path SoundChoicePath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  if (config != nullptr && config[0] != '\0') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') return {};
    base = std::filesystem::path(home) / ".config";
  }
  return base / "solventia4" / "sound.conf";
}

std::optional<SoundChoice> ParseSoundChoice(std::string_view text, const SoundChoice& defaults) {
  SoundChoice choice = defaults;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "device") {
      if (value.empty()) return std::nullopt;
      choice.device = std::string(value);
    } else if (key == "rate") {
      const std::optional<int> rate = ParseInt(value);
      if (!rate || *rate < kLowestRate || *rate > kHighestRate) return std::nullopt;
      choice.mixRate = *rate;
    } else if (key == "stereo") {
      if (value != "0" && value != "1") return std::nullopt;
      choice.stereo = value == "1";
    }
  }
  return choice;
}

std::string FormatSoundChoice(const SoundChoice& choice) {
  return "device=" + choice.device + "\nrate=" + std::to_string(choice.mixRate) +
         "\nstereo=" + (choice.stereo ? "1" : "0") + "\n";
}

SoundChoice LoadSoundChoice(const std::filesystem::path& path, const SoundChoice& defaults) {
  if (path.empty()) return defaults;
  std::ifstream in(path, std::ios::binary);
  if (!in) return defaults;
  std::ostringstream text;
  text << in.rdbuf();
  return ParseSoundChoice(text.str(), defaults).value_or(defaults);
}

bool SaveSoundChoice(const std::filesystem::path& path, const SoundChoice& choice) {
  if (path.empty() || choice.device.find('\n') != std::string::npos) return false;
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  // Written aside and renamed, so a crash never leaves half a file.
  std::filesystem::path temporary = path;
  temporary += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << FormatSoundChoice(choice);
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace sv
