/*
 * Turns settings text into a SoundChoice and back. Loading starts from the caller's defaults and
 * lets each line that fits overwrite one field, so a bad line costs no more than its own setting.
 * Saving goes through SettingValues, which names the keys and decides which may be left out, and
 * then through the shared merge. The keys and the rules for leaving them out stand in ApplyChoice,
 * SettingValues and FormatSoundChoice, and a new setting has to be added to all three.
 */
#include "platform/sound_choice.h"

#include <charconv>
#include <optional>

namespace sv {
namespace {

std::optional<int> ParseInt(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "44100" passes, while "44100Hz", "+5", an empty text and a
  // number too large for int give nullopt. A minus sign is accepted, which negative latencies
  // need.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Applies one setting; the reason when it does not fit.
std::string ApplyChoice(std::string_view key, std::string_view value, SoundChoice& choice) {
  // Each branch checks before it assigns, so a refused value leaves the field as the defaults or
  // an earlier line set it. Key names are matched exactly, upper and lower case being different.
  if (key == "device") {
    if (value.empty()) return "no device named";
    choice.device = std::string(value);
  } else if (key == "rate") {
    const std::optional<int> rate = ParseInt(value);
    if (!rate || *rate < kLowestMixRate || *rate > kHighestMixRate) {
      // The rate named last is the one still in force: "rate=96000" after "rate=22050" reports
      // mixing at 22050 Hz.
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

// The third member is `always`. When false it only stops a line from being added: with "volume=50"
// in the file and the choice back at 100, that line is still rewritten to "volume=100", or the old
// volume would return at the next load.
std::vector<SettingValue> SettingValues(const SoundChoice& choice) {
  // The volume is left out at full, as the files before the volume keys were.
  return {{"device", choice.device},
          {"rate", std::to_string(choice.mixRate)},
          {"stereo", choice.stereo ? "1" : "0"},
          {"volume", std::to_string(choice.volume), choice.volume != 100},
          {"latency", std::to_string(choice.latencyMs), choice.latencyMs != 0}};
}

}  // namespace

SoundChoice ParseSoundChoice(std::string_view text, const SoundChoice& defaults, std::vector<std::string>* warnings) {
  SoundChoice choice = defaults;
  ApplySettingLines(
      text, [&choice](std::string_view key, std::string_view value) { return ApplyChoice(key, value, choice); },
      warnings);
  return choice;
}

// Builds the text afresh, without a file's comments or unknown lines; the default choice gives
// "device=auto", "rate=44100" and "stereo=1".
std::string FormatSoundChoice(const SoundChoice& choice) {
  std::string text = "device=" + choice.device + "\nrate=" + std::to_string(choice.mixRate) +
                     "\nstereo=" + (choice.stereo ? "1" : "0") + "\n";
  // Left out at full volume, as the files before the volume keys were.
  if (choice.volume != 100) text += "volume=" + std::to_string(choice.volume) + "\n";
  if (choice.latencyMs != 0) text += "latency=" + std::to_string(choice.latencyMs) + "\n";
  return text;
}

std::string MergeSoundChoice(std::string_view text, const SoundChoice& choice) {
  return MergeSettingLines(text, SettingValues(choice));
}

SoundChoice LoadSoundChoice(const std::filesystem::path& path, const SoundChoice& defaults,
                            std::vector<std::string>* warnings) {
  // An empty path means there is no file to read, and the defaults stand without a warning.
  if (path.empty()) return defaults;
  std::string text;
  if (!ReadSettingsFile(path, text, warnings)) return defaults;
  // The parser knows no path, so its warnings are gathered apart and get the file's name here.
  // Those from ReadSettingsFile already carry it and go straight to `warnings`.
  std::vector<std::string> problems;
  const SoundChoice choice = ParseSoundChoice(text, defaults, &problems);
  if (warnings != nullptr) {
    for (const std::string& p : problems) warnings->push_back(QuoteForMessage(path.string()) + " " + p);
  }
  return choice;
}

SettingsSaved SaveSoundChoice(const std::filesystem::path& path, const SoundChoice& choice) {
  return SaveSettingsFile(path, SettingValues(choice));
}

}  // namespace sv
