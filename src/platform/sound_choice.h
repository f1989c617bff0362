// The sound device and options the user picked last time, kept in the
// kit's own file between runs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_file.h"

namespace sv {

struct SoundChoice {
  static constexpr std::string_view kAuto = "auto";  // first output that opens
  static constexpr std::string_view kNone = "none";  // no sound, the music still runs

  std::string device = std::string(kAuto);  // kAuto, kNone or an output's name
  int mixRate = 44100;
  bool stereo = true;
  int volume = 100;  // the music's volume in percent, 0 to 100
  // Milliseconds added to the delay the sound system reports (a television
  // that shows its picture late wants a negative value).
  int latencyMs = 0;

  bool operator==(const SoundChoice&) const = default;
};

// The mixing rates the music player can mix at; the top is the highest
// common rate the player accepts (it refuses anything above about 49 kHz).
inline constexpr int kLowestMixRate = 4000;
inline constexpr int kHighestMixRate = 48000;
// The range of `latency`, in milliseconds.
inline constexpr int kLowestLatencyMs = -500;
inline constexpr int kHighestLatencyMs = 2000;
// The steps the volume keys move by.
inline constexpr int kVolumeStep = 10;

// Settings lines (settings_file.h): device=auto|none|<output name>,
// rate=<Hz>, stereo=0|1, volume=<percent>, latency=<ms>. A line that does not fit (no
// '=', an unknown key, a bad value) is skipped, with a warning naming it in
// `warnings`; the other lines still count.
SoundChoice ParseSoundChoice(std::string_view text, const SoundChoice& defaults,
                             std::vector<std::string>* warnings = nullptr);
std::string FormatSoundChoice(const SoundChoice& choice);
// `text` (a file's content) with the choice's values written into the lines
// that set them (the last one of each), the rest unchanged; a setting with
// no line is added at the end (the volume only when not full).
std::string MergeSoundChoice(std::string_view text, const SoundChoice& choice);

// The stored choice over `defaults` (all of them when the file is missing,
// not a regular file or too large). Warnings name the file.
SoundChoice LoadSoundChoice(const std::filesystem::path& path, const SoundChoice& defaults,
                            std::vector<std::string>* warnings = nullptr);
// Writes the choice into the file as MergeSoundChoice does
// (SaveSettingsFile: a read-only file is left as it is).
SettingsSaved SaveSoundChoice(const std::filesystem::path& path, const SoundChoice& choice);

}  // namespace sv
