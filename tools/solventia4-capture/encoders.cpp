#include "encoders.h"

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/png_writer.h"

extern char** environ;

namespace sv::capture {
namespace {

void PutLe16(std::uint8_t* out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(v & 0xFF);
  out[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Starts `args` with its standard input from `stdinFd` (or inherited when -1).
pid_t Spawn(const std::vector<std::string>& args, int stdinFd) {
#if !SOLVENTIA_CAPTURE_VIDEO
  // Built without programs to start (WebAssembly): nothing runs.
  (void)args;
  (void)stdinFd;
  return -1;
#else
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
#endif
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool WriteRawFrame(std::FILE* out, const Pixel* pixels) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::fwrite(pixels, sizeof(Pixel), kScreenPixels, out) == static_cast<std::size_t>(kScreenPixels);
  }
  std::uint8_t bytes[kScreenPixels * 2];
  for (int i = 0; i < kScreenPixels; ++i) PutLe16(bytes + 2 * i, pixels[i]);
  return std::fwrite(bytes, 1, sizeof bytes, out) == sizeof bytes;
}

bool WritePngFrame(const std::string& dir, std::int64_t number, const Pixel* pixels) {
#if !SOLVENTIA_CAPTURE_PNG
  (void)dir;
  (void)number;
  (void)pixels;
  return false;
#else
  char name[32];
  std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(number));
  return WritePngRgb((std::filesystem::path(dir) / name).string(), Rgb565ToRgb(pixels, kScreenPixels), kScreenWidth,
                     kScreenHeight);
#endif
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& interleaved, int sampleRate) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return false;
  const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 2);
  std::uint8_t header[44];
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, 36 + dataBytes);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + 22, 2);  // stereo
  PutLe32(header + 24, static_cast<std::uint32_t>(sampleRate));
  PutLe32(header + 28, static_cast<std::uint32_t>(sampleRate) * 4);
  PutLe16(header + 32, 4);
  PutLe16(header + 34, 16);
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, dataBytes);
  bool ok = std::fwrite(header, 1, sizeof header, out) == sizeof header;
  std::vector<std::uint8_t> bytes(interleaved.size() * 2);
  for (std::size_t i = 0; i < interleaved.size(); ++i) PutLe16(bytes.data() + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

bool FoundInPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string folders = path;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    std::string candidate(folders, start, end - start);
    if (candidate.empty()) candidate.push_back('.');
    candidate.push_back('/');
    candidate.append(program);
    struct stat info;
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

int RunProgram(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args, -1);
  return pid < 0 ? -1 : WaitFor(pid);
}

VideoPipe::~VideoPipe() { Finish(); }

bool VideoPipe::Start(const std::string& path, int scale, const std::string& fps, std::string* error) {
  scale_ = scale;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  const std::string size = std::to_string(scale * kScreenWidth) + "x" + std::to_string(scale * 240);
  const std::vector<std::string> args = {
      "ffmpeg",  "-hide_banner", "-loglevel", "error",   "-y",     "-f",       "rawvideo", "-pix_fmt",
      "rgb24",   "-s",           size,        "-framerate", fps,  "-i",       "pipe:0",   "-an",
      "-c:v",    "libx264",      "-pix_fmt",  "yuv420p", "-crf",   "18",       "-r",       fps,
      "-f",      "mp4",          "file:" + path,
  };
  child_ = Spawn(args, fds[0]);
  ::close(fds[0]);
  if (child_ < 0) {
    ::close(fds[1]);
    if (error) *error = "ffmpeg could not be started";
    return false;
  }
  fd_ = fds[1];
  rgb_.resize(static_cast<std::size_t>(kScreenPixels) * 3);
  scaled_.resize(static_cast<std::size_t>(scale * kScreenWidth) * 3 * static_cast<std::size_t>(scale * 240));
  return true;
}

bool VideoPipe::Write(const Pixel* pixels) {
  if (fd_ < 0) return false;
  rgb_ = Rgb565ToRgb(pixels, kScreenPixels);
  const int width = scale_ * kScreenWidth;
  const int height = scale_ * 240;
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = scaled_.data() + static_cast<std::size_t>(y) * rowBytes;
    const int sy = y * kScreenHeight / height;
    if (y > 0 && (y - 1) * kScreenHeight / height == sy) {
      std::memcpy(row, row - rowBytes, rowBytes);
      continue;
    }
    const std::uint8_t* src = rgb_.data() + static_cast<std::size_t>(sy) * kScreenWidth * 3;
    for (int x = 0; x < width; ++x) std::memcpy(row + 3 * x, src + 3 * (x / scale_), 3);
  }
  return WriteAll(fd_, scaled_.data(), scaled_.size());
}

bool VideoPipe::Finish() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (child_ < 0) return false;
  const int status = WaitFor(child_);
  child_ = -1;
  return status == 0;
}

bool MuxVideo(const std::string& video, const std::string& wav, const std::string& output) {
  return RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-i", "file:" + video, "-i",
                     "file:" + wav, "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
                     "file:" + output}) == 0;
}

}  // namespace sv::capture
