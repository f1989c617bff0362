#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sv {
namespace {

std::string Describe(const std::string& path, int errorNumber) {
  return "cannot write " + path + (errorNumber != 0 ? std::string(": ") + std::strerror(errorNumber) : "");
}

// A file-size limit would otherwise kill the process at the write that
// passes it, leaving a temporary file behind; ignored, the write fails with
// EFBIG and is reported.
void IgnoreFileSizeSignal() {
  struct sigaction now{};
  // Only the default action is replaced; a handler the program has set stays.
  if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

// Read once, and from /proc where it can be: setting the umask to read it
// would give files that other threads create meanwhile the wrong mode.
mode_t NewFileMode() {
  static const mode_t mode = [] {
    mode_t mask = 022;
    bool found = false;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
      char line[256];
      unsigned value = 0;
      while (std::fgets(line, sizeof line, status)) {
        // The space in the format also matches a tab, and %o reads the digits as octal.
        if (std::sscanf(line, "Umask: %o", &value) == 1) {
          mask = static_cast<mode_t>(value);
          found = true;
          break;
        }
      }
      std::fclose(status);
    }
    if (!found) {
      // umask can only be read by setting it, so it is zero for a moment until the next line
      // restores it.
      mask = ::umask(0);
      ::umask(mask);
    }
    // A mask of 022 gives 0644.
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

std::FILE* OpenRegularFile(const char* path, std::string* why) {
  // Looked at before the open too: where O_NONBLOCK does not reach the
  // system (node's file calls in the WebAssembly build), opening a FIFO
  // would wait for a writer for ever.
  struct stat before{};
  if (::stat(path, &before) == 0 && !S_ISREG(before.st_mode)) {
    if (why) *why = "not a regular file";
    return nullptr;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = std::strerror(errno);
    return nullptr;
  }
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (why) *why = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, "rb");
  if (stream == nullptr) {
    if (why) *why = std::strerror(errno);
    ::close(fd);
  }
  return stream;
}

OutputFile::~OutputFile() { Abandon(); }

bool OutputFile::Open(const std::string& path, std::string* error) {
  Abandon();
  IgnoreFileSizeSignal();
  path_ = path;
  target_ = path;
  failure_ = 0;
  struct stat existing{};
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  struct stat link{};
  if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // The file a link points to is replaced, the link stays.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A rename would put a regular file where the device or pipe was. temporary_ stays empty here,
    // which makes Commit skip the rename.
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) {
      if (error) *error = Describe(path, errno);
      return false;
    }
    ownFd_ = true;
    return true;
  }
  // The temporary file shares the target's folder because rename cannot cross file systems.
  // "out/a.png" gives "out/.a.png.XXXXXX"; without a slash the folder is empty and the current one
  // is used.
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = folder + "." + base + ".XXXXXX";
  // mkostemp writes the name it chose over the X's, so pattern is the real file name afterwards.
  fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd_ < 0) {
    if (error) *error = Describe(path, errno);
    return false;
  }
  temporary_ = pattern;
  ownFd_ = true;
  // The mode a plain create would give, or the one the replaced file had.
  ::fchmod(fd_, exists ? (existing.st_mode & 07777) : NewFileMode());
  return true;
}

void OutputFile::OpenStandardOutput() {
  Abandon();
  IgnoreFileSizeSignal();
  path_.assign(1, '-');
  target_ = path_;
  // ownFd_ is false after Abandon and stays so, which keeps standard output open later.
  fd_ = STDOUT_FILENO;
}

bool OutputFile::Write(const void* data, std::size_t size) {
  if (fd_ < 0 || failure_ != 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so it is recorded as a full disk.
      failure_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (fd_ < 0 || failure_ != 0) return false;
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // pwrite leaves the file position alone, so a later Write carries on where the last one ended.
    const ssize_t n = ::pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failure_ = n < 0 ? errno : ENOSPC;
      return false;
    }
    bytes += n;
    offset += static_cast<std::uint64_t>(n);
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool OutputFile::Commit(std::string* error) {
  if (fd_ < 0) {
    if (error) *error = Describe(target_, EBADF);
    return false;
  }
  int failure = failure_;
  // The close comes before the rename because it can still report a write error. An earlier
  // failure is kept in preference to this one.
  if (ownFd_ && ::close(fd_) != 0 && failure == 0) failure = errno;
  fd_ = -1;
  ownFd_ = false;
  if (failure == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    if (error) *error = Describe(target_, failure);
    Abandon();
    return false;
  }
  // The temporary name no longer exists after the rename, so the destructor must not try to remove
  // it.
  temporary_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (ownFd_ && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ownFd_ = false;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string* error) {
  OutputFile file;
  if (!file.Open(path, error)) return false;
  // The result can be ignored: Commit fails if this did.
  file.Write(data, size);
  return file.Commit(error);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first{}, second{};
  // Device and inode together identify a file, so hard links and symbolic links to it count as the
  // same.
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool ReadRestOfStream(std::FILE* stream, std::vector<std::uint8_t>& bytes) {
  std::uint8_t block[65536];
  for (;;) {
    const std::size_t got = std::fread(block, 1, sizeof block, stream);
    bytes.insert(bytes.end(), block, block + got);
    // A short fread means the end or an error, and ferror tells which; bytes read before an error
    // stay appended.
    if (got < sizeof block) break;
  }
  return std::ferror(stream) == 0;
}

}  // namespace sv
