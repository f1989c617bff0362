// solventia4: the show.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/entry.h"
#include "driver/live_seek.h"
#include "driver/pictures_ahead.h"
#include "driver/schedule.h"
#include "driver/show.h"
#include "platform/settings.h"
#include "platform/stop_signal.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  const sv::EntryRequest request = sv::ParseEntry(argc, argv);
  switch (request.what) {
    case sv::EntryRequest::What::kHelp:
      std::fputs(sv::ShowHelpText(), stdout);
      // The text may still sit in stdio's buffer, so the flush decides the status: output that
      // cannot be written ends the run with 1 rather than 0.
      return std::fflush(stdout) == 0 ? 0 : 1;
    case sv::EntryRequest::What::kVersion:
      std::fputs(sv::ShowVersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case sv::EntryRequest::What::kBadUsage:
      // A run of the show that never started: its status, 1.
      std::fprintf(stderr, "solventia4: %s (try --help)\n", request.problem.c_str());
      return 1;
    case sv::EntryRequest::What::kRun:
      break;
  }
  // Said before the loaders' own complaints, which would bury it.
  std::fputs(sv::WrongFolderHint(request.dataFolder, sv::MissingDataFiles(request.dataFolder)).c_str(), stderr);

  // The pointers lead into the strings of request.showArgs, so request must stay alive and its
  // arguments unchanged until RunShow returns.
  std::vector<const char*> showArgv;
  for (const std::string& arg : request.showArgs) showArgv.push_back(arg.c_str());
  // Ends the array as argv[argc] does. The count given to RunShow is showArgs.size(), which leaves
  // this entry out: two arguments make three pointers and a count of 2.
  showArgv.push_back(nullptr);
  // The environment once, the settings file over the defaults, the command
  // line over the file.
  sv::Settings settings = sv::ReadEnvironment();
  std::vector<std::string> warnings;
  sv::LoadViewerSettings(settings.ViewerSettingsFile(), settings.viewer, &warnings);
  for (const std::string& warning : warnings) std::fprintf(stderr, "solventia4: %s\n", warning.c_str());
  for (const auto& [key, value] : request.viewerSettings) sv::ApplyViewerSetting(key, value, settings.viewer);
  // Built once the three layers are merged, and declared before hooks because hooks.drawWatch
  // points into it.
  sv::SystemPlatform platform(settings);
  sv::ShowHooks hooks;
  hooks.dataFolder = request.dataFolder;
  hooks.stopRequested = &sv::StopRequested;
  // Captures nothing and decodes nothing here: the PicturesAhead is made when the hook is called,
  // for the archive passed in, and the caller owns it.
  hooks.decodeAhead = [](const sv::Archive& archive) -> std::unique_ptr<sv::DecodedAhead> {
    return std::make_unique<sv::PicturesAhead>(archive, sv::ShowPictureLoads(), sv::DecodeThreadsHere());
  };
  hooks.drawWatch = &platform.Draws();
  hooks.makeSeeker = &sv::MakeLiveSeeker;
  std::vector<sv::InspectorChapter> chapters;
  for (const sv::Chapter& chapter : sv::kChapters) chapters.push_back({std::string(chapter.name), chapter.Start()});
  platform.SetChapters(std::move(chapters));
  return sv::RunShow(static_cast<int>(request.showArgs.size()), showArgv.data(), platform.Services(), hooks);
}
