// The sound kit: XM modules played by libxmp through an SDL audio output,
// or through "No sound", which throws the mix away in real time so the song
// position still runs with the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sound_choice.h"
#include "platform/viewer_controls.h"

namespace sv {

// Which sound system plays: libpulse where a PulseAudio (or PipeWire) server
// answers and SDL_AUDIODRIVER names no other driver, ALSA for "alsa", SDL's
// own driver for anything else (and where no server answers).
enum class SoundPath { kPulse, kAlsa, kSdl };
SoundPath SoundPathFor(const char* sdlAudioDriver);
// The viewer's `latency` in sample frames at `rate`.
std::int64_t LatencyFrames(int latencyMs, int rate);

class XmpSoundKit final : public SoundKit, public ViewerMusic {
 public:
  // `settings` name the sound choice's file and whether the libraries may
  // speak.
  explicit XmpSoundKit(const Settings& settings = ReadEnvironment());
  ~XmpSoundKit() override;
  XmpSoundKit(const XmpSoundKit&) = delete;
  XmpSoundKit& operator=(const XmpSoundKit&) = delete;

  // Starts from the choice stored in the kit's file (Settings::SoundChoiceFile), shows
  // the set-up screen when asked to and both standard input and output are
  // terminals, stores what the user started with, then opens the output.
  // A named output that is gone or does not open falls back to
  // auto-detection, with a warning.
  bool Init(const SoundConfig& config) override;
  bool LoadModule(std::FILE* file) override;
  bool UploadSamples() override;
  bool Play() override;
  SongPosition Position() override;
  // Stops the output and the mixer, throws away what they held, puts the
  // player there (platform/music_seek.h) and starts them again; paused, the
  // output stays stopped. The module is scanned at the first seek.
  bool SeekTo(std::int64_t sample) override;
  double HeardSeconds() override;
  void Stop() override;
  void FreeModule() override;
  void Close() override;

  // The position of the sample heard when the frame being drawn is shown:
  // `shownAt` tells when that is on the monotonic clock, in ns (without it,
  // now). The position is the one of the sample the output will be playing
  // then, by the sound system's report of its delay.
  void SetPresentationClock(std::function<std::int64_t()> shownAt);
  // What Position answered last.
  SongPosition LastPosition() const;
  // The delay the sound system reported last (0 where it reports none).
  std::int64_t ReportedDelayNs() const;

  // After Init: what is used, and whether it is the "No sound" device.
  const SoundChoice& Choice() const;
  bool Silent() const;
  // SDL's id of the open output; 0 for "No sound".
  std::uint32_t OutputDevice() const;

  // The viewer's controls. While paused the output takes nothing and the
  // song position stands still; it goes on from the same sample. The
  // volume (0 to 100 percent) applies at once and is kept in the kit's
  // file, the rest of the file as it was.
  void SetPaused(bool paused) override;
  bool Paused() const;
  void SetVolume(int percent) override;
  int Volume() const override;

  // Where the kit's warnings go (a skipped line of its file, a device that
  // is gone); standard error unless changed, nullptr for none.
  void SetWarnings(std::FILE* stream);

  // True once an output did not close within a second (a frozen sound
  // server holds SDL's close for ever) and was left to its thread. SDL's
  // audio cannot be shut down after that: SDL_Quit would wait on the same
  // device, so the process leaves it alone until it exits.
  static bool OutputAbandoned();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv
