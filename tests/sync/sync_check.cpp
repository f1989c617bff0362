// Picture against sound, end to end: records the PulseAudio server's sink
// (its monitor) with monotonic timestamps while the show runs, finds each
// row of the music in the recording by its samples (the show's mix is the
// capture's --wav byte for byte), and compares the row's arrival at the sink
// with the first frame the frame log says showed that row.
//
//   solventia4-sync-check --show BIN --data DIR --reference WAV --work DIR
//                         [--seconds S] [--env NAME=VALUE]... [--float 1]
//
// --float 1 records the sink as 32-bit floats and takes them back to the
// mix's 16-bit samples (x 32768): a player that hands the server floats of
// the same samples (the web page in a browser) then matches byte for byte,
// where the server's own float to 16-bit step (x 32767) would not.
// The show runs "/n" in the environment of this program plus the --env
// settings (which this program's own recording does not see). Exit status:
// 0 within the goals, 1 outside them, 3 not measurable (too few rows shown
// on time with the sound whole: a machine too busy to tell), 2 bad usage or
// a broken run.
#include <pulse/error.h>
#include <pulse/pulseaudio.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr std::size_t kFrameBytes = 4;

// The goals, in ms: the mean, every event, the spread, the drift a minute.
constexpr double kMeanLimit = 8.0;
constexpr double kEarliest = -15.0;
constexpr double kLatest = 20.0;
constexpr double kSdLimit = 6.0;
constexpr double kDriftLimit = 1.0;
// Fewer events than this on time and nothing can be said.
constexpr std::size_t kFewestEvents = 40;
// Rows heard in the first half second of the sound are left out and counted.
constexpr double kSettlingNs = 0.5e9;

std::int64_t NowNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

[[noreturn]] void Broken(const std::string& why) {
  std::fprintf(stderr, "sync-check: %s\n", why.c_str());
  std::exit(2);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Broken("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The samples of a 16-bit stereo WAV file at 44100 Hz.
std::vector<std::uint8_t> WavSamples(const std::string& path) {
  const std::vector<std::uint8_t> file = ReadFile(path);
  auto u32 = [&file](std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, &file[at], 4);
    return v;
  };
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0) Broken(path + ": not a WAV file");
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t size = u32(at + 4);
    if (std::memcmp(&file[at], "fmt ", 4) == 0) {
      std::uint16_t channels = 0;
      std::uint16_t bits = 0;
      std::memcpy(&channels, &file[at + 10], 2);
      std::memcpy(&bits, &file[at + 22], 2);
      if (channels != kChannels || u32(at + 12) != kRate || bits != 16) Broken(path + ": not 16-bit stereo at 44100 Hz");
    } else if (std::memcmp(&file[at], "data", 4) == 0) {
      const std::size_t end = std::min(file.size(), at + 8 + size);
      return {file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.begin() + static_cast<std::ptrdiff_t>(end)};
    }
    at += 8 + size + (size & 1);
  }
  Broken(path + ": no samples");
}

struct RowStart {
  unsigned position;   // order x 256 + row
  std::int64_t sample;  // the first sample of the row
};

// Where each row starts, as the show's player mixes the module (the same
// library, rate and format); the mix is checked against the reference.
std::vector<RowStart> RowStarts(const std::string& module, const std::vector<std::uint8_t>& reference) {
  std::vector<std::uint8_t> bytes = ReadFile(module);
  xmp_context context = xmp_create_context();
  if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    Broken(module + ": not a module");
  }
  xmp_start_player(context, kRate, 0);
  std::vector<RowStart> rows;
  std::vector<std::uint8_t> mixed;
  xmp_frame_info info{};
  while (mixed.size() < reference.size() && xmp_play_frame(context) == 0) {
    xmp_get_frame_info(context, &info);
    if (info.loop_count > 0) break;
    const unsigned position = (static_cast<unsigned>(info.pos) & 255u) * 256u + (static_cast<unsigned>(info.row) & 255u);
    if (rows.empty() || rows.back().position != position) {
      rows.push_back({position, static_cast<std::int64_t>(mixed.size() / kFrameBytes)});
    }
    const auto* buffer = static_cast<const std::uint8_t*>(info.buffer);
    mixed.insert(mixed.end(), buffer, buffer + info.buffer_size);
  }
  xmp_end_player(context);
  xmp_release_module(context);
  xmp_free_context(context);
  const std::size_t common = std::min(mixed.size(), reference.size());
  if (common == 0 || std::memcmp(mixed.data(), reference.data(), common) != 0) {
    Broken("the reference WAV is not the module's mix");
  }
  return rows;
}

// The sink's monitor, read in pieces of about 2 ms. The monitor has each
// sample when the sink takes it, ahead of when the sink plays it by the
// sink's latency (a null sink plays by the clock, as a sound card would).
// So the sink is asked for its latency every 10 ms as well: at that moment
// the sample it takes next, about the last one recorded, plays that much
// later.
class Recorder {
 public:
  void Start(bool floats) {
    const std::size_t widen = floats ? 2 : 1;
    pa_sample_spec sampleSpec{floats ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_S16LE, kRate, kChannels};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(kPiece * kFrameBytes * widen);
    int error = 0;
    // The test server has one sink, "sync".
    simple_ = pa_simple_new(nullptr, "sync-check", PA_STREAM_RECORD, "sync.monitor", "monitor", &sampleSpec, nullptr, &attr, &error);
    if (simple_ == nullptr) Broken(std::string("cannot record the sink: ") + pa_strerror(error));
    running_ = true;
    StartAsking();
    thread_ = std::thread([this, floats, widen] {
      std::vector<std::uint8_t> piece(kPiece * kFrameBytes);
      std::vector<std::uint8_t> raw(kPiece * kFrameBytes * widen);
      while (running_) {
        int error = 0;
        if (pa_simple_read(simple_, raw.data(), raw.size(), &error) < 0) break;
        if (floats) {
          for (std::size_t i = 0; i < kPiece * kChannels; ++i) {
            float f = 0;
            std::memcpy(&f, &raw[4 * i], 4);
            const auto v = static_cast<std::int16_t>(std::clamp(std::lrint(static_cast<double>(f) * 32768.0), -32768L, 32767L));
            std::memcpy(&piece[2 * i], &v, 2);
          }
        } else {
          piece = raw;
        }
        const std::int64_t at = NowNs();
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), piece.begin(), piece.end());
        stamps_.push_back({static_cast<std::int64_t>(samples_.size() / kFrameBytes), at});
      }
    });
  }
  void Stop() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (asker_.joinable()) asker_.join();
    if (loop_ != nullptr) {
      pa_threaded_mainloop_stop(loop_);
      if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
      }
      pa_threaded_mainloop_free(loop_);
    }
    loop_ = nullptr;
    context_ = nullptr;
    if (simple_ != nullptr) pa_simple_free(simple_);
    simple_ = nullptr;
  }
  ~Recorder() { Stop(); }

  const std::vector<std::uint8_t>& Samples() const { return samples_; }
  // When the sample at `index` of the recording was played by the sink, in
  // ns: from the answers about the latency around it (the median of those
  // within a second), so that a late answer does not count.
  double PlayedNs(std::int64_t index) const {
    std::vector<double> zeros;
    for (const Answer& a : answers_) {
      if (std::llabs(a.recorded - index) <= kRate / 2) {
        zeros.push_back(static_cast<double>(a.atNs + a.latencyNs) - static_cast<double>(a.recorded) * 1e9 / kRate);
      }
    }
    if (zeros.empty()) return -1;
    std::nth_element(zeros.begin(), zeros.begin() + static_cast<std::ptrdiff_t>(zeros.size() / 2), zeros.end());
    return zeros[zeros.size() / 2] + static_cast<double>(index) * 1e9 / kRate;
  }
  // How far ahead of playing the sink took its samples, on average, in ms.
  double MeanLatencyMs() const {
    double sum = 0;
    for (const Answer& a : answers_) sum += static_cast<double>(a.latencyNs);
    return answers_.empty() ? 0 : sum / static_cast<double>(answers_.size()) / 1e6;
  }

 private:
  struct Answer {
    std::int64_t atNs;
    std::int64_t latencyNs;
    std::int64_t recorded;
  };

  void StartAsking() {
    loop_ = pa_threaded_mainloop_new();
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "sync-check latency");
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) Broken("cannot ask the sink");
    pa_threaded_mainloop_start(loop_);
    asker_ = std::thread([this] {
      while (running_) {
        pa_threaded_mainloop_lock(loop_);
        if (pa_context_get_state(context_) == PA_CONTEXT_READY) {
          pa_operation* op = pa_context_get_sink_info_by_name(
              context_, "sync",
              [](pa_context*, const pa_sink_info* info, int last, void* user) {
                if (last != 0 || info == nullptr) return;
                auto* self = static_cast<Recorder*>(user);
                const std::int64_t at = NowNs();
                std::lock_guard lock(self->mutex_);
                self->answers_.push_back({at, static_cast<std::int64_t>(info->latency) * 1000,
                                          static_cast<std::int64_t>(self->samples_.size() / kFrameBytes)});
              },
              this);
          if (op != nullptr) pa_operation_unref(op);
        }
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }

  static constexpr std::size_t kPiece = 88;
  pa_simple* simple_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::vector<std::uint8_t> samples_;
  std::vector<std::pair<std::int64_t, std::int64_t>> stamps_;
  std::vector<Answer> answers_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::thread asker_;
};

struct Shown {
  std::int64_t atNs;
  unsigned position;
};

std::vector<Shown> ReadFrameLog(const std::string& path) {
  std::ifstream in(path);
  if (!in) Broken("no frame log (" + path + ")");
  std::vector<Shown> frames;
  long long at = 0;
  unsigned order = 0;
  unsigned row = 0;
  while (in >> at >> order >> row) frames.push_back({at, order * 256 + row});
  return frames;
}

// The index in `recording` where `reference`'s samples from `sample` on
// (a stretch that is not silent) are found, searched within `window`
// frames of `guess`; -1 when they are not there.
std::int64_t Find(const std::vector<std::uint8_t>& recording, const std::vector<std::uint8_t>& reference,
                  std::int64_t sample, std::int64_t guess, std::int64_t window) {
  constexpr std::int64_t kNeedle = 256;
  // Skip to the first sound of the row: silence matches anywhere.
  std::int64_t from = sample;
  const std::int64_t refFrames = static_cast<std::int64_t>(reference.size() / kFrameBytes);
  auto silent = [&reference](std::int64_t at) {
    std::int32_t word = 0;
    std::memcpy(&word, &reference[static_cast<std::size_t>(at) * kFrameBytes], 4);
    return word == 0;
  };
  while (from < refFrames && silent(from) && from - sample < kRate) ++from;
  if (from + kNeedle > refFrames || silent(from)) return -1;
  const auto needle = reference.begin() + from * static_cast<std::ptrdiff_t>(kFrameBytes);
  const auto needleEnd = needle + kNeedle * static_cast<std::ptrdiff_t>(kFrameBytes);
  const std::int64_t recFrames = static_cast<std::int64_t>(recording.size() / kFrameBytes);
  const std::int64_t lo = std::clamp<std::int64_t>(guess + (from - sample) - window, 0, recFrames);
  const std::int64_t hi = std::clamp<std::int64_t>(guess + (from - sample) + window + kNeedle, 0, recFrames);
  // Frame-aligned matches only.
  auto begin = recording.begin() + lo * static_cast<std::ptrdiff_t>(kFrameBytes);
  const auto end = recording.begin() + hi * static_cast<std::ptrdiff_t>(kFrameBytes);
  const std::boyer_moore_horspool_searcher searcher(needle, needleEnd);
  while (true) {
    const auto found = std::search(begin, end, searcher);
    if (found == end) return -1;
    const std::ptrdiff_t at = found - recording.begin();
    if (at % static_cast<std::ptrdiff_t>(kFrameBytes) == 0) return at / static_cast<std::ptrdiff_t>(kFrameBytes) - (from - sample);
    begin = found + 1;
  }
}

pid_t StartShow(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::freopen("/dev/null", "r", stdin);
    std::freopen(out.c_str(), "w", stdout);
    std::freopen((out + ".err").c_str(), "w", stderr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

bool WaitFor(pid_t pid, int seconds) {
  const std::int64_t until = NowNs() + std::int64_t{seconds} * 1'000'000'000;
  while (NowNs() < until) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string show;
  std::string data;
  std::string referencePath;
  std::string work;
  int seconds = 50;
  std::vector<std::string> env;
  bool floats = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--show") show = value;
    else if (option == "--data") data = value;
    else if (option == "--reference") referencePath = value;
    else if (option == "--work") work = value;
    else if (option == "--seconds") seconds = std::atoi(value.c_str());
    else if (option == "--env") env.push_back(value);
    else if (option == "--float") floats = value == "1";
    else Broken("unknown option " + option);
  }
  if (show.empty() || data.empty() || referencePath.empty() || work.empty() || seconds < 5) Broken("bad usage");

  const std::vector<std::uint8_t> reference = WavSamples(referencePath);
  const std::vector<RowStart> rows = RowStarts(data + "/pump2.xm", reference);

  const std::string frameLog = work + "/frames";
  std::remove(frameLog.c_str());
  env.push_back("SOLVENTIA_FRAME_LOG=" + frameLog);
  Recorder recorder;
  recorder.Start(floats);
  // Some silence first, so that the music's start is plain in the recording.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const pid_t pid = StartShow({show, "--data", data, "/n"}, env, work + "/show.out");
  if (pid < 0) Broken("cannot start the show");
  if (WaitFor(pid, seconds)) Broken("the show ended early (see " + work + "/show.out.err)");
  kill(pid, SIGTERM);
  if (!WaitFor(pid, 60)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Broken("the show did not end on SIGTERM");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  recorder.Stop();

  // Under the sanitizers, a report from the show fails the check as it
  // fails any other test.
  {
    std::ifstream errors(work + "/show.out.err");
    const std::string text{std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>()};
    for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
      if (text.find(report) != std::string::npos) {
        std::fputs(text.c_str(), stderr);
        Broken(std::string("the show's sanitizer report: ") + report);
      }
    }
  }
  const std::vector<Shown> frames = ReadFrameLog(frameLog);
  if (frames.size() < 100) Broken("the frame log has " + std::to_string(frames.size()) + " frames");
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < frames.size(); ++i) gaps.push_back(frames[i].atNs - frames[i - 1].atNs);
  std::vector<std::int64_t> sorted = gaps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const std::int64_t period = sorted[sorted.size() / 2];

  const std::vector<std::uint8_t>& recording = recorder.Samples();
  double firstNs = -1;
  std::int64_t offset = -1;  // recording index minus reference index
  struct Event {
    double atS;
    double errorMs;
    std::int64_t offset;
  };
  std::vector<Event> events;
  std::size_t late = 0;
  std::size_t unfound = 0;
  std::size_t gapped = 0;
  std::size_t settling = 0;
  std::size_t frame = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const RowStart& row = rows[r];
    if (row.sample + kRate >= static_cast<std::int64_t>(reference.size() / kFrameBytes)) break;
    const std::int64_t at = offset < 0 ? Find(recording, reference, row.sample, 0, static_cast<std::int64_t>(recording.size() / kFrameBytes))
                                       : Find(recording, reference, row.sample, row.sample + offset, kRate);
    if (at < 0) {
      ++unfound;
      continue;
    }
    // The sound came with a gap before this row (the output ran dry on a
    // busy machine): the row says how busy it was, not where the sound was.
    const bool interrupted = offset >= 0 && at - row.sample != offset;
    offset = at - row.sample;
    if (interrupted) {
      ++gapped;
      continue;
    }
    const double arrivedNs = recorder.PlayedNs(at);
    if (arrivedNs < 0) {
      ++unfound;
      continue;
    }
    if (firstNs < 0) firstNs = arrivedNs;
    if (arrivedNs > static_cast<double>(frames.back().atNs)) break;
    // The sound system's first reports of its delay come before it has
    // settled (the ALSA plugin's once put the first row 34 ms early); the
    // show's first cut is seconds later.
    if (arrivedNs - firstNs < kSettlingNs) {
      ++settling;
      continue;
    }
    while (frame < frames.size() && frames[frame].position < row.position) ++frame;
    if (frame == frames.size()) break;
    if (frames[frame].position != row.position) continue;  // a row shorter than a frame
    // A frame that missed its tick says how busy the machine was, not
    // where the sound was.
    if (frame > 0 && frames[frame].atNs - frames[frame - 1].atNs > period * 3 / 2) {
      ++late;
      continue;
    }
    events.push_back({(arrivedNs - firstNs) / 1e9, (static_cast<double>(frames[frame].atNs) - arrivedNs) / 1e6, offset});
  }

  std::printf("frames %zu, frame period %.3f ms; rows compared %zu, on late frames %zu, after a gap in the sound %zu, "
              "in the sound's first half second %zu, not found in the recording %zu; the sink took samples %.1f ms "
              "ahead of playing them\n",
              frames.size(), static_cast<double>(period) / 1e6, events.size(), late, gapped, settling, unfound,
              recorder.MeanLatencyMs());
  if (events.size() < kFewestEvents) {
    std::printf("not measurable: too few rows shown on time with the sound whole\n");
    return 3;
  }
  double sum = 0;
  double lo = 1e9;
  double hi = -1e9;
  for (const Event& e : events) {
    sum += e.errorMs;
    lo = std::min(lo, e.errorMs);
    hi = std::max(hi, e.errorMs);
  }
  const double mean = sum / static_cast<double>(events.size());
  double squares = 0;
  double tMean = 0;
  for (const Event& e : events) tMean += e.atS;
  tMean /= static_cast<double>(events.size());
  double sxy = 0;
  double sxx = 0;
  for (const Event& e : events) {
    squares += (e.errorMs - mean) * (e.errorMs - mean);
    sxy += (e.atS - tMean) * (e.errorMs - mean);
    sxx += (e.atS - tMean) * (e.atS - tMean);
  }
  const double sd = std::sqrt(squares / static_cast<double>(events.size()));
  const double slope = sxx > 0 ? sxy / sxx : 0.0;
  const double driftPerMinute = slope * 60.0;
  // Each row's first frame lands up to half a frame either side, by the
  // frames' phase against the rows, which moves steadily over the run: the
  // slope is known only to within its standard error. Drift counts where
  // it is beyond that.
  double residuals = 0;
  for (const Event& e : events) {
    const double r = e.errorMs - mean - slope * (e.atS - tMean);
    residuals += r * r;
  }
  const double driftError =
      sxx > 0 ? std::sqrt(residuals / static_cast<double>(events.size() - 2) / sxx) * 60.0 : 0.0;
  std::printf("picture - sound: mean %+.1f ms, sd %.1f ms, earliest %+.1f ms, latest %+.1f ms, "
              "drift %+.2f +- %.2f ms/min over %.0f s\n",
              mean, sd, lo, hi, driftPerMinute, driftError, events.back().atS - events.front().atS);
  const bool ok = std::fabs(mean) <= kMeanLimit && lo >= kEarliest && hi <= kLatest && sd <= kSdLimit &&
                  std::fabs(driftPerMinute) - 2 * driftError < kDriftLimit;
  {
    std::ofstream detail(work + "/events");
    for (const Event& e : events) detail << e.atS << ' ' << e.errorMs << ' ' << e.offset << '\n';
  }
  if (!ok) {
    std::printf("outside the goals: mean within +-%.0f ms, every row within %+.0f..%+.0f ms, sd at most %.0f ms, drift under %.0f ms/min\n",
                kMeanLimit, kEarliest, kLatest, kSdLimit, kDriftLimit);
  }
  return ok ? 0 : 1;
}
