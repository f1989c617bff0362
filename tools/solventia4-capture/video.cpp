#include "video.h"

#include "encoders.h"

#if SOLVENTIA_CAPTURE_VIDEO

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/resource.h>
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
// --for-sharing's video bit rate: within the 53-68 Mb/s the largest video
// site asks for at 2160 lines and 60 frames per second.
constexpr const char* kSharingBitrate = "60M";
constexpr const char* kSharingMaxBitrate = "68M";
constexpr const char* kSharingBuffer = "136M";

// How the frames are labelled for players, which otherwise guess from the
// size; the same for what reaches ffmpeg and for what it writes.
constexpr const char* kColourLabels[] = {"-color_range",     "tv",    "-colorspace", "bt709",
                                         "-color_primaries", "bt709", "-color_trc",  "bt709"};

// The sound reaches ffmpeg as its file descriptor 3 ("pipe:3").
constexpr int kSoundFdInChild = 3;

// Starts `args` with standard input from `stdinFd`, standard output to
// `stdoutFd` and standard error to `stderrFd` (each inherited when -1), and
// `soundFd` as descriptor 3, in a process group of its own so that a Ctrl+C
// reaches us alone and we end it in order. -1 with errno when it could not
// be started.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int stdoutFd = -1, int stderrFd = -1,
            int soundFd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  if (soundFd >= 0) posix_spawn_file_actions_adddup2(&actions, soundFd, kSoundFdInChild);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) errno = rc;
  return rc == 0 ? pid : -1;
}

// Waits for `pid`; a stop signal meanwhile ends it. The signal may have
// reached another thread, so the wait looks at the flag now and then.
int WaitFor(pid_t pid, int* endedBy = nullptr) {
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
  if (endedBy) *endedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Everything until the end of `fd`.
std::string ReadAll(int fd) {
  std::string text;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  return text;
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

// What ffmpeg's address space grows to (its VmPeak, in MiB) while it encodes
// the show's frames and sound at a scale, measured here with ffmpeg 5.1 for
// a few thread counts and look-aheads (the larger of two figures where a
// thread more measured less); scales in between are interpolated by their
// pixel count, larger ones along the line through the last two.
struct X264Need {
  int scale;
  double oneThread40, eightThreads40, oneThread10, eightThreads10, oneThread0;
};
constexpr X264Need kX264Need[] = {
    {1, 507, 634, 507, 621, 471},      {2, 535, 722, 535, 686, 513},      {4, 732, 1114, 548, 930, 505},
    {6, 1112, 1521, 788, 1196, 712},   {9, 1733, 2579, 971, 1979, 951},   {12, 2647, 3875, 1650, 2878, 1338},
};
struct Vp9Need {
  int scale;
  double oneThread, fourThreads, fifteenThreads;  // the encoder's own look-ahead (25 frames)
};
constexpr Vp9Need kVp9Need[] = {
    {1, 534, 534, 867}, {2, 534, 563, 902}, {4, 590, 678, 1016}, {6, 780, 857, 1195}, {9, 1345, 1345, 1777},
};
constexpr int kVp9Lookahead = 25;
// What the measurements may not have seen: other frames, other machines.
constexpr double kNeedMarginMiB = 32.0, kNeedMarginShare = 0.05;

// x264's look-ahead for each preset, ultrafast to placebo.
int X264Lookahead(const std::optional<std::string>& preset) {
  static const std::pair<const char*, int> kLookahead[] = {
      {"ultrafast", 0}, {"superfast", 0}, {"veryfast", 10}, {"faster", 20}, {"fast", 30},
      {"medium", 40},   {"slow", 50},     {"slower", 60},   {"veryslow", 60}, {"placebo", 60}};
  for (const auto& [name, frames] : kLookahead) {
    if (preset && *preset == name) return frames;
  }
  return 40;
}

// The value at `x` on the line through (x0, y0) and (x1, y1).
double Along(double x, double x0, double y0, double x1, double y1) { return y0 + (x - x0) * (y1 - y0) / (x1 - x0); }

// Measured rows a and b of `table` around `scale`, and how far between them
// it lies by pixel count.
template <typename Row, std::size_t N>
double Between(const Row (&table)[N], int scale, const Row*& a, const Row*& b) {
  std::size_t at = 1;
  while (at + 1 < N && table[at].scale < scale) ++at;
  a = &table[at - 1];
  b = &table[at];
  auto pixels = [](int s) { return static_cast<double>(s) * s; };
  return (pixels(scale) - pixels(a->scale)) / (pixels(b->scale) - pixels(a->scale));
}

double X264RowNeed(const X264Need& row, int threads, int lookahead) {
  const auto la = static_cast<double>(lookahead);
  // One thread and eight, each along its look-ahead; more threads along the
  // line through them.
  const double one = la >= 10 ? Along(la, 10, row.oneThread10, 40, row.oneThread40)
                              : Along(la, 0, row.oneThread0, 10, row.oneThread10);
  const double eight = la >= 10 ? Along(la, 10, row.eightThreads10, 40, row.eightThreads40)
                                 : row.eightThreads10 - (row.oneThread10 - one);
  return Along(threads, 1, one, 8, eight);
}

double Vp9RowNeed(const Vp9Need& row, int threads) {
  return threads <= 4 ? Along(threads, 1, row.oneThread, 4, row.fourThreads)
                      : Along(threads, 4, row.fourThreads, 15, row.fifteenThreads);
}

// Address space in MiB for the encoder at `scale` with `threads` and
// `lookahead` (x264's; VP9 keeps its own).
double EncoderNeed(bool h264, int scale, int threads, int lookahead) {
  double need = 0;
  if (h264) {
    const X264Need *a = nullptr, *b = nullptr;
    const double t = Between(kX264Need, scale, a, b);
    need = Along(t, 0, X264RowNeed(*a, threads, lookahead), 1, X264RowNeed(*b, threads, lookahead));
  } else {
    const Vp9Need *a = nullptr, *b = nullptr;
    const double t = Between(kVp9Need, scale, a, b);
    need = Along(t, 0, Vp9RowNeed(*a, threads), 1, Vp9RowNeed(*b, threads));
  }
  return need * (1.0 + kNeedMarginShare) + kNeedMarginMiB;
}

}  // namespace

std::uint64_t AddressSpaceCap() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t AvailableMemory() {
  std::FILE* file = std::fopen("/proc/meminfo", "r");
  if (!file) return 0;
  char line[256];
  unsigned long long kib = 0;
  while (std::fgets(line, sizeof line, file)) {
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) break;
  }
  std::fclose(file);
  return static_cast<std::uint64_t>(kib) * 1024;
}

bool PlanEncoderMemory(const VideoFormat& format, VideoSettings& settings, std::uint64_t capBytes,
                       std::uint64_t availableBytes, int cores, std::string& note, std::string& why) {
  const bool h264 = format.takesPreset;
  // What the encoder would choose by itself: x264 one and a half threads a
  // core, libvpx (through ffmpeg) one a core up to 16.
  const int ownThreads = h264 ? std::max(1, cores * 3 / 2) : std::clamp(cores, 1, 16);
  const int ownLookahead = h264 ? X264Lookahead(settings.preset) : kVp9Lookahead;
  constexpr double kMiB = 1024.0 * 1024.0;
  // The cap holds for ffmpeg alone; the machine's memory is shared with
  // this process, which keeps some of it.
  double limit = 0;
  const char* what = nullptr;
  if (capBytes) {
    limit = static_cast<double>(capBytes) / kMiB;
    what = "address space (ulimit -v)";
  }
  if (availableBytes) {
    const double free = static_cast<double>(availableBytes) / kMiB - 256.0;
    if (!what || free < limit) {
      limit = free;
      what = "memory free on this machine";
    }
  }
  if (!what || EncoderNeed(h264, settings.scale, ownThreads, ownLookahead) <= limit) return true;
  // Fewer threads first; then, for x264, a shorter look-ahead.
  const std::vector<int> lookaheads =
      h264 ? std::vector<int>{ownLookahead, std::min(ownLookahead, 10), 0} : std::vector<int>{ownLookahead};
  for (const int lookahead : lookaheads) {
    for (int threads = ownThreads; threads >= 1; --threads) {
      if (EncoderNeed(h264, settings.scale, threads, lookahead) > limit) continue;
      settings.threads = threads;
      if (lookahead != ownLookahead) settings.lookahead = lookahead;
      note = "with " + std::to_string(static_cast<long long>(limit)) + " MiB of " + what + ", the encoder runs " +
             std::to_string(threads) + (threads == 1 ? " thread" : " threads") + " and looks " +
             std::to_string(lookahead) + " frames ahead (by itself " + std::to_string(ownThreads) + " and " +
             std::to_string(ownLookahead) + ")";
      return true;
    }
  }
  int fits = settings.scale - 1;
  while (fits >= 1 && EncoderNeed(h264, fits, 1, 0) > limit) --fits;
  why = "--video at --scale " + std::to_string(settings.scale) + " needs about " +
        std::to_string(static_cast<long long>(EncoderNeed(h264, settings.scale, 1, 0))) +
        " MiB for ffmpeg even with one thread, and " + std::to_string(static_cast<long long>(limit)) + " MiB of " +
        what + " are there: " +
        (fits >= 1 ? "--scale " + std::to_string(fits) + " fits" : std::string("no scale fits; --png or --raw do"));
  return false;
}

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
    // Its answer on standard output, its complaints on standard error: an
    // ffmpeg that cannot run at all says why there.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      why = std::string("--video: ") + std::strerror(errno);
      return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0) {
      why = std::string("--video: ") + std::strerror(errno);
      ::close(out[0]);
      ::close(out[1]);
      return false;
    }
    const pid_t child = Spawn({"ffmpeg", "-hide_banner", "-nostdin", "-h", std::string("encoder=") + encoder}, -1,
                              out[1], err[1]);
    const int spawnError = errno;
    ::close(out[1]);
    ::close(err[1]);
    const std::string text = ReadAll(out[0]), complaint = ReadAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    if (child < 0) {
      why = std::string("--video: ffmpeg cannot be started: ") + std::strerror(spawnError);
      return false;
    }
    int signal = 0;
    const int status = WaitFor(child, &signal);
    if (status != 0 || signal != 0) {
      why = "--video: ffmpeg cannot run";
      std::string line = complaint.substr(0, complaint.find('\n'));
      if (line.rfind("ffmpeg: ", 0) == 0) line.erase(0, 8);
      if (!line.empty()) {
        why += ": " + line;
      } else if (signal != 0) {
        why += std::string(": it was ended by ") + strsignal(signal);
      } else {
        why += ": it ended with status " + std::to_string(status);
      }
      return false;
    }
    if (text.rfind("Encoder ", 0) != 0) {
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

std::vector<std::string> FfmpegArguments(const std::string& path, const VideoFormat& format,
                                         const VideoSettings& settings, int soundFd) {
  const YuvScaler::Size size = YuvScaler::SizeAt(settings.scale);
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                   "-pix_fmt", "yuv420p"};
  args.insert(args.end(), std::begin(kColourLabels), std::end(kColourLabels));
  args.insert(args.end(), {"-s", std::to_string(size.width) + "x" + std::to_string(size.height), "-framerate",
                           settings.fps, "-i", "pipe:0",
                           // The sound's form is given: ffmpeg need not read ahead in it to find out,
                           // which it would do before it takes a second frame.
                           "-probesize", "32", "-analyzeduration", "0", "-f", "s16le", "-ar", "44100", "-ac", "2", "-i",
                           "pipe:" + std::to_string(soundFd), "-map", "0:v", "-map", "1:a", "-c:v",
                           format.videoCodec, "-pix_fmt", "yuv420p"});
  args.insert(args.end(), std::begin(kColourLabels), std::end(kColourLabels));
  const bool h264 = format.takesPreset;
  if (settings.bitrate) {
    args.insert(args.end(), {"-b:v", *settings.bitrate});
  } else if (settings.crf || !settings.forSharing) {
    args.insert(args.end(), {"-crf", std::to_string(settings.crf.value_or(h264 ? 18 : 30))});
    if (!h264) args.insert(args.end(), {"-b:v", "0"});
  } else {
    // An average alone overshoots by a fifth on this show: the rate is also
    // held under the range's top over every two seconds.
    args.insert(args.end(), {"-b:v", kSharingBitrate, "-maxrate", kSharingMaxBitrate, "-bufsize", kSharingBuffer});
  }
  if (h264) {
    if (settings.preset) args.insert(args.end(), {"-preset", *settings.preset});
    if (settings.lookahead) args.insert(args.end(), {"-rc-lookahead", std::to_string(*settings.lookahead)});
  } else {
    args.insert(args.end(), {"-deadline", "good", "-cpu-used", "4", "-row-mt", "1"});
    if (settings.lookahead) args.insert(args.end(), {"-lag-in-frames", std::to_string(*settings.lookahead)});
  }
  if (settings.threads) args.insert(args.end(), {"-threads", std::to_string(*settings.threads)});
  if (settings.forSharing) {
    // High profile, two B-frames in a row, a closed group of pictures half
    // the frame rate long, the index at the front of the file and no edit
    // list, as the site asks.
    const std::string group = std::to_string(std::max(1, std::atoi(settings.fps.c_str()) / 2));
    args.insert(args.end(), {"-profile:v", "high", "-bf", "2", "-g", group, "-movflags", "+faststart",
                             "-use_editlist", "0"});
  }
  args.insert(args.end(), {"-c:a", format.audioCodec, "-b:a", settings.forSharing ? "384k" : "192k"});
  if (settings.forSharing) args.insert(args.end(), {"-ar", "48000"});
  args.insert(args.end(), {"-r", settings.fps, "-f", format.muxer, "file:" + path});
  return args;
}

bool VideoPipe::Start(const std::string& path, const VideoFormat& format, const VideoSettings& settings,
                      std::string& why) {
  scaler_.emplace(settings.scale);
  int fds[2], sound[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return false;
  }
  if (::pipe2(sound, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  // A larger pipe when the system allows it; the default works too.
  ::fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  ::fcntl(sound[1], F_SETPIPE_SZ, kPipeBytes);
  const int pipeBytes = std::max(::fcntl(fds[1], F_GETPIPE_SZ), kPipeBytes);
  auto fail = [&](const std::string& reason) {
    for (const int fd : {fds[0], fds[1], sound[0], sound[1]}) ::close(fd);
    why = reason;
    return false;
  };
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
  if (ring == MAP_FAILED) return fail("not enough memory");
  ring_ = static_cast<std::uint8_t*>(ring);
  // Large pages, where the system gives them on asking: the pipe then takes
  // and lets go of the frames' pages at half the cost.
  ::madvise(ring, ringBytes_, MADV_HUGEPAGE);
  child_ = Spawn(FfmpegArguments(path, format, settings, kSoundFdInChild), fds[0], -1, -1, sound[0]);
  if (child_ < 0) return fail(std::string("ffmpeg cannot be started: ") + std::strerror(errno));
  ::close(fds[0]);
  ::close(sound[0]);
  fd_ = fds[1];
  soundFd_ = sound[1];
  if (!StartThread(sender_, [this] { Send(); }) || !StartThread(soundSender_, [this] { SendSound(); })) {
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

bool VideoPipe::Queue(const Pixel* pixels, const std::uint8_t* rgb) {
  if (fd_ < 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return queued_ - sent_ < kQueuedFrames || broken_; });
  if (broken_) return false;
  // Scaled here, on the drawing thread, so that the sender does nothing but
  // feed the pipe; the sender only touches the slots of frames queued.
  std::uint8_t* frame = Slot(queued_);
  lock.unlock();
  if (pixels) {
    scaler_->Make(pixels, frame);
  } else {
    scaler_->MakeRgb(rgb, frame);
  }
  lock.lock();
  ++queued_;
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool VideoPipe::WriteSound(const std::vector<std::uint8_t>& bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (soundBroken_ || soundFd_ < 0) return false;
    sound_.insert(sound_.end(), bytes.begin(), bytes.end());
  }
  changed_.notify_all();
  return true;
}

void VideoPipe::SendSound() {
  std::vector<std::uint8_t> sending;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !sound_.empty() || closing_; });
    if (sound_.empty() || soundBroken_ || broken_) break;
    sending.swap(sound_);
    lock.unlock();
    const bool ok = WriteAll(soundFd_, std::string_view(reinterpret_cast<const char*>(sending.data()), sending.size()));
    sending.clear();
    lock.lock();
    if (!ok) soundBroken_ = true;
  }
  // The end of the sound for ffmpeg; the frames end on their own pipe.
  ::close(soundFd_);
  soundFd_ = -1;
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
  if (soundSender_.joinable()) {
    soundSender_.join();
  } else if (soundFd_ >= 0) {
    ::close(soundFd_);
    soundFd_ = -1;
  }
}

bool VideoPipe::Finish() {
  Stop(false);
  if (child_ < 0) return false;
  const int status = WaitFor(child_);
  child_ = -1;
  return status == 0 && !broken_ && !soundBroken_;
}

void VideoPipe::Abort() {
  Stop(true);
  if (child_ > 0) WaitFor(child_);
  child_ = -1;
}

}  // namespace sv::capture

#endif  // SOLVENTIA_CAPTURE_VIDEO
