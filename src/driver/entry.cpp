/*
 * Command-line words are turned into an EntryRequest, and the data folder is checked for the files
 * a run needs. ParseEntry takes the folder option out and leaves the other words in showArgs in
 * argv's own shape, program name first, because ParseRunMode decides by the number of arguments.
 * MissingDataFiles builds its paths with DataFilePath, as the run itself does, so both look in the
 * same place, and its result feeds WrongFolderHint. Nothing is printed here; texts and problems go
 * back to the caller.
 */
#include "driver/entry.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "assets/archive.h"
#include "common/version.h"
#include "driver/show.h"

namespace sv {

EntryRequest ParseEntry(int argc, const char* const* argv) {
  EntryRequest request;
  // Entry 0 is filled even when argc is 0 or argv[0] is null, so the size test below can count on
  // a program name being there.
  request.showArgs.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "solventia4");
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i] != nullptr ? argv[i] : "";
    if (arg == "--data") {
      // An empty value is refused because an empty dataFolder means the current folder.
      if (i + 1 >= argc || argv[i + 1] == nullptr || argv[i + 1][0] == '\0') {
        request.what = EntryRequest::What::kBadUsage;
        request.problem = "--data needs a folder";
        return request;
      }
      // The increment steps over the value so that it does not land in showArgs. When the option
      // is repeated, the last folder wins.
      request.dataFolder = argv[++i];
      continue;
    }
    request.showArgs.emplace_back(arg);
  }
  // Counted after the folder option is gone: "--data d --help" leaves two entries and gives kHelp,
  // while "--help /n" leaves three and stays kRun.
  if (request.showArgs.size() == 2) {
    const std::string& only = request.showArgs[1];
    if (only == "--help" || only == "-h") request.what = EntryRequest::What::kHelp;
    if (only == "--version") request.what = EntryRequest::What::kVersion;
  }
  return request;
}

const char* ShowHelpText() {
  return "usage: solventia4 [/n | /h] [--data DIR]\n"
         "       solventia4 --help | --version\n"
         "A self-running real-time show of graphic effects in step with its music. It\n"
         "ends by itself after almost three minutes; its exit status is always 1.\n"
         "  /n          no boot text\n"
         "  /h          only the single picture, with the music, until Esc\n"
         "  --data DIR  read pvorn.qpk and pump2.xm from DIR, not the current folder\n"
         "  --help      this text\n"
         "  --version   the version\n"
         "The switches count only alone (in any case); anything else is a normal run.\n"
         "\n"
         "Keys in the window:\n"
         "  Esc               end the show\n"
         "  F11, Alt+Enter    fullscreen on and off\n"
         "  Space             pause and resume the picture and the music\n"
         "  F12               save the frame as PNG (320x200, and 4:3 as shown)\n"
         "  Tab               show or hide the inspector (song position, slot, fps)\n"
         "  + and -           the music's volume, kept in sound.conf\n"
         "\n"
         "The sound choice is kept in $XDG_CONFIG_HOME/solventia4/sound.conf (else\n"
         "~/.config/solventia4/sound.conf). SOLVENTIA_HZ sets the frame clock (70);\n"
         "SOLVENTIA_VERBOSE=1 shows the sound and display libraries' own messages.\n";
}

std::string ShowVersionText() { return std::string("solventia4 ") + kVersion + "\n"; }

std::vector<std::string> MissingDataFiles(const std::string& folder) {
  std::vector<std::string> missing;
  for (const char* name : {kArchiveName, kMusicFile}) {
    std::error_code error;
    // With an error_code the lookup does not throw; one that fails gives false, so the file is
    // listed as missing.
    if (!std::filesystem::exists(DataFilePath(folder, name), error)) missing.emplace_back(name);
  }
  return missing;
}

std::string WrongFolderHint(const std::string& folder, const std::vector<std::string>& missing) {
  if (missing.empty()) return {};
  std::error_code error;
  // current_path gives an empty path when it fails, which the next line turns into "." so the
  // message still names a place.
  std::filesystem::path where = folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(folder);
  if (where.empty()) where = ".";
  std::string files = missing[0];
  // The last name is joined with "and", earlier ones with a comma: a, b and c become "a, b and c".
  for (std::size_t i = 1; i < missing.size(); ++i) files += (i + 1 == missing.size() ? " and " : ", ") + missing[i];
  return "solventia4: no " + files + " in " + where.string() +
         ": start the show with ./run.sh from the source folder, or from the build folder (cd build && "
         "./solventia4), or with the installed solventia4 launcher, or give --data DIR\n";
}

}  // namespace sv
