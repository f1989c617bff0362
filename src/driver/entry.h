// What the show's program does before a run: --help and --version, which
// are not runs at all, --data DIR, and a one-line hint when the data is not
// where the show will look for it.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace sv {

struct EntryRequest {
  enum class What { kRun, kHelp, kVersion, kBadUsage };
  What what = What::kRun;
  std::string dataFolder;              // from --data; empty: the current folder
  std::vector<std::string> showArgs;   // what is left for the show, program name first
  // The window's switches as settings (key, value), in their order; they
  // win over the settings file.
  std::vector<std::pair<std::string, std::string>> viewerSettings;
  std::string problem;                 // for kBadUsage
};

// "--help", "-h" and "--version" count only as the only argument, as the
// show's own switches do; "--data DIR" and the window's switches
// (--fullscreen, --window WxH, --scale, --look, --sync, --clock; a value
// also after '=') may come anywhere and are taken out before the show looks
// at the rest.
EntryRequest ParseEntry(int argc, const char* const* argv);

// The help text: the switches, the keys in the window, the settings.
const char* ShowHelpText();
// "solventia4 <version>".
std::string ShowVersionText();

// The files of pvorn.qpk and pump2.xm that are not in `folder` (empty: the
// current folder).
std::vector<std::string> MissingDataFiles(const std::string& folder);
// The one line for the error stream when files are missing: the folder
// looked in, the files, and how to start the show. Empty when none are.
std::string WrongFolderHint(const std::string& folder, const std::vector<std::string>& missing);

}  // namespace sv
