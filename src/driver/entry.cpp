/*
 * Turns the command line into an EntryRequest and supplies the texts shown around a run.
 * ParseEntry takes out the data folder and the window's switches wherever they stand, keeps the
 * other words in order for the show, and last checks what remains for a lone help or version word.
 * MissingDataFiles looks for the archive and the music in a folder, and WrongFolderHint turns its
 * list into one error line. Nothing here prints or exits; the results go back to the caller.
 */
#include "driver/entry.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

#include "assets/archive.h"
#include "common/version.h"
#include "driver/show.h"
#include "platform/settings.h"

namespace sv {

namespace {

// The window's switches that take a value, each a key of the settings file.
constexpr std::string_view kValueSwitches[] = {"window", "scale", "look", "sync", "clock"};

}  // namespace

// Stops at the first bad switch, with kBadUsage and the problem text set; switches already read
// stay in the request. Words it does not know are no error and go on to the show.
EntryRequest ParseEntry(int argc, const char* const* argv) {
  EntryRequest request;
  // Entry 0 is filled even when argv is empty, so the size test at the end can count on it.
  request.showArgs.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "solventia4");
  auto bad = [&request](std::string problem) {
    request.what = EntryRequest::What::kBadUsage;
    request.problem = std::move(problem);
    return request;
  };
  // Only a scratch target for ApplyViewerSetting, which reports a bad value as text; what the
  // request carries is the key and value strings.
  ViewerChoices checked;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--fullscreen") {
      request.viewerSettings.emplace_back("fullscreen", "1");
      continue;
    }
    bool taken = false;
    for (const std::string_view key : kValueSwitches) {
      // The length test comes first so that both substr calls stay inside the word.
      if (arg.size() < 2 + key.size() || arg.substr(0, 2) != "--" || arg.substr(2, key.size()) != key) continue;
      const std::string_view rest = arg.substr(2 + key.size());
      std::string value;
      if (rest.empty()) {
        // The next word is taken as the value whatever it looks like, even another switch; only
        // the end of the line is refused.
        if (i + 1 >= argc || argv[i + 1] == nullptr) return bad("--" + std::string(key) + " needs a value");
        value = argv[++i];
      } else if (rest.front() == '=') {
        value = std::string(rest.substr(1));
      } else {
        // With "--windowed" the key "window" matches and the rest is "ed", so the word is not this
        // switch and falls through to the show's arguments.
        continue;  // another word that starts the same
      }
      const std::string why = ApplyViewerSetting(key, value, checked);
      if (!why.empty()) return bad("--" + std::string(key) + ": " + why);
      request.viewerSettings.emplace_back(std::string(key), value);
      taken = true;
      break;
    }
    if (taken) continue;
    if (arg == "--data") {
      // An empty folder is refused too, since an empty dataFolder already means the current
      // folder.
      if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
        request.what = EntryRequest::What::kBadUsage;
        request.problem = "--data needs a folder";
        return request;
      }
      // The increment skips the folder in the loop, so it never reaches showArgs; a repeated
      // --data replaces the earlier one.
      request.dataFolder = argv[++i];
      continue;
    }
    request.showArgs.emplace_back(arg);
  }
  // Two entries are the program name and one word left after the switches above are taken out.
  // "--data d --help" therefore still gives the help, while "/n --help" leaves three entries and
  // stays a run.
  if (request.showArgs.size() == 2) {
    const std::string& only = request.showArgs[1];
    if (only == "--help" || only == "-h") request.what = EntryRequest::What::kHelp;
    if (only == "--version") request.what = EntryRequest::What::kVersion;
  }
  return request;
}

// One string literal with static lifetime, so the caller frees nothing. The switches and values
// are written out by hand, so a key added to kValueSwitches has to be added here as well.
const char* ShowHelpText() {
  return "usage: solventia4 [/n | /h] [--data DIR] [--fullscreen] [--window WxH] [--scale S] [--look L]\n"
         "                  [--sync S] [--clock C]\n"
         "       solventia4 --help | --version\n"
         "A self-running real-time show of graphic effects in step with its music. It\n"
         "ends by itself after almost three minutes; its exit status is always 1.\n"
         "  /n          no boot text\n"
         "  /h          only the single picture, with the music, until Esc\n"
         "  --data DIR  read pvorn.qpk and pump2.xm from DIR, not the current folder\n"
         "  --fullscreen, --window WxH, --scale, --look, --sync, --clock\n"
         "              the window's settings (below), over the settings file\n"
         "  --help      this text\n"
         "  --version   the version\n"
         "The switches count only alone (in any case); anything else is a normal run.\n"
         "\n"
         "Keys in the window:\n"
         "  Esc               end the show\n"
         "  F11, Alt+Enter    fullscreen on and off\n"
         "  Space             pause and resume the picture and the music\n"
         "  F12               save the frame as PNG (320x200, and 4:3 as shown)\n"
         "  Tab               show or hide the inspector (song position, slot, fps,\n"
         "                    the chapters)\n"
         "  + and -           the music's volume, kept in sound.conf\n"
         "  Page Down, Up     the next chapter, the previous one (or back to the\n"
         "                    start of this one, more than 2 s into it)\n"
         "  Right, Left       5 s on, back\n"
         "  Home              back to the start\n"
         "  . and ,           one frame on, back, while paused\n"
         "\n"
         "  Game controller   A or Start pause, B or Back end, Y inspector,\n"
         "                    shoulder buttons chapters, d-pad up and down volume\n"
         "\n"
         "The window's settings, as `key = value` lines of\n"
         "$XDG_CONFIG_HOME/solventia4/solventia4.conf (else ~/.config/solventia4/):\n"
         "  fullscreen = 0 | 1                 start fullscreen\n"
         "  window     = WxH                   the window's size (960x720)\n"
         "  scale      = sharp | integer | smooth\n"
         "               sharp: whole multiples, then smooth to 4:3; integer: whole\n"
         "               multiples only, black borders; smooth: straight to 4:3\n"
         "  look       = plain | crt           crt: scanlines and a gentle glow\n"
         "  sync       = auto | on | off       frames on the display's vertical blank\n"
         "  clock      = 70 | display          the frame clock: 70 Hz or the display rate\n"
         "The sound choice is kept in sound.conf in the same folder. SOLVENTIA_HZ sets\n"
         "the frame clock (70); SOLVENTIA_VERBOSE=1 shows the sound and display\n"
         "libraries' own messages.\n";
}

std::string ShowVersionText() { return std::string("solventia4 ") + kVersion + "\n"; }

// Names come back in the order archive, then music, without the folder.
std::vector<std::string> MissingDataFiles(const std::string& folder) {
  std::vector<std::string> missing;
  for (const char* name : {kArchiveName, kMusicFile}) {
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a file whose status cannot be
    // read counts as missing.
    if (!std::filesystem::exists(DataFilePath(folder, name), error)) missing.emplace_back(name);
  }
  return missing;
}

std::string WrongFolderHint(const std::string& folder, const std::vector<std::string>& missing) {
  // Also guards the access to missing[0] below.
  if (missing.empty()) return {};
  std::error_code error;
  // current_path gives an empty path when it fails, and the next line then shows "." instead.
  std::filesystem::path where = folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(folder);
  if (where.empty()) where = ".";
  std::string files = missing[0];
  // The last name is joined with " and ", earlier ones with a comma: two names give "a and b",
  // three would give "a, b and c".
  for (std::size_t i = 1; i < missing.size(); ++i) files += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
  return "solventia4: no " + files + " in " + where.string() +
         ": start the show with ./run.sh from the source folder, or from the build folder (cd build && "
         "./solventia4), or with the installed solventia4 launcher, or give --data DIR\n";
}

}  // namespace sv
