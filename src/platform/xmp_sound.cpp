#include "platform/xmp_sound.h"

#include <SDL.h>
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "common/files.h"
#include "platform/library_messages.h"
#include "platform/music_seek.h"
#include "platform/offline_music.h"
#include "platform/sound_setup.h"
#include "platform/sound_stream.h"
#include "platform/steady_time.h"
#include "platform/threads.h"
#include "platform/timed_output.h"

namespace sv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The output's chunk, about 23 ms: short enough for a position that follows
// the music closely, long enough for the device not to starve.
std::uint16_t DeviceChunkFrames(int rate) {
  int frames = 256;
  while (frames * 2 <= rate / 40 && frames < 4096) frames *= 2;
  return static_cast<std::uint16_t>(frames);
}

// Set once and never cleared: SDL's audio state is the process's.
std::atomic<bool> g_outputAbandoned{false};

// Closing an output can wait on the sound server (SDL_CloseAudioDevice joins
// the device's thread), which a frozen server can hold for ever. The close
// runs on a thread of its own; after a second it is left to finish (or not)
// on its own and the run goes on.
void CloseWithin(std::function<void()> close, std::chrono::milliseconds limit) {
  struct Closing {
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
  };
  std::shared_ptr<Closing> closing;
  std::thread closer;
  try {
    closing = std::make_shared<Closing>();
  } catch (const std::bad_alloc&) {
  }
  if (!closing || !StartThread(closer, [closing, close] {
        close();  // returns with no pull running
        std::lock_guard lock(closing->mutex);
        closing->closed = true;
        closing->done.notify_all();
      })) {
    // No memory for the watch (the run is ending short of it): a sound
    // server that froze is rare, a device left open behind a freed player
    // would not be.
    close();
    return;
  }
  std::unique_lock lock(closing->mutex);
  if (closing->done.wait_for(lock, limit, [&closing] { return closing->closed; })) {
    lock.unlock();
    closer.join();
    return;
  }
  lock.unlock();
  closer.detach();
  g_outputAbandoned = true;
  std::fputs("the sound output did not close within a second and was left behind\n", stderr);
}

constexpr std::chrono::milliseconds kCloseLimit{1000};

void CloseOutputWithin(SDL_AudioDeviceID device, std::chrono::milliseconds limit) {
  CloseWithin([device] { SDL_CloseAudioDevice(device); }, limit);
}

// What SDL's drivers queue beyond the chunk the kit counts, measured where
// a driver could be measured (docs/SYNC.md); SDL reports nothing itself.
std::int64_t SdlDriverDelayNs(const char* driver) {
  struct Known {
    const char* driver;
    std::int64_t delayNs;
  };
  static constexpr Known kKnown[] = {{"pulseaudio", 15'000'000}, {"pipewire", 15'000'000}, {"alsa", 20'000'000}};
  if (driver == nullptr) return 0;
  for (const Known& known : kKnown) {
    if (std::strcmp(known.driver, driver) == 0) return known.delayNs;
  }
  return 0;
}

}  // namespace

SoundPath SoundPathFor(const char* sdlAudioDriver) {
  if (sdlAudioDriver == nullptr || sdlAudioDriver[0] == '\0' || std::strcmp(sdlAudioDriver, "pulseaudio") == 0 ||
      std::strcmp(sdlAudioDriver, "pulse") == 0) {
    return SoundPath::kPulse;
  }
  if (std::strcmp(sdlAudioDriver, "alsa") == 0) return SoundPath::kAlsa;
  return SoundPath::kSdl;
}

std::int64_t LatencyFrames(int latencyMs, int rate) { return std::int64_t{latencyMs} * rate / 1000; }

namespace {

std::vector<std::string> SdlOutputNames() {
  std::vector<std::string> names;
  const int count = SDL_GetNumAudioDevices(0);
  for (int i = 0; i < count; ++i) {
    const char* name = SDL_GetAudioDeviceName(i, 0);
    if (name != nullptr && name[0] != '\0') names.emplace_back(name);
  }
  return names;
}

}  // namespace

struct XmpSoundKit::Impl {
  // Set-up
  bool initialised = false;
  bool audioUp = false;
  SoundConfig config;
  SoundChoice choice;  // what is used
  SoundChoice stored;  // what the file holds, for keeping the volume in it
  std::filesystem::path choicePath;
  bool libraryMessages = false;
  std::FILE* warnings = stderr;
  std::vector<std::string> pendingWarnings;
  bool toldReadOnly = false;  // that sound.conf is read-only, once a run
  SoundPath path = SoundPath::kSdl;
  std::vector<std::string> outputNames;   // as the set-up screen lists them
  SDL_AudioDeviceID device = 0;           // an SDL output, or
  std::unique_ptr<TimedOutput> timed;     // one that reports its delay; neither: "No sound"
  struct PullGate {
    std::mutex mutex;
    bool open = true;
  };
  std::shared_ptr<PullGate> gate;  // the timed output's way into the ring
  std::int64_t addedDelayFrames = 0;      // the viewer's `latency`, and SDL's driver's
  int rate = 44100;
  int channels = 2;
  bool bits16 = true;
  std::size_t chunkFrames = 1024;
  std::size_t minFreeFrames = 0;
  std::uint64_t latencyFrames = 0;

  // Player
  xmp_context context = nullptr;
  std::vector<std::uint8_t> moduleBytes;  // kept while the module is loaded
  bool moduleLoaded = false;
  bool playerStarted = false;
  bool playerFresh = false;  // at order 0, row 0, nothing mixed yet
  bool playing = false;
  SongPosition lastPosition = 0;
  SongTicks ticks;  // scanned at the first seek
  // Where the stream's first sample lies in the song, at `rate`: not 0
  // after a seek.
  std::int64_t streamOrigin = 0;

  // Mixer thread
  SampleRing ring;
  PositionLog log;
  xmp_frame_info frameInfo{};
  const std::uint8_t* staging = nullptr;
  std::size_t stagingFrames = 0;
  std::vector<std::uint8_t> silence;
  std::thread mixer;
  std::mutex mixerMutex;
  std::condition_variable mixerWake;
  bool mixing = false;  // under mixerMutex

  // The output's last pull, for the position of the sound heard now.
  std::mutex pullMutex;
  std::uint64_t pulledTo = 0;
  std::int64_t pullTimeNs = 0;
  // Frames still to be heard at the last pull: the device's queue, or after
  // a pause what was left of it when the music stopped.
  std::uint64_t pullLatency = 0;
  // Frames every pull ever took, and how many of them came before the
  // stream's first sample: a timed output counts from its opening.
  std::uint64_t pulledTotal = 0;
  std::uint64_t streamBase = 0;
  std::uint64_t pausedAt = 0;  // the sample heard when the pause began
  // The sample the position was last taken for: never goes back, as the
  // position log cannot.
  std::uint64_t lastHeard = 0;
  // When the frame being drawn will be shown; now when nobody says.
  std::function<std::int64_t()> presentClock;

  // The viewer's pause and volume.
  bool paused = false;
  std::atomic<int> volume{100};

  // "No sound" output thread
  std::thread silentOutput;
  std::atomic<bool> silentRunning{false};
  // What it pulls into, made at set-up: a failed allocation on the thread
  // would end the process.
  std::vector<std::uint8_t> silentScratch;

  // An output that goes away while the show runs (unplugged headphones, a
  // sound server that quits): noted by the event watch, handled by Position.
  bool watching = false;
  std::atomic<SDL_AudioDeviceID> watched{0};
  std::atomic<bool> outputLost{false};

  std::size_t BytesPerFrame() const { return static_cast<std::size_t>(channels) * (bits16 ? 2 : 1); }
  std::uint8_t SilenceByte() const { return bits16 ? 0 : 0x80; }

  // Warnings wait until the libraries' own messages are no longer kept
  // quiet.
  void Warn(const std::string& text);
  void PrintWarnings();
  bool OpenSdlOutput(const char* name);
  bool OpenNamed(const char* name);
  bool Outputting() const { return device != 0 || timed != nullptr; }
  // The sample heard at `atNs` as the output tells, less the delays added.
  std::int64_t OutputHeardAt(std::int64_t atNs);
  std::uint64_t HeardAt(std::int64_t atNs);
  void CloseOutput();
  bool OpenOutput();
  void Pull(std::uint8_t* out, std::size_t frames);
  void MixRound();
  // False when a thread they need could not be started. The stream starts
  // over with what is staged (the player's next tick when nothing is).
  bool StartPlayback(bool output = true);
  bool StartSilentOutput();
  // The output (the device or the "No sound" thread) taking from the ring,
  // and stopping so: it returns with no pull running.
  bool StartOutput();
  void HaltOutput();
  void StopPlayback();
  bool Seek(std::int64_t sample);
  bool OutputGone() const;
  void Pause();
  void Resume();
  void SwitchToNoSound();
  static void SDLCALL AudioCallback(void* user, Uint8* stream, int length);
  static int SDLCALL WatchEvents(void* user, SDL_Event* event);
};

void SDLCALL XmpSoundKit::Impl::AudioCallback(void* user, Uint8* stream, int length) {
  auto* self = static_cast<Impl*>(user);
  self->Pull(stream, static_cast<std::size_t>(length) / self->BytesPerFrame());
}

int SDLCALL XmpSoundKit::Impl::WatchEvents(void* user, SDL_Event* event) {
  auto* self = static_cast<Impl*>(user);
  if (event->type == SDL_AUDIODEVICEREMOVED && event->adevice.iscapture == 0 && event->adevice.which != 0 &&
      event->adevice.which == self->watched.load()) {
    self->outputLost = true;
  }
  return 0;
}

bool XmpSoundKit::Impl::OutputGone() const {
  if (timed != nullptr) return timed->Gone();
  if (device == 0) return false;
  // SDL reports a vanished device as stopped even where no event arrives.
  return outputLost.load() || SDL_GetAudioDeviceStatus(device) == SDL_AUDIO_STOPPED;
}

std::int64_t XmpSoundKit::Impl::OutputHeardAt(std::int64_t atNs) {
  std::int64_t heard = 0;
  if (timed != nullptr) {
    heard = timed->HeardAt(atNs) - static_cast<std::int64_t>(streamBase);
  } else {
    std::lock_guard lock(pullMutex);
    // Before the pull, the estimate would stand still at what was queued.
    const std::int64_t sinceNs = std::max<std::int64_t>(atNs - pullTimeNs, 0);
    heard = static_cast<std::int64_t>(HeardSample(pulledTo, pullLatency, sinceNs, rate));
  }
  return heard - addedDelayFrames;
}

std::uint64_t XmpSoundKit::Impl::HeardAt(std::int64_t atNs) {
  const std::int64_t heard = OutputHeardAt(atNs);
  if (heard > 0) lastHeard = std::max(lastHeard, static_cast<std::uint64_t>(heard));
  return lastHeard;
}

void XmpSoundKit::Impl::Pause() {
  // The mixer finds the ring full and waits.
  HaltOutput();
  pausedAt = HeardAt(NowNs());
  paused = true;
}

void XmpSoundKit::Impl::Resume() {
  if (timed == nullptr) {
    // Heard time goes on from where it stood: what the device still held
    // at the pause counts as queued once more.
    std::lock_guard lock(pullMutex);
    const auto heldAt = static_cast<std::uint64_t>(std::max<std::int64_t>(static_cast<std::int64_t>(pausedAt) + addedDelayFrames, 0));
    pullLatency = pulledTo - std::min(heldAt, pulledTo);
    pullTimeNs = NowNs();
  }
  paused = false;
  // Without a thread for the "No sound" output the music cannot go on.
  if (!StartOutput()) throw std::bad_alloc();
}

void XmpSoundKit::Impl::CloseOutput() {
  watched = 0;
  if (timed != nullptr) {
    // A close left to a frozen server must not take from the ring any more.
    std::lock_guard lock(gate->mutex);
    gate->open = false;
  }
  if (timed != nullptr) {
    std::shared_ptr<TimedOutput> closing(std::move(timed));
    CloseWithin([closing]() mutable { closing.reset(); }, kCloseLimit);
  }
  if (device != 0) CloseOutputWithin(device, kCloseLimit);
  device = 0;
  outputLost = false;
}

void XmpSoundKit::Impl::SwitchToNoSound() {
  const std::int64_t now = NowNs();
  // A dead output may have nothing to report: then the sample heard last.
  const std::int64_t heard = std::max<std::int64_t>(
      {OutputHeardAt(now) + addedDelayFrames, static_cast<std::int64_t>(lastHeard) + addedDelayFrames, 0});
  CloseOutput();
  // The silent output goes on from the sample heard last: what the lost
  // device still held counts as queued, so the position neither jumps nor
  // goes back.
  {
    std::lock_guard lock(pullMutex);
    latencyFrames = pulledTo - std::min(static_cast<std::uint64_t>(heard), pulledTo);
    pullLatency = latencyFrames;
    pullTimeNs = now;
  }
  if (!paused && !StartSilentOutput()) throw std::bad_alloc();
}

void XmpSoundKit::Impl::Warn(const std::string& text) { pendingWarnings.push_back(text); }

void XmpSoundKit::Impl::PrintWarnings() {
  if (warnings != nullptr) {
    for (const std::string& text : pendingWarnings) std::fprintf(warnings, "solventia4: %s\n", text.c_str());
  }
  pendingWarnings.clear();
}

void XmpSoundKit::Impl::Pull(std::uint8_t* out, std::size_t frames) {
  const std::size_t bytesPerFrame = BytesPerFrame();
  const std::size_t got = ring.Read(out, frames);
  if (got < frames) std::fill(out + got * bytesPerFrame, out + frames * bytesPerFrame, SilenceByte());
  // The volume applies to what is heard now, not to the second of music
  // already mixed ahead.
  const int percent = volume.load(std::memory_order_relaxed);
  if (percent != 100) ScaleSamples(out, got * static_cast<std::size_t>(channels), bits16, percent);
  std::lock_guard lock(pullMutex);
  pulledTo = ring.Consumed();
  pulledTotal += frames;
  pullTimeNs = NowNs();
  pullLatency = latencyFrames;
}

bool XmpSoundKit::Impl::OpenSdlOutput(const char* name) {
  if (!audioUp) return false;
  SDL_AudioSpec want{};
  want.freq = rate;
  want.format = bits16 ? AUDIO_S16SYS : AUDIO_U8;
  want.channels = static_cast<Uint8>(channels);
  want.samples = DeviceChunkFrames(rate);
  want.callback = &Impl::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device really takes.
  device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
  if (device == 0) return false;
  watched = device;
  chunkFrames = have.samples;
  latencyFrames = have.samples;
  return true;
}

bool XmpSoundKit::Impl::OpenNamed(const char* name) {
  const OutputFormat format{rate, channels, bits16};
  gate = std::make_shared<PullGate>();
  PullSamples pull = [this, gate = gate](std::uint8_t* out, std::size_t frames) {
    std::lock_guard lock(gate->mutex);
    if (gate->open) {
      Pull(out, frames);
    } else {
      std::fill(out, out + frames * BytesPerFrame(), SilenceByte());
    }
  };
  switch (path) {
    case SoundPath::kPulse:
      timed = OpenPulseOutput(name, format, std::move(pull));
      return timed != nullptr;
    case SoundPath::kAlsa:
      timed = OpenAlsaOutput(name, format, std::move(pull));
      return timed != nullptr;
    case SoundPath::kSdl:
      break;
  }
  return OpenSdlOutput(name);
}

bool XmpSoundKit::Impl::OpenOutput() {
  chunkFrames = DeviceChunkFrames(rate);
  latencyFrames = 0;
  addedDelayFrames = LatencyFrames(choice.latencyMs, rate);
  if (path == SoundPath::kSdl && audioUp) {
    addedDelayFrames += SdlDriverDelayNs(SDL_GetCurrentAudioDriver()) * rate / 1'000'000'000;
  }
  if (choice.device == SoundChoice::kNone) return true;
  const std::vector<std::string>& names = outputNames;
  if (choice.device != SoundChoice::kAuto) {
    if (OpenNamed(choice.device.c_str())) return true;
    // Unplugged or renamed since it was chosen: the show still wants sound.
    const bool listed = std::find(names.begin(), names.end(), choice.device) != names.end();
    Warn("the sound device \"" + QuoteForMessage(choice.device) + (listed ? "\" would not open" : "\" was not found") +
         "; auto-detecting one instead");
    choice.device = std::string(SoundChoice::kAuto);
  }
  // The system's default output first, then the others.
  if (OpenNamed(nullptr)) return true;
  for (const std::string& name : names) {
    if (OpenNamed(name.c_str())) return true;
  }
  return true;  // opened or not: without a device it is "No sound"
}

void XmpSoundKit::Impl::MixRound() {
  const std::size_t bytesPerFrame = BytesPerFrame();
  std::size_t toMix = FramesToMix(ring.Free(), minFreeFrames);
  while (toMix > 0) {
    if (stagingFrames == 0) {
      if (xmp_play_frame(context) == 0) {
        xmp_get_frame_info(context, &frameInfo);
        log.Add(ring.Written(), MakeSongPosition(static_cast<unsigned>(frameInfo.pos) & 255u,
                                                 static_cast<unsigned>(frameInfo.row) & 255u));
        staging = static_cast<const std::uint8_t*>(frameInfo.buffer);
        stagingFrames = static_cast<std::size_t>(std::max(frameInfo.buffer_size, 0)) / bytesPerFrame;
      }
      if (stagingFrames == 0) {
        // The player stopped producing: keep the output fed with silence.
        staging = silence.data();
        stagingFrames = silence.size() / bytesPerFrame;
      }
    }
    const std::size_t wrote = ring.Write(staging, std::min(toMix, stagingFrames));
    staging += wrote * bytesPerFrame;
    stagingFrames -= wrote;
    toMix -= wrote;
    if (wrote == 0) break;
  }
}

bool XmpSoundKit::Impl::StartPlayback(bool output) {
  ring.Reset(ring.Capacity(), BytesPerFrame());
  log.Clear();
  if (stagingFrames > 0) log.Add(0, lastPosition);
  {
    std::lock_guard lock(pullMutex);
    pulledTo = 0;
    pullTimeNs = NowNs();
    pullLatency = latencyFrames;
    streamBase = pulledTotal;
  }
  lastHeard = 0;
  pausedAt = 0;
  // Fill the ring before the output starts taking from it.
  MixRound();
  {
    std::lock_guard lock(mixerMutex);
    mixing = true;
  }
  const std::int64_t wakeNs = MixerWakeIntervalNs(ring.Capacity(), minFreeFrames, rate);
  const bool mixerStarted = StartThread(mixer, [this, wakeNs] {
    std::unique_lock lock(mixerMutex);
    while (mixing) {
      lock.unlock();
      MixRound();
      lock.lock();
      mixerWake.wait_for(lock, std::chrono::nanoseconds(wakeNs), [this] { return !mixing; });
    }
  });
  return mixerStarted && (!output || StartOutput());
}

bool XmpSoundKit::Impl::Seek(std::int64_t sample) {
  if (ticks.Count() == 0 && !ticks.Scan(moduleBytes, nullptr)) return false;
  // Nothing mixed before the seek may still be heard after it.
  StopPlayback();
  if (timed != nullptr) timed->Drop();
  PlayerSeek seek;
  const bool sought = SeekPlayer(context, ticks, sample, rate, BytesPerFrame(), seek);
  if (sought) {
    xmp_get_frame_info(context, &frameInfo);
    const std::size_t frames = static_cast<std::size_t>(std::max(frameInfo.buffer_size, 0)) / BytesPerFrame();
    staging = static_cast<const std::uint8_t*>(frameInfo.buffer) + seek.skipFrames * BytesPerFrame();
    stagingFrames = frames - std::min(seek.skipFrames, frames);
    lastPosition = seek.position;
    streamOrigin = sample * rate / kSampleRate;
  } else {
    // The player went somewhere else: what it plays now is heard from
    // now on, and the song's time is no longer known.
    staging = nullptr;
    stagingFrames = 0;
  }
  if (!StartPlayback(!paused)) {
    StopPlayback();
    throw std::bad_alloc();
  }
  return sought;
}

bool XmpSoundKit::Impl::StartOutput() {
  if (timed != nullptr) {
    timed->Start();
    return true;
  }
  if (device != 0) {
    SDL_PauseAudioDevice(device, 0);
    return true;
  }
  return StartSilentOutput();
}

void XmpSoundKit::Impl::HaltOutput() {
  if (timed != nullptr) timed->Halt();
  if (device != 0) SDL_PauseAudioDevice(device, 1);  // returns with no callback running
  if (silentOutput.joinable()) {
    silentRunning = false;
    silentOutput.join();
  }
}

bool XmpSoundKit::Impl::StartSilentOutput() {
  silentRunning = true;
  const bool started = StartThread(silentOutput, [this] {
    std::uint8_t* scratch = silentScratch.data();
    const SteadyClock::time_point start = SteadyClock::now();
    std::uint64_t taken = 0;
    while (silentRunning) {
      const std::int64_t elapsedNs =
          std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now() - start).count();
      const std::uint64_t due = static_cast<std::uint64_t>(elapsedNs) * static_cast<std::uint64_t>(rate) / 1'000'000'000u;
      while (taken < due) {
        const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(due - taken, chunkFrames));
        Pull(scratch, frames);
        taken += frames;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  if (!started) silentRunning = false;
  return started;
}

void XmpSoundKit::Impl::StopPlayback() {
  HaltOutput();
  {
    std::lock_guard lock(mixerMutex);
    mixing = false;
  }
  mixerWake.notify_all();
  if (mixer.joinable()) mixer.join();
}

XmpSoundKit::XmpSoundKit(const Settings& settings) : impl_(std::make_unique<Impl>()) {
  impl_->choicePath = settings.SoundChoiceFile();
  impl_->libraryMessages = settings.libraryMessages;
}

XmpSoundKit::~XmpSoundKit() { Close(); }

bool XmpSoundKit::OutputAbandoned() { return g_outputAbandoned; }

const SoundChoice& XmpSoundKit::Choice() const { return impl_->choice; }
bool XmpSoundKit::Silent() const { return !impl_->Outputting(); }
std::uint32_t XmpSoundKit::OutputDevice() const { return impl_->device; }

bool XmpSoundKit::Init(const SoundConfig& config) {
  Close();
  Impl& s = *impl_;
  s.config = config;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  s.path = SoundPathFor(std::getenv("SDL_AUDIODRIVER"));
  s.outputNames.clear();
  SoundChoice defaults;
  defaults.mixRate = config.mixRate;
  defaults.stereo = config.stereo;
  s.choice = LoadSoundChoice(s.choicePath, defaults, &s.pendingWarnings);
  const bool setupScreen = config.setupScreen && ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
  // Looking for outputs starts a sound server's client or ALSA (and may
  // fork a helper): milliseconds of the start that a run with "No sound"
  // and no set-up screen to list them on has no use for.
  if (setupScreen || s.choice.device != SoundChoice::kNone) {
    QuietLibraries quiet(s.libraryMessages);
    if (s.path == SoundPath::kPulse) {
      s.outputNames = PulseOutputNames();
      // No server answers: SDL's own pick of a driver.
      if (s.outputNames.empty()) s.path = SoundPath::kSdl;
    } else if (s.path == SoundPath::kAlsa) {
      s.outputNames = AlsaOutputNames();
    }
    if (s.path == SoundPath::kSdl) {
      s.audioUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      if (s.audioUp) s.outputNames = SdlOutputNames();
    }
  }
  const std::vector<std::string>& outputs = s.outputNames;
  if (s.audioUp) {
    SDL_AddEventWatch(&Impl::WatchEvents, &s);
    s.watching = true;
  }
  auto giveUp = [&s] {
    if (s.watching) SDL_DelEventWatch(&Impl::WatchEvents, &s);
    s.watching = false;
    if (s.audioUp && !g_outputAbandoned) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s.audioUp = false;
    s.PrintWarnings();
    return false;
  };

  s.PrintWarnings();
  if (setupScreen) {
    if (!RunSoundSetup(STDIN_FILENO, STDOUT_FILENO, outputs, s.choice)) return giveUp();
    if (SaveSoundChoice(s.choicePath, s.choice) == SettingsSaved::kReadOnly) {
      s.Warn(s.choicePath.string() + " is read-only: the sound set-up is used for this run only");
    }
  }
  s.stored = s.choice;

  // Only what the player can mix at; the set-up screen and the file keep to
  // that already, this catches any other way in.
  if (s.choice.mixRate < XMP_MIN_SRATE || s.choice.mixRate > XMP_MAX_SRATE) {
    s.Warn("the mixing rate " + std::to_string(s.choice.mixRate) + " Hz cannot be used; mixing at 44100 Hz");
    s.choice.mixRate = 44100;
  }
  s.rate = s.choice.mixRate;
  s.channels = s.choice.stereo ? 2 : 1;
  s.bits16 = config.bits16;
  s.volume = std::clamp(s.choice.volume, 0, 100);
  bool opened = false;
  {
    QuietLibraries quiet(s.libraryMessages);
    opened = s.OpenOutput();
  }
  s.PrintWarnings();
  if (!opened) return giveUp();

  s.context = xmp_create_context();
  if (s.context == nullptr) {
    if (s.device != 0) SDL_CloseAudioDevice(s.device);
    s.device = 0;
    s.timed.reset();
    return giveUp();
  }

  // The ring holds the configured buffer, at least a few device chunks, and
  // a refill always falls due while two chunks are still queued.
  const std::size_t capacity = std::max(KitTimeToFrames(config.bufferLength, s.rate), 4 * s.chunkFrames);
  s.minFreeFrames = std::min(KitTimeToFrames(config.minFree, s.rate), capacity - 2 * s.chunkFrames);
  s.ring.Reset(capacity, s.BytesPerFrame());
  s.silence.assign(s.chunkFrames * s.BytesPerFrame(), s.SilenceByte());
  s.silentScratch.assign(s.chunkFrames * s.BytesPerFrame(), 0);
  s.initialised = true;
  return true;
}

bool XmpSoundKit::LoadModule(std::FILE* file) {
  Impl& s = *impl_;
  if (!s.initialised || file == nullptr || s.moduleLoaded) return false;
  std::vector<std::uint8_t> bytes;
  if (!ReadRestOfStream(file, bytes) || bytes.empty()) return false;
  if (xmp_load_module_from_memory(s.context, bytes.data(), static_cast<long>(bytes.size())) != 0) return false;
  s.moduleBytes = std::move(bytes);
  s.moduleLoaded = true;
  return true;
}

bool XmpSoundKit::UploadSamples() {
  Impl& s = *impl_;
  if (!s.moduleLoaded) return false;
  if (s.playerStarted) return true;
  int format = 0;
  if (s.channels == 1) format |= XMP_FORMAT_MONO;
  if (!s.bits16) format |= XMP_FORMAT_8BIT | XMP_FORMAT_UNSIGNED;
  if (xmp_start_player(s.context, s.rate, format) != 0) return false;
  s.playerStarted = true;
  s.playerFresh = true;
  return true;
}

bool XmpSoundKit::Play() {
  Impl& s = *impl_;
  if (!s.playerStarted) return false;
  if (s.playing) Stop();
  if (!s.playerFresh) {
    // Played before: start over from order 0, row 0.
    xmp_end_player(s.context);
    s.playerStarted = false;
    if (!UploadSamples()) return false;
  }
  s.playerFresh = false;
  s.lastPosition = 0;
  s.streamOrigin = 0;
  s.staging = nullptr;
  s.stagingFrames = 0;
  s.paused = false;
  if (!s.StartPlayback()) {
    // No memory left for another thread's stack: put back what started
    // and end the run the way any other shortage does.
    s.StopPlayback();
    throw std::bad_alloc();
  }
  s.playing = true;
  return true;
}

SongPosition XmpSoundKit::Position() {
  Impl& s = *impl_;
  if (!s.playing || s.paused) return s.lastPosition;
  // The music goes on silently, in step with the clock.
  if (s.OutputGone()) s.SwitchToNoSound();
  const std::int64_t shownAt = s.presentClock ? s.presentClock() : NowNs();
  s.lastPosition = s.log.At(s.HeardAt(shownAt));
  return s.lastPosition;
}

bool XmpSoundKit::SeekTo(std::int64_t sample) {
  Impl& s = *impl_;
  if (!s.playing) return false;
  return s.Seek(std::max<std::int64_t>(sample, 0));
}

SongPosition XmpSoundKit::LastPosition() const { return impl_->lastPosition; }

void XmpSoundKit::SetPresentationClock(std::function<std::int64_t()> shownAt) {
  impl_->presentClock = std::move(shownAt);
}

std::int64_t XmpSoundKit::ReportedDelayNs() const {
  const Impl& s = *impl_;
  if (s.timed != nullptr) return s.timed->ReportedDelayNs();
  return 0;
}

double XmpSoundKit::HeardSeconds() {
  Impl& s = *impl_;
  if (!s.playing || s.rate <= 0) return -1.0;
  const std::uint64_t heard = s.paused ? s.pausedAt : s.HeardAt(NowNs());
  return static_cast<double>(s.streamOrigin + static_cast<std::int64_t>(heard)) / s.rate;
}

void XmpSoundKit::SetPaused(bool paused) {
  Impl& s = *impl_;
  if (!s.playing || paused == s.paused) return;
  if (paused) {
    s.Pause();
    s.lastPosition = s.log.At(s.pausedAt);
  } else {
    s.Resume();
  }
}

bool XmpSoundKit::Paused() const { return impl_->paused; }

int XmpSoundKit::Volume() const { return impl_->volume.load(); }

void XmpSoundKit::SetVolume(int percent) {
  Impl& s = *impl_;
  percent = std::clamp(percent, 0, 100);
  if (percent == s.volume.load()) return;
  s.volume = percent;
  s.choice.volume = percent;
  if (!s.initialised) return;
  // Kept for the next run, with the rest of the file as it was.
  s.stored.volume = percent;
  const SettingsSaved saved = SaveSoundChoice(s.choicePath, s.stored);
  if (s.warnings == nullptr || s.choicePath.empty()) return;
  if (saved == SettingsSaved::kReadOnly) {
    // Said once: the keys may be pressed many times.
    if (!s.toldReadOnly) {
      std::fprintf(s.warnings, "solventia4: %s is read-only: the volume is not saved\n", s.choicePath.string().c_str());
    }
    s.toldReadOnly = true;
  } else if (saved == SettingsSaved::kFailed) {
    std::fprintf(s.warnings, "solventia4: cannot keep the volume in %s\n", s.choicePath.string().c_str());
  }
}

void XmpSoundKit::SetWarnings(std::FILE* stream) { impl_->warnings = stream; }

void XmpSoundKit::Stop() {
  Impl& s = *impl_;
  if (!s.playing) return;
  s.StopPlayback();
  s.playing = false;
}

void XmpSoundKit::FreeModule() {
  Impl& s = *impl_;
  Stop();
  if (s.playerStarted) xmp_end_player(s.context);
  s.playerStarted = false;
  s.playerFresh = false;
  if (s.moduleLoaded) xmp_release_module(s.context);
  s.moduleLoaded = false;
  s.moduleBytes.clear();
  s.moduleBytes.shrink_to_fit();
}

void XmpSoundKit::Close() {
  Impl& s = *impl_;
  FreeModule();
  if (s.context != nullptr) xmp_free_context(s.context);
  s.context = nullptr;
  s.CloseOutput();
  if (s.watching) SDL_DelEventWatch(&Impl::WatchEvents, &s);
  s.watching = false;
  if (s.audioUp && !g_outputAbandoned) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.audioUp = false;
  s.initialised = false;
}

}  // namespace sv
