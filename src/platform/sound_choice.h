// The sound device and options the user picked last time, kept in the
// kit's own file between runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sv {

struct SoundChoice {
  static constexpr std::string_view kAuto = "auto";  // first output that opens
  static constexpr std::string_view kNone = "none";  // no sound, the music still runs

  std::string device = std::string(kAuto);  // kAuto, kNone or an output's name
  int mixRate = 44100;
  bool stereo = true;

  bool operator==(const SoundChoice&) const = default;
};

// $XDG_CONFIG_HOME/solventia4/sound.conf, else ~/.config/solventia4/sound.conf;
// empty when neither is known.
std::filesystem::path SoundChoicePath();

// Lines of key=value: device=auto|none|<output name>, rate=<Hz>, stereo=0|1.
// Unknown keys are skipped; anything else that does not fit makes the whole
// text unusable.
std::optional<SoundChoice> ParseSoundChoice(std::string_view text, const SoundChoice& defaults);
std::string FormatSoundChoice(const SoundChoice& choice);

// The stored choice, or `defaults` when the file is missing or malformed.
SoundChoice LoadSoundChoice(const std::filesystem::path& path, const SoundChoice& defaults);
// Writes the file (and its folders) in one step. False on failure.
bool SaveSoundChoice(const std::filesystem::path& path, const SoundChoice& choice);

}  // namespace sv
