// Reading only regular files, and writing files whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <vector>

namespace sv {

// Opens a regular file for reading in binary. A FIFO, a device (/dev/zero)
// or a folder is refused without blocking or reading from it: nullptr, with
// *why ("not a regular file" or the system's reason) when asked.
std::FILE* OpenRegularFile(const char* path, std::string* why = nullptr);

// The rest of an open stream, appended to `bytes`. False on a read error.
bool ReadRestOfStream(std::FILE* stream, std::vector<std::uint8_t>& bytes);

// Writing a file so that it is either complete or left as it was: the bytes
// go to a temporary file in the target's folder, every write and the close
// are checked, and only a complete file is renamed over the target. A
// target that exists and is not a regular file (a terminal, /dev/null, a
// pipe) is written in place, still with every write checked.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an output never committed leaves the target alone
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False, with *error set, when the file cannot be started.
  bool Open(const std::string& path, std::string* error);
  // Writes to standard output instead (named "-"), which is never closed.
  void OpenStandardOutput();
  // False once any write failed; later writes are skipped.
  bool Write(const void* data, std::size_t size);
  // Writes at `offset` (a header filled in at the end): seekable files only.
  bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Closes and puts the file in place. False, with *error set and the
  // target as it was, when anything went wrong since Open.
  bool Commit(std::string* error);
  // Gives the file up: the temporary one is removed.
  void Abandon();

  // The name it was opened with.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::string target_;
  std::string temporary_;  // empty: writing in place
  int fd_ = -1;
  bool ownFd_ = false;
  int failure_ = 0;  // errno of the first failed write
};

// The whole of `size` bytes as the file at `path`, the same way.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size, std::string* error);

// The mode a plain open(O_CREAT, 0666) gives a new file in this process.
mode_t NewFileMode();

// True when both paths name the same existing file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace sv
