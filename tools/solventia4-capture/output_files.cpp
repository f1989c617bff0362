/*
 * Checks whether paths can be read or written, tells when two of them lead to the same place, and
 * carries temporary files to their final names. A temporary file is made in the folder of the path
 * it stands in for, so a rename there replaces that path in one step. Stop signals only set a
 * flag: the caller polls StopRequested(), lets its temporary files be removed, then calls
 * EndByStopSignal().
 */
#include "output_files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sv::capture {
namespace {

// Zero means no signal yet. The handler does nothing but store here, in a type a signal handler
// may write.
volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal) { gStopSignal = signal; }

std::string FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// "DIR/.NAME.TAG.XXXXXX", made and opened; -1 on failure.
int MakeTemp(const std::string& besidePath, const std::string& tag, std::string& temp) {
  const std::filesystem::path target(besidePath);
  std::string name = target.filename().string();
  // A path that ends in a slash has no file name: "out/" gives "out/.capture" and so on.
  if (name.empty()) name = "capture";
  temp = (std::filesystem::path(FolderOf(besidePath)) / ("." + name + tag + ".XXXXXX")).string();
  // The X's are replaced in place, so `temp` ends up as the real name. The file starts private to
  // its owner, hence the mode set afterwards.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    // An empty name tells ~TempName() that there is nothing to remove.
    temp.clear();
    return -1;
  }
  ::fchmod(fd, NewFileMode());
  return fd;
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // The reset is per signal: after one SIGINT, a first SIGTERM is still caught.
  action.sa_flags = SA_RESETHAND;  // a second signal ends the process as usual
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

bool StopRequested() { return gStopSignal != 0; }

// Needs a caught signal. Raising it again under its default action lets the parent process see a
// death by signal; no destructors run.
void EndByStopSignal() {
  const int signal = gStopSignal;
  std::signal(signal, SIG_DFL);
  std::raise(signal);
  std::_Exit(128 + signal);
}

bool CanCreateFile(const std::string& path, std::string& why) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      why = path + " is a folder";
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      // A device or a pipe is written as it is; it must let us write.
      if (::access(path.c_str(), W_OK) != 0) {
        why = "cannot write " + path + ": " + std::strerror(errno);
        return false;
      }
      return true;
    }
  }
  // An existing regular file is judged by its folder too, since a rename over it needs the
  // folder's permission, not the file's.
  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    why = "cannot write " + path + ": there is no folder " + folder;
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    why = "cannot write " + path + ": the folder " + folder + " may not be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

std::FILE* OpenInput(const std::string& path, std::string& why) {
  std::FILE* file = OpenRegularFile(path.c_str(), &why);
  // Relies on the exact wording OpenRegularFile() gives.
  if (!file && why == "not a regular file") why += " (only regular files are read)";
  return file;
}

bool ReadableRegularFile(const std::string& path, std::string& why) {
  std::FILE* file = OpenInput(path, why);
  if (file) std::fclose(file);
  return file != nullptr;
}

bool SameDestination(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  const bool haveA = ::stat(a.c_str(), &sa) == 0, haveB = ::stat(b.c_str(), &sb) == 0;
  if (haveA && haveB) {
    // Two streams into one pipe come out mixed as surely as in one file.
    const bool shared = S_ISREG(sa.st_mode) || S_ISFIFO(sa.st_mode) || S_ISSOCK(sa.st_mode);
    // Device and inode together identify a file, so links to one file match whatever their names.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && shared;
  }
  if (haveA != haveB) return false;
  // Made absolute first: a relative name of nothing existing stays relative.
  std::error_code ignored;
  const auto full = [&](const std::string& p) {
    return std::filesystem::weakly_canonical(std::filesystem::absolute(p, ignored), ignored);
  };
  // With neither there, names decide: "a.png" and "./a.png" become the same path.
  return full(a) == full(b);
}

std::optional<std::string> StandardStreamClash(bool framesOnStandardOutput, const std::vector<NamedPath>& outputs,
                                               const std::vector<std::string>& inputs) {
  // What the descriptors stand for, by the names the system gives them.
  constexpr const char* kOut = "/dev/stdout";
  constexpr const char* kErrors = "/dev/stderr";
  for (const std::string& input : inputs) {
    // Tested first, because any message would go into that input. The empty string still counts as
    // a clash, unlike nullopt.
    if (input != "-" && SameDestination(kErrors, input)) return std::string();
  }
  if (framesOnStandardOutput) {
    for (const std::string& input : inputs) {
      if (input != "-" && SameDestination(kOut, input)) {
        return "standard output (--raw -) is " + input + ", an input of the capture";
      }
    }
    for (const NamedPath& output : outputs) {
      if (SameDestination(kOut, output.path)) return "--raw - and " + output.option + " name the same file";
    }
    if (SameDestination(kOut, kErrors)) {
      return "standard output (--raw -) and the error stream are the same file: frames and messages would mix";
    }
  }
  return std::nullopt;
}

bool OpenOutput(OutputFile& file, const std::string& path, std::string& why) {
  if (path == "-") {
    file.OpenStandardOutput();
    return true;
  }
  return file.Open(path, &why);
}

TempName::~TempName() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempName::Make(const std::string& besidePath, const std::string& tag, std::string& why) {
  const int fd = MakeTemp(besidePath, tag, path_);
  if (fd < 0) {
    why = "cannot write beside " + besidePath + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

bool TempName::RenameTo(const std::string& target, std::string& why) {
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    why = "cannot write " + target + ": " + std::strerror(errno);
    return false;
  }
  // Forgotten only after success; a failed rename leaves the name for the destructor to remove.
  path_.clear();
  return true;
}

}  // namespace sv::capture
