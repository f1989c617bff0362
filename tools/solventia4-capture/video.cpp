#include "video.h"

#include "encoders.h"

#if SOLVENTIA_CAPTURE_VIDEO

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output_files.h"
#include "platform/terminal.h"
#include "platform/threads.h"

extern char** environ;

namespace sv::capture {
namespace {

// Frames scaled ahead of the pipe: the drawing goes on while one is sent.
constexpr std::int64_t kQueuedFrames = 2;
constexpr int kPipeBytes = 1 << 20;  // 16 times the default: far fewer trips through the kernel

// How the frames are labelled for players, which otherwise guess from the
// size; the same for what reaches ffmpeg and for what it writes.
constexpr const char* kColourLabels[] = {"-color_range",     "tv",    "-colorspace", "bt709",
                                         "-color_primaries", "bt709", "-color_trc",  "bt709"};

// Starts `args` with standard input from `stdinFd` and standard output to
// `stdoutFd` (each inherited when -1), in a process group of its own so that
// a Ctrl+C reaches us alone and we end it in order.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd = -1, bool quiet = false) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Waits for `pid`; a stop signal meanwhile ends it. The signal may have
// reached another thread, so the wait looks at the flag now and then.
int WaitFor(pid_t pid) {
  int status = 0;
  bool ended = false;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return -1;
    if (StopRequested() && !ended) {
      // What it writes is a temporary file that goes anyway: no need for
      // ffmpeg to finish it, nor to hear it complain.
      ::kill(pid, SIGKILL);
      ended = true;
    }
    ::usleep(2000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// All of `size` bytes handed to the pipe by reference; false with errno
// set. EINVAL comes back only before any byte went out, so a fallback to
// plain writes resends nothing twice.
bool SpliceAll(int fd, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    iovec piece = {data + done, size - done};
    const ssize_t n = ::vmsplice(fd, &piece, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && done == 0) return false;
    if (n <= 0) {
      if (n == 0) errno = EPIPE;
      if (errno == EINVAL) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::optional<VideoFormat> VideoFormatFor(const std::string& path) {
  const std::size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
  const char* extension = path.c_str() + dot + 1;
  if (::strcasecmp(extension, "mp4") == 0) return VideoFormat{"mp4", "libx264", "aac", true};
  if (::strcasecmp(extension, "mkv") == 0) return VideoFormat{"matroska", "libx264", "aac", true};
  if (::strcasecmp(extension, "webm") == 0) return VideoFormat{"webm", "libvpx-vp9", "libopus", false};
  return std::nullopt;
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

bool FfmpegCanMake(const VideoFormat& format, std::string& why) {
  if (!FoundInPath("ffmpeg")) {
    why = "--video needs ffmpeg, and there is no ffmpeg on PATH";
    return false;
  }
  for (const char* encoder : {format.videoCodec, format.audioCodec}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      why = std::string("--video: ") + std::strerror(errno);
      return false;
    }
    const pid_t child = Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-h", std::string("encoder=") + encoder}, -1,
                              fds[1], true);
    ::close(fds[1]);
    std::string text;
    char block[4096];
    ssize_t n;
    while ((n = ::read(fds[0], block, sizeof block)) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(block, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    const int status = child < 0 ? -1 : WaitFor(child);
    if (status != 0 || text.rfind("Encoder ", 0) != 0) {
      why = std::string("--video: this ffmpeg has no ") + encoder + " encoder for " + format.muxer;
      return false;
    }
  }
  return true;
}

VideoPipe::~VideoPipe() {
  Abort();
  // Pages the pipe still holds stay its own after this.
  if (ring_) ::munmap(ring_, ringBytes_);
}

bool VideoPipe::Start(const std::string& path, const VideoFormat& format, int scale, const std::string& fps,
                      const std::optional<std::string>& preset, std::string& why) {
  scaler_.emplace(scale);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  // A larger pipe when the system allows it; the default works too.
  ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  const int pipeBytes = std::max(::fcntl(fds[1], F_GETPIPE_SZ), kPipeBytes);
  // Frames are handed to the pipe by reference (vmsplice), so a frame's
  // memory is written again only once the pipe can no longer hold any of
  // it: the pipe keeps at most pipeBytes / page-size pages, in order, and
  // none more than a page of ours, so after pipeBytes more of our bytes went
  // in, ffmpeg has read every earlier one. The ring has room for those
  // frames and the ones queued.
  const std::size_t frameBytes = scaler_->FrameBytes();
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  stride_ = (frameBytes + page - 1) / page * page;
  const std::size_t pushedOut = (static_cast<std::size_t>(pipeBytes) + frameBytes - 1) / frameBytes;
  ringFrames_ = pushedOut + static_cast<std::size_t>(kQueuedFrames);
  ringBytes_ = stride_ * ringFrames_;
  void* ring = ::mmap(nullptr, ringBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (ring == MAP_FAILED) {
    ::close(fds[0]);
    ::close(fds[1]);
    why = "not enough memory";
    return false;
  }
  ring_ = static_cast<std::uint8_t*>(ring);
  // Large pages, where the system gives them on asking: the pipe then takes
  // and lets go of the frames' pages at half the cost.
  ::madvise(ring, ringBytes_, MADV_HUGEPAGE);
  const std::string size = std::to_string(scaler_->Width()) + "x" + std::to_string(scaler_->Height());
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "yuv420p"};
  args.insert(args.end(), std::begin(kColourLabels), std::end(kColourLabels));
  args.insert(args.end(), {"-s", size, "-framerate", fps, "-i", "pipe:0", "-an", "-c:v", format.videoCodec,
                           "-pix_fmt", "yuv420p"});
  args.insert(args.end(), std::begin(kColourLabels), std::end(kColourLabels));
  if (format.takesPreset) {
    args.insert(args.end(), {"-crf", "18"});
    if (preset) args.insert(args.end(), {"-preset", *preset});
  } else {
    args.insert(args.end(), {"-crf", "30", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1"});
  }
  args.insert(args.end(), {"-r", fps, "-f", format.muxer, "file:" + path});
  child_ = Spawn(args, fds[0]);
  ::close(fds[0]);
  if (child_ < 0) {
    ::close(fds[1]);
    why = "ffmpeg could not be started";
    return false;
  }
  fd_ = fds[1];
  if (!StartThread(sender_, [this] { Send(); })) {
    Abort();
    why = "not enough memory";
    return false;
  }
  return true;
}

std::uint8_t* VideoPipe::Slot(std::int64_t frame) const {
  return ring_ + stride_ * (static_cast<std::size_t>(frame) % ringFrames_);
}

bool VideoPipe::SendFrame(std::uint8_t* frame) {
  // The pipe then holds only references to these pages, and ffmpeg's read
  // is the one copy; the frame goes whole, so the pipe's slots are full pages.
  const std::size_t size = scaler_->FrameBytes();
  if (splice_) {
    if (SpliceAll(fd_, frame, size)) return true;
    if (errno != EINVAL) return false;
    // Not a pipe after all, or no vmsplice here: plain writes from now on.
    splice_ = false;
  }
  return WriteAll(fd_, std::string_view(reinterpret_cast<const char*>(frame), size));
}

void VideoPipe::Send() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return queued_ > sent_ || closing_; });
    if (queued_ == sent_ || broken_) return;
    std::uint8_t* frame = Slot(sent_);
    lock.unlock();
    const bool ok = SendFrame(frame);
    lock.lock();
    ++sent_;
    if (!ok) broken_ = true;
    changed_.notify_all();
  }
}

bool VideoPipe::Write(const Pixel* pixels) {
  if (fd_ < 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ - sent_ < kQueuedFrames || broken_; });
  if (broken_) return false;
  // Scaled here, on the drawing thread, so that the sender does nothing but
  // feed the pipe; the sender only touches the slots of frames queued.
  std::uint8_t* frame = Slot(queued_);
  lock.unlock();
  scaler_->Make(pixels, frame);
  lock.lock();
  ++queued_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void VideoPipe::Stop(bool abandon) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    if (abandon) broken_ = true;
  }
  changed_.notify_all();
  // A sender stuck writing to an ffmpeg that no longer reads is freed by
  // ending ffmpeg first; its file is a temporary one that goes anyway.
  if (abandon && child_ > 0) ::kill(child_, SIGKILL);
  if (sender_.joinable()) sender_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

bool VideoPipe::Finish() {
  Stop(false);
  if (child_ < 0) return false;
  const int status = WaitFor(child_);
  child_ = -1;
  return status == 0 && !broken_;
}

void VideoPipe::Abort() {
  Stop(true);
  if (child_ > 0) WaitFor(child_);
  child_ = -1;
}

bool MuxVideo(const std::string& video, const std::string& wav, const std::string& output, const VideoFormat& format) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
                                   "-i",     "file:" + video, "-i",     "file:" + wav, "-map", "0:v",
                                   "-map",   "1:a",           "-c:v",   "copy",        "-c:a", format.audioCodec,
                                   "-b:a",   "192k",          "-f",     format.muxer,  "file:" + output};
  const pid_t pid = Spawn(args, -1);
  return pid >= 0 && WaitFor(pid) == 0;
}

}  // namespace sv::capture

#endif  // SOLVENTIA_CAPTURE_VIDEO
