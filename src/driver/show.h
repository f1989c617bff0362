// The show's program: start-up, the hand-over to the timeline or picture
// mode, and shutdown. Also the start-up pieces on their own, for the
// offline capture.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "assets/picture_table.h"
#include "common/random.h"
#include "driver/show_effects.h"
#include "driver/timeline.h"
#include "platform/platform.h"

namespace sv {

enum class RunMode { kNormal, kNoBoot, kPictureMode };

// "/n" or "/h" (any case) as the only argument; anything else is normal.
RunMode ParseRunMode(int argc, const char* const* argv);

struct BootLine {
  std::string_view text;
  int dots;
};

inline constexpr std::array<BootLine, 9> kBootLines = {{
    {"Booting QRB!OS kernel", 25},
    {"Initializing", 15},
    {"Launching event kernel", 15},
    {"Launching memory kernel", 20},
    {"Starting traffic management", 10},
    {"Checking memory integrity", 15},
    {"Establishing device context", 15},
    {"Brandt Kesselwig aka Glowy sucks!", 20},
    {"Switching off Glow(y)", 20},
}};

inline constexpr const char* kMusicFile = "pump2.xm";
// The data file `name` in `folder` (empty: the current folder).
std::string DataFilePath(const std::string& folder, const char* name);

// The opening texts up to the boot lines.
void PrintBanner(Console& console);
// The boot lines; every dot draws one random number and sleeps that many
// milliseconds.
void PrintBootText(Console& console, Clock& clock, Random& random);
// The random sequence as a run of `mode` hands it to the set-up steps:
// the boot text's dots draw from it first.
Random SetupRandom(RunMode mode);
// "Initalizing queue(s)" and the fifteen set-up steps, one dot after each.
void SetupEffects(ShowEffects& effects, Random& random, const PictureSource& pictures, Console& console);
// "Loading VureZorirar" and the 35 pictures, one dot after each.
void LoadPictureTable(PictureTable& table, const PictureSource& pictures, Console& console);
// The closing texts after a show.
void PrintClosingTexts(Console& console, RunMode mode);

// The whole program over the given services. Always returns 1.
int RunShow(int argc, const char* const* argv, Platform& platform);

// The run's own pieces a seeker is made of (see driver/live_seek.h).
struct SeekerParts {
  SeekRequests& requests;
  const Random& setupRandom;  // as the set-up steps got it
  const Archive& archive;
  const std::string& musicPath;
  const PictureTable& pictures;  // loaded
  ShowEffects& effects;          // set up
};

// What a caller other than the program itself may change about a run.
struct ShowHooks {
  // Called once the set-up steps have run, with the random sequence as they
  // left it (for tests of what the set-up steps were given).
  std::function<void(const Random& random)> afterSetup;
  // Where the picture loaders' "can't open" and libjpeg's messages go;
  // nullptr keeps them quiet.
  std::FILE* loaderErrors = stderr;
  // Told about every draw step of the show (nullptr: nobody).
  DrawWatch* drawWatch = nullptr;
  // The folder pvorn.qpk and pump2.xm are read from; empty: the current one.
  std::string dataFolder;
  // Asked while pictures load: true once a stop signal came, so that a slow
  // picture does not hold the run up.
  std::function<bool()> stopRequested;
  // Starts decoding the run's pictures while the set-up steps work (the
  // show's program lends PicturesAhead); empty: each loader decodes its own,
  // on the run's thread.
  std::function<std::unique_ptr<DecodedAhead>(const Archive& archive)> decodeAhead;
  // Makes the seeking for a platform that has seek requests (the window's
  // is MakeLiveSeeker); empty, or nullptr made, there is none. A hook so
  // that a program without seeking does not carry its code.
  std::function<std::unique_ptr<TimelineSeeks>(const SeekerParts&)> makeSeeker;
};
int RunShow(int argc, const char* const* argv, Platform& platform, const ShowHooks& hooks);

}  // namespace sv
