#include "platform/timed_output.h"

#include <alsa/asoundlib.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/steady_time.h"

namespace sv {
namespace {

// A server that takes longer than this to answer is taken as not there.
constexpr std::int64_t kAnswerLimitNs = 2'000'000'000;

std::int64_t FramesIn(std::int64_t ns, int rate) { return ns * rate / 1'000'000'000; }

// A connection to the PulseAudio server, served by libpulse's own thread.
class PulseConnection {
 public:
  PulseConnection() = default;
  PulseConnection(const PulseConnection&) = delete;
  PulseConnection& operator=(const PulseConnection&) = delete;
  ~PulseConnection() {
    if (loop_ == nullptr) return;
    if (context_ != nullptr) {
      pa_threaded_mainloop_lock(loop_);
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_threaded_mainloop_unlock(loop_);
    }
    pa_threaded_mainloop_stop(loop_);
    if (context_ != nullptr) pa_context_unref(context_);
    pa_threaded_mainloop_free(loop_);
  }

  // False when no server answers. The show never starts one.
  bool Connect() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "solventia 4");
    if (context_ == nullptr) return false;
    pa_context_set_state_callback(context_, &PulseConnection::StateChanged, this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    pa_threaded_mainloop_lock(loop_);
    const bool ready = WaitLocked([this] {
      const pa_context_state_t state = pa_context_get_state(context_);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    const bool up = ready && pa_context_get_state(context_) == PA_CONTEXT_READY;
    pa_threaded_mainloop_unlock(loop_);
    return up;
  }

  // With the loop locked: waits for `done` at most kAnswerLimitNs.
  template <typename Done>
  bool WaitLocked(Done done) {
    const std::int64_t giveUp = NowNs() + kAnswerLimitNs;
    while (!done()) {
      if (NowNs() > giveUp) return false;
      pa_threaded_mainloop_unlock(loop_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pa_threaded_mainloop_lock(loop_);
    }
    return true;
  }
  // With the loop locked: waits for the operation and lets it go.
  bool Finish(pa_operation* operation) {
    if (operation == nullptr) return false;
    const bool done = WaitLocked([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
  }

  bool Up() const { return up_.load(); }
  pa_threaded_mainloop* Loop() const { return loop_; }
  pa_context* Context() const { return context_; }

 private:
  static void StateChanged(pa_context* context, void* user) {
    static_cast<PulseConnection*>(user)->up_ = pa_context_get_state(context) == PA_CONTEXT_READY;
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  std::atomic<bool> up_{false};
};

struct PulseSink {
  std::string name;
  std::string description;
};

// The server's outputs, its default first. Locked.
std::vector<PulseSink> ListSinks(PulseConnection& connection) {
  struct Listing {
    std::vector<PulseSink> sinks;
    std::string defaultSink;
  } listing;
  connection.Finish(pa_context_get_server_info(
      connection.Context(),
      [](pa_context*, const pa_server_info* info, void* user) {
        if (info != nullptr && info->default_sink_name != nullptr) {
          static_cast<Listing*>(user)->defaultSink = info->default_sink_name;
        }
      },
      &listing));
  connection.Finish(pa_context_get_sink_info_list(
      connection.Context(),
      [](pa_context*, const pa_sink_info* info, int last, void* user) {
        if (last != 0 || info == nullptr || info->name == nullptr) return;
        const char* description = info->description != nullptr && info->description[0] != '\0' ? info->description : info->name;
        static_cast<Listing*>(user)->sinks.push_back({info->name, description});
      },
      &listing));
  std::stable_partition(listing.sinks.begin(), listing.sinks.end(),
                        [&listing](const PulseSink& sink) { return sink.name == listing.defaultSink; });
  return listing.sinks;
}

class PulseOutput final : public TimedOutput {
 public:
  PulseOutput(const OutputFormat& format, PullSamples pull) : format_(format), pull_(std::move(pull)) {}
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;
  ~PulseOutput() override {
    if (stream_ == nullptr) return;
    pa_threaded_mainloop_lock(connection_.Loop());
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    pa_threaded_mainloop_unlock(connection_.Loop());
  }

  bool Open(const char* name) {
    if (!connection_.Connect()) return false;
    pa_threaded_mainloop_lock(connection_.Loop());
    const bool opened = OpenLocked(name);
    pa_threaded_mainloop_unlock(connection_.Loop());
    return opened;
  }

  void Start() override {
    pa_threaded_mainloop_lock(connection_.Loop());
    started_ = true;
    // The server asked for samples at the connect, before there were any
    // to give; they go in now, then the stream plays.
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<std::size_t>(-1)) Fill(writable);
    corked_ = false;
    connection_.Finish(pa_stream_cork(stream_, 0, nullptr, nullptr));
    // A report from after the start, not the one from before it.
    connection_.Finish(pa_stream_update_timing_info(stream_, nullptr, nullptr));
    pa_threaded_mainloop_unlock(connection_.Loop());
  }

  void Halt() override {
    pa_threaded_mainloop_lock(connection_.Loop());
    // What the server still holds waits there for Start.
    frozenAt_ = HeardLocked(NowNs());
    started_ = false;
    corked_ = true;
    connection_.Finish(pa_stream_cork(stream_, 1, nullptr, nullptr));
    pa_threaded_mainloop_unlock(connection_.Loop());
  }

  void Drop() override {
    pa_threaded_mainloop_lock(connection_.Loop());
    connection_.Finish(pa_stream_flush(stream_, nullptr, nullptr));
    frozenAt_ = pulled_;
    pa_threaded_mainloop_unlock(connection_.Loop());
  }

  bool Gone() override { return lost_.load() || !connection_.Up(); }

  std::int64_t HeardAt(std::int64_t atNs) override {
    pa_threaded_mainloop_lock(connection_.Loop());
    const std::int64_t heard = HeardLocked(atNs);
    pa_threaded_mainloop_unlock(connection_.Loop());
    return heard;
  }

  std::int64_t ReportedDelayNs() override {
    pa_threaded_mainloop_lock(connection_.Loop());
    pa_usec_t delay = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(stream_, &delay, &negative) == 0;
    pa_threaded_mainloop_unlock(connection_.Loop());
    if (!known) return 0;
    return negative != 0 ? -static_cast<std::int64_t>(delay) * 1000 : static_cast<std::int64_t>(delay) * 1000;
  }

 private:
  std::size_t BytesPerFrame() const { return static_cast<std::size_t>(format_.channels) * (format_.bits16 ? 2 : 1); }

  bool OpenLocked(const char* name) {
    std::string sink;
    if (name != nullptr) {
      for (const PulseSink& listed : ListSinks(connection_)) {
        if (listed.description == name || listed.name == name) {
          sink = listed.name;
          break;
        }
      }
      if (sink.empty()) return false;
    }
    pa_sample_spec sampleSpec{};
    sampleSpec.format = format_.bits16 ? PA_SAMPLE_S16NE : PA_SAMPLE_U8;
    sampleSpec.rate = static_cast<std::uint32_t>(format_.rate);
    sampleSpec.channels = static_cast<std::uint8_t>(format_.channels);
    stream_ = pa_stream_new(connection_.Context(), "solventia 4", &sampleSpec, nullptr);
    if (stream_ == nullptr) return false;
    pa_stream_set_state_callback(stream_, &PulseOutput::StateChanged, this);
    pa_stream_set_write_callback(stream_, &PulseOutput::WriteWanted, this);
    // About 40 ms queued in the server: the volume and the pause answer
    // quickly, and a busy machine still keeps the sound whole.
    // PULSE_LATENCY_MSEC, when set, takes the place of this; the position
    // follows whatever the server settles on.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(40'000, &sampleSpec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &sampleSpec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED);
    if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr, nullptr) < 0) {
      return false;
    }
    const bool settled = connection_.WaitLocked([this] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    return settled && pa_stream_get_state(stream_) == PA_STREAM_READY;
  }

  // Locked, on any thread. From the server's last timing report: where it
  // was reading the stream, less what the sink still held, moved on by the
  // time since at the stream's rate. libpulse's own smoothed clock takes
  // about a second to settle after a start or a pause, which is seen.
  std::int64_t HeardLocked(std::int64_t atNs) {
    if (corked_) return frozenAt_;
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (info == nullptr || info->read_index_corrupt != 0) return -1;
    const auto bytesPerFrame = static_cast<std::int64_t>(BytesPerFrame());
    // In ns: the report's read position, sent transport_usec ago, less the sink's queue.
    std::int64_t playedNs = info->read_index / bytesPerFrame * 1'000'000'000 / format_.rate +
                            static_cast<std::int64_t>(info->transport_usec) * 1000 -
                            static_cast<std::int64_t>(info->sink_usec) * 1000;
    if (info->playing != 0) playedNs += static_cast<std::int64_t>(pa_timeval_age(&info->timestamp)) * 1000;
    const std::int64_t heard = FramesIn(playedNs + (atNs - NowNs()), format_.rate);
    return std::min(heard, pulled_);
  }

  // Locked (on libpulse's thread or by Start).
  void Fill(std::size_t bytes) {
    const std::size_t bytesPerFrame = BytesPerFrame();
    while (bytes >= bytesPerFrame) {
      void* data = nullptr;
      std::size_t size = bytes;
      if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
      const std::size_t frames = std::min(size, bytes) / bytesPerFrame;
      if (frames == 0) {
        pa_stream_cancel_write(stream_);
        return;
      }
      pull_(static_cast<std::uint8_t*>(data), frames);
      if (pa_stream_write(stream_, data, frames * bytesPerFrame, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
      pulled_ += static_cast<std::int64_t>(frames);
      bytes -= frames * bytesPerFrame;
    }
  }

  static void WriteWanted(pa_stream*, std::size_t bytes, void* user) {
    auto* self = static_cast<PulseOutput*>(user);
    if (self->started_) self->Fill(bytes);
  }
  static void StateChanged(pa_stream* stream, void* user) {
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) static_cast<PulseOutput*>(user)->lost_ = true;
  }

  PulseConnection connection_;
  OutputFormat format_;
  PullSamples pull_;
  pa_stream* stream_ = nullptr;
  // Under the loop's lock.
  bool started_ = false;
  bool corked_ = true;
  std::int64_t pulled_ = 0;
  std::int64_t frozenAt_ = -1;
  std::atomic<bool> lost_{false};
};

class AlsaOutput final : public TimedOutput {
 public:
  AlsaOutput(const OutputFormat& format, PullSamples pull) : format_(format), pull_(std::move(pull)) {}
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;
  ~AlsaOutput() override {
    Halt();
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
  }

  bool Open(const char* name) {
    // Not blocking, so that a device that stops taking samples cannot hold
    // the thread (and the pause, and the end) for ever.
    if (snd_pcm_open(&pcm_, name != nullptr ? name : "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      return false;
    }
    const snd_pcm_format_t sampleFormat = format_.bits16 ? SND_PCM_FORMAT_S16 : SND_PCM_FORMAT_U8;
    // About 60 ms in the device, in periods of about a quarter of that.
    if (snd_pcm_set_params(pcm_, sampleFormat, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(format_.channels),
                           static_cast<unsigned>(format_.rate), 1, 60'000) < 0) {
      return false;
    }
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if (snd_pcm_get_params(pcm_, &buffer, &period) < 0 || period == 0) return false;
    period_ = period;
    snd_pcm_hw_params_t* params = nullptr;
    if (snd_pcm_hw_params_malloc(&params) == 0) {
      if (snd_pcm_hw_params_current(pcm_, params) == 0) canPause_ = snd_pcm_hw_params_can_pause(params) != 0;
      snd_pcm_hw_params_free(params);
    }
    return true;
  }

  void Start() override {
    if (running_) return;
    {
      std::lock_guard lock(mutex_);
      startHeard_ = std::max<std::int64_t>(frozenAt_, 0);
      startNs_ = NowNs();
    }
    if (halted_) {
      // A device that cannot pause dropped what it held.
      if (!(canPause_ && snd_pcm_pause(pcm_, 0) == 0)) snd_pcm_prepare(pcm_);
      std::lock_guard lock(mutex_);
      halted_ = false;
      stampNs_ = NowNs();
    }
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }

  void Halt() override {
    if (!running_) return;
    running_ = false;
    thread_.join();
    const std::int64_t heard = HeardAt(NowNs());
    if (!(canPause_ && snd_pcm_pause(pcm_, 1) == 0)) snd_pcm_drop(pcm_);
    std::lock_guard lock(mutex_);
    frozenAt_ = heard;
    halted_ = true;
  }

  void Drop() override {
    if (running_) return;
    if (halted_) snd_pcm_drop(pcm_);
    std::lock_guard lock(mutex_);
    // A block the thread had not written yet went with the halt.
    written_ = pulled_;
    delay_ = 0;
    frozenAt_ = pulled_;
  }

  bool Gone() override { return lost_.load(); }

  std::int64_t HeardAt(std::int64_t atNs) override {
    std::lock_guard lock(mutex_);
    if (halted_) return frozenAt_;
    if (written_ == 0) return -1;
    const std::int64_t base = written_ - delay_;
    // The device starts playing only once its buffer is full: until then
    // nothing moves on.
    if (!playing_) return base;
    const std::int64_t heard = std::min(written_, base + std::max<std::int64_t>(0, FramesIn(atNs - stampNs_, format_.rate)));
    // Nothing is heard sooner than it could have been played since the
    // start: a plugin's first reports (the pulse plugin's, before the
    // server's first timing report) can count too little. Only for the
    // first second: the device's clock is not quite the system's.
    if (atNs - startNs_ > 1'000'000'000) return heard;
    return std::min(heard, startHeard_ + FramesIn(atNs - startNs_, format_.rate));
  }

  std::int64_t ReportedDelayNs() override {
    std::lock_guard lock(mutex_);
    return delay_ * 1'000'000'000 / format_.rate;
  }

 private:
  void Run() {
    const std::size_t bytesPerFrame = static_cast<std::size_t>(format_.channels) * (format_.bits16 ? 2 : 1);
    std::vector<std::uint8_t> block(period_ * bytesPerFrame);
    std::size_t pending = 0;  // frames of `block` not yet taken by the device
    std::size_t offset = 0;
    while (running_) {
      if (pending == 0) {
        const snd_pcm_sframes_t room = snd_pcm_avail_update(pcm_);
        if (room < 0) {
          if (!Recover(static_cast<int>(room))) return;
          continue;
        }
        if (static_cast<snd_pcm_uframes_t>(room) < period_) {
          const int waited = snd_pcm_wait(pcm_, 50);
          if (waited < 0 && !Recover(waited)) return;
          continue;
        }
        pull_(block.data(), period_);
        {
          std::lock_guard lock(mutex_);
          pulled_ += static_cast<std::int64_t>(period_);
        }
        pending = period_;
        offset = 0;
      }
      const snd_pcm_sframes_t wrote = snd_pcm_writei(pcm_, block.data() + offset * bytesPerFrame, pending);
      if (wrote == -EAGAIN) {
        snd_pcm_wait(pcm_, 50);
        continue;
      }
      if (wrote < 0) {
        if (!Recover(static_cast<int>(wrote))) return;
        continue;
      }
      pending -= static_cast<std::size_t>(wrote);
      offset += static_cast<std::size_t>(wrote);
      snd_pcm_sframes_t delay = 0;
      if (snd_pcm_delay(pcm_, &delay) < 0) delay = 0;
      const bool playing = snd_pcm_state(pcm_) == SND_PCM_STATE_RUNNING;
      std::lock_guard lock(mutex_);
      playing_ = playing;
      written_ += wrote;
      delay_ = std::clamp<std::int64_t>(delay, 0, written_);
      stampNs_ = NowNs();
    }
  }

  // After an underrun or a suspend the device is set going again; anything
  // else (the device unplugged, the server behind it gone) ends the output.
  bool Recover(int error) {
    if (snd_pcm_recover(pcm_, error, 1) == 0) return true;
    lost_ = true;
    return false;
  }

  OutputFormat format_;
  PullSamples pull_;
  snd_pcm_t* pcm_ = nullptr;
  snd_pcm_uframes_t period_ = 0;
  bool canPause_ = false;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> lost_{false};
  std::mutex mutex_;
  std::int64_t pulled_ = 0;  // these under mutex_
  std::int64_t written_ = 0;
  std::int64_t delay_ = 0;
  std::int64_t stampNs_ = 0;
  bool playing_ = false;
  std::int64_t startNs_ = 0;     // the last Start, and the sample heard then
  std::int64_t startHeard_ = 0;
  bool halted_ = false;
  std::int64_t frozenAt_ = -1;
};

}  // namespace

std::vector<std::string> PulseOutputNames() {
  PulseConnection connection;
  if (!connection.Connect()) return {};
  pa_threaded_mainloop_lock(connection.Loop());
  std::vector<std::string> names;
  for (const PulseSink& sink : ListSinks(connection)) names.push_back(sink.description);
  pa_threaded_mainloop_unlock(connection.Loop());
  return names;
}

std::unique_ptr<TimedOutput> OpenPulseOutput(const char* name, const OutputFormat& format, PullSamples pull) {
  auto output = std::make_unique<PulseOutput>(format, std::move(pull));
  if (!output->Open(name)) return nullptr;
  return output;
}

std::vector<std::string> AlsaOutputNames() {
  std::vector<std::string> names{"default"};
  void** hints = nullptr;
  if (snd_device_name_hint(-1, "pcm", &hints) < 0) return names;
  for (void** hint = hints; *hint != nullptr; ++hint) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* direction = snd_device_name_get_hint(*hint, "IOID");
    if (name != nullptr && (direction == nullptr || std::strcmp(direction, "Output") == 0) &&
        std::strcmp(name, "null") != 0 && std::find(names.begin(), names.end(), name) == names.end()) {
      names.emplace_back(name);
    }
    std::free(name);
    std::free(direction);
  }
  snd_device_name_free_hint(hints);
  return names;
}

std::unique_ptr<TimedOutput> OpenAlsaOutput(const char* name, const OutputFormat& format, PullSamples pull) {
  auto output = std::make_unique<AlsaOutput>(format, std::move(pull));
  if (!output->Open(name)) return nullptr;
  return output;
}

}  // namespace sv
