// Everything a viewer sets from outside the show: the environment, read
// once at start-up, and the viewer's choices for the window from the
// settings file solventia4.conf, over which the command line wins.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/frame_pacing.h"

namespace sv {

// When a finished frame reaches the screen: on the display's next vertical
// blank after it is due (on), as soon as it is due (off), or on where the
// driver really has a vertical blank (auto).
enum class SyncMode { kAuto, kOn, kOff };
// The frame clock: 70 Hz, or the display's refresh rate.
enum class FrameClock { kFixed, kDisplay };
// What is laid over the enlarged picture (never over the frame).
enum class LookMode { kPlain, kCrt };

// The window's settings: keys of solventia4.conf and switches of the
// command line alike.
struct ViewerChoices {
  SyncMode sync = SyncMode::kAuto;
  FrameClock clock = FrameClock::kFixed;
  ScaleMode scale = ScaleMode::kSharp;
  LookMode look = LookMode::kPlain;
  bool fullscreen = false;
  int windowWidth = 0;  // 0: the show's own size
  int windowHeight = 0;

  bool operator==(const ViewerChoices&) const = default;
};

// The keys, each with the values it takes, as --help and the README list
// them.
struct ViewerSettingKey {
  const char* key;
  const char* values;
};
inline constexpr ViewerSettingKey kViewerSettingKeys[] = {
    {"fullscreen", "0 | 1"},
    {"window", "WxH"},
    {"scale", "sharp | integer | smooth"},
    {"look", "plain | crt"},
    {"sync", "auto | on | off"},
    {"clock", "70 | display"},
};

// Sets one choice from its key and value; why it does not fit (empty when
// it does), the choice left as it was then.
std::string ApplyViewerSetting(std::string_view key, std::string_view value, ViewerChoices& choices);

// The smallest window a setting may ask for (the show's own minimum) and
// the largest (beyond any screen).
inline constexpr int kLeastWindowWidth = 320;
inline constexpr int kLeastWindowHeight = 240;
inline constexpr int kMostWindowSide = 16384;

struct Settings {
  // From the environment.
  double frameRate = kDefaultFrameRate;  // SOLVENTIA_HZ
  std::string presentPath;               // SOLVENTIA_PRESENT as given
  std::string frameLog;                  // SOLVENTIA_FRAME_LOG
  std::string videoDriver;               // SDL_VIDEODRIVER (SDL reads it too)
  bool libraryMessages = false;          // SOLVENTIA_VERBOSE=1
  std::string home;                      // HOME
  std::filesystem::path configBase;      // $XDG_CONFIG_HOME, else ~/.config; empty when neither
  std::string picturesDir;               // XDG_PICTURES_DIR
  std::string startDir;                  // SOLVENTIA_START_DIR

  ViewerChoices viewer;

  // Set only in code (the tests, which have no GPU): the surface path shows
  // its picture through a streaming texture on whatever renderer SDL makes,
  // one that draws on the CPU too (without waiting for a blank there).
  bool surfaceOnAnyRenderer = false;

  // configBase/solventia4, and the files in it; empty when configBase is.
  std::filesystem::path ConfigFolder() const;
  std::filesystem::path SoundChoiceFile() const;
  std::filesystem::path ViewerSettingsFile() const;
};

// The environment's part, read now. The one place the show reads its
// environment, so that everything after start-up sees the same values.
Settings ReadEnvironment();

// The choices of solventia4.conf's text over `choices`. Lines that do not
// fit are skipped with one warning each; the others still count.
void ParseViewerSettings(std::string_view text, ViewerChoices& choices, std::vector<std::string>* warnings);
// The same from the file; a missing file changes nothing, without a
// warning. Warnings name the file.
void LoadViewerSettings(const std::filesystem::path& path, ViewerChoices& choices,
                        std::vector<std::string>* warnings);

}  // namespace sv
