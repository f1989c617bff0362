/*
 * Turns environment variables and key/value text into the plain values the show runs on.
 * ReadEnvironment fills a fresh Settings, including the base folder from which the path methods
 * build their results, and leaves its viewer choices at their defaults. Settings text takes
 * another way: LoadViewerSettings reads the file, ParseViewerSettings has its lines split, and
 * ApplyViewerSetting judges one key and value at a time. A refusal travels back as a message, with
 * an empty string meaning success. Nothing is kept between calls, so when several sources write to
 * one ViewerChoices, the one applied last wins.
 */
#include "platform/settings.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/settings_file.h"

namespace sv {
namespace {

// Unset and set-but-empty variables both come back as "", so callers need only test for empty.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The whole text must be one decimal number: "640" gives 640, while "640 " and "64a" stop short of
// the end and give nothing, as does a number too large for int. A minus sign is accepted, so the
// caller has to check the range.
std::optional<int> ParseSide(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Matching is exact, including case, and `mode` is written only on a match. The list grows during
// the search, so it is complete once every word has failed: "sync must be auto or on or off".
template <typename Mode, std::size_t N>
std::string PickWord(std::string_view value, const std::pair<const char*, Mode> (&words)[N], Mode& mode,
                     const char* key) {
  std::string list;
  for (const auto& [word, meaning] : words) {
    if (value == word) {
      mode = meaning;
      return {};
    }
    list += list.empty() ? word : std::string(" or ") + word;
  }
  return std::string(key) + " must be " + list;
}

}  // namespace

// A key handled here is not listed in kViewerSettingKeys by itself; the two have to be kept in
// step by hand.
std::string ApplyViewerSetting(std::string_view key, std::string_view value, ViewerChoices& choices) {
  if (key == "sync") {
    static constexpr std::pair<const char*, SyncMode> kWords[] = {
        {"auto", SyncMode::kAuto}, {"on", SyncMode::kOn}, {"off", SyncMode::kOff}};
    return PickWord(value, kWords, choices.sync, "sync");
  }
  if (key == "clock") {
    static constexpr std::pair<const char*, FrameClock> kWords[] = {{"70", FrameClock::kFixed},
                                                                    {"display", FrameClock::kDisplay}};
    return PickWord(value, kWords, choices.clock, "clock");
  }
  if (key == "scale") {
    static constexpr std::pair<const char*, ScaleMode> kWords[] = {
        {"sharp", ScaleMode::kSharp}, {"integer", ScaleMode::kInteger}, {"smooth", ScaleMode::kSmooth}};
    return PickWord(value, kWords, choices.scale, "scale");
  }
  if (key == "look") {
    static constexpr std::pair<const char*, LookMode> kWords[] = {{"plain", LookMode::kPlain}, {"crt", LookMode::kCrt}};
    return PickWord(value, kWords, choices.look, "look");
  }
  if (key == "fullscreen") {
    if (value != "0" && value != "1") return "fullscreen must be 1 or 0";
    choices.fullscreen = value == "1";
    return {};
  }
  if (key == "window") {
    // Splits at the first 'x': "640x480" gives 640 and 480, while "640x480x2" leaves "480x2" for
    // the height, which ParseSide refuses.
    const std::size_t x = value.find('x');
    const std::optional<int> width = x == std::string_view::npos ? std::nullopt : ParseSide(value.substr(0, x));
    const std::optional<int> height = x == std::string_view::npos ? std::nullopt : ParseSide(value.substr(x + 1));
    // The tests for missing numbers come first because the later ones dereference them. Both sides
    // pass before either is stored, so "640x100" leaves the old width in place too.
    if (!width || !height || *width < kLeastWindowWidth || *height < kLeastWindowHeight || *width > kMostWindowSide ||
        *height > kMostWindowSide) {
      return "window must be WIDTHxHEIGHT, at least " + std::to_string(kLeastWindowWidth) + "x" +
             std::to_string(kLeastWindowHeight) + " and at most " + std::to_string(kMostWindowSide) + " each way";
    }
    choices.windowWidth = *width;
    choices.windowHeight = *height;
    return {};
  }
  return "unknown setting";
}

std::filesystem::path Settings::ConfigFolder() const {
  // Without the test, an empty base would yield the relative path "solventia4", looked up in the
  // current directory.
  return configBase.empty() ? std::filesystem::path() : configBase / "solventia4";
}

std::filesystem::path Settings::SoundChoiceFile() const {
  return configBase.empty() ? std::filesystem::path() : ConfigFolder() / "sound.conf";
}

std::filesystem::path Settings::ViewerSettingsFile() const {
  // LoadViewerSettings takes the empty path as nothing to load.
  return configBase.empty() ? std::filesystem::path() : ConfigFolder() / "solventia4.conf";
}

Settings ReadEnvironment() {
  Settings settings;
  const std::string hz = Variable("SOLVENTIA_HZ");
  // An empty SOLVENTIA_HZ is handed on as nullptr, so it counts as unset.
  settings.frameRate = ParseFrameRate(hz.empty() ? nullptr : hz.c_str());
  settings.presentPath = Variable("SOLVENTIA_PRESENT");
  settings.frameLog = Variable("SOLVENTIA_FRAME_LOG");
  settings.videoDriver = Variable("SDL_VIDEODRIVER");
  // Only the exact text "1" turns this on; "true" or "yes" leaves it off.
  settings.libraryMessages = Variable("SOLVENTIA_VERBOSE") == "1";
  settings.home = Variable("HOME");
  const std::string config = Variable("XDG_CONFIG_HOME");
  if (!config.empty()) {
    // XDG_CONFIG_HOME wins even when HOME is set, and is used as it stands, without ".config"
    // added.
    settings.configBase = config;
  } else if (!settings.home.empty()) {
    settings.configBase = std::filesystem::path(settings.home) / ".config";
  }
  settings.picturesDir = Variable("XDG_PICTURES_DIR");
  settings.startDir = Variable("SOLVENTIA_START_DIR");
  return settings;
}

void ParseViewerSettings(std::string_view text, ViewerChoices& choices, std::vector<std::string>* warnings) {
  ApplySettingLines(
      text, [&choices](std::string_view key, std::string_view value) { return ApplyViewerSetting(key, value, choices); },
      warnings);
}

void LoadViewerSettings(const std::filesystem::path& path, ViewerChoices& choices,
                        std::vector<std::string>* warnings) {
  if (path.empty()) return;
  std::string text;
  if (!ReadSettingsFile(path, text, warnings)) return;
  // Collected apart from `warnings` so that the path can be put before each one; without a list to
  // fill, the settings still apply.
  std::vector<std::string> problems;
  ParseViewerSettings(text, choices, &problems);
  if (warnings != nullptr) {
    for (const std::string& p : problems) warnings->push_back(QuoteForMessage(path.string()) + " " + p);
  }
}

}  // namespace sv
