// Files the capture writes: each under a temporary name in its own folder,
// given its real name only when it is complete, so that a failure or a stop
// leaves no half file and no damaged earlier one (sv::OutputFile, and
// TempName for files ffmpeg writes). Also the stop signals, which end a
// capture between two frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/files.h"

namespace sv::capture {

// SIGINT, SIGTERM and SIGHUP ask the capture to stop; a second one ends the
// process at once.
void CatchStopSignals();
bool StopRequested();
// Dies of the stop signal that was caught (after the temporary files are gone).
[[noreturn]] void EndByStopSignal();

// True when `path` (as the user gave it) can be a file we create: its folder
// exists and may be written, and it is not a folder itself. `why` says
// what is wrong otherwise.
bool CanCreateFile(const std::string& path, std::string& why);

// A regular file opened for reading (sv::OpenRegularFile), without blocking
// on a FIFO or a device; nullptr, with `why`, otherwise.
std::FILE* OpenInput(const std::string& path, std::string& why);
// True when OpenInput would open `path`.
bool ReadableRegularFile(const std::string& path, std::string& why);

// True when two destinations would clash: the same existing file or pipe,
// or the same path when neither exists yet (unlike sv::SameFile). Devices
// (/dev/null, a terminal) never count as the same.
bool SameDestination(const std::string& a, const std::string& b);

// Standard output, when the frames go there (--raw -), and the error
// stream are destinations too: what stands behind them must not be another
// output's file or pipe, one another's, or an input. Nothing when they are
// clear; else the one line to say, or an empty one when the error stream
// is itself an input and saying anything would write into it.
struct NamedPath {
  std::string option;  // "--wav"
  std::string path;
};
std::optional<std::string> StandardStreamClash(bool framesOnStandardOutput, const std::vector<NamedPath>& outputs,
                                               const std::vector<std::string>& inputs);

// Opens `file` for `path`: "-" is standard output, written as it goes.
bool OpenOutput(OutputFile& file, const std::string& path, std::string& why);

// A temporary file name beside `path` that nothing uses, created empty
// (for a program such as ffmpeg to write over); removed with the object.
class TempName {
 public:
  TempName() = default;
  ~TempName();
  TempName(const TempName&) = delete;
  TempName& operator=(const TempName&) = delete;
  bool Make(const std::string& besidePath, const std::string& tag, std::string& why);
  // Renames it over `target`; afterwards nothing is removed.
  bool RenameTo(const std::string& target, std::string& why);
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sv::capture
