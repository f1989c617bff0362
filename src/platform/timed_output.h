// Sound outputs that say when a sample is heard: PulseAudio (or PipeWire's
// PulseAudio service) through libpulse, and ALSA. Both take their samples
// from a pull on a thread of their own, as SDL's output does, and answer
// from the sound system's own report of its delay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sv {

struct OutputFormat {
  int rate = 44100;
  int channels = 2;
  bool bits16 = true;  // else 8-bit unsigned
};

// Fills `frames` sample frames at `out`; called on the output's thread.
using PullSamples = std::function<void(std::uint8_t* out, std::size_t frames)>;

class TimedOutput {
 public:
  virtual ~TimedOutput() = default;
  // Starts taking samples, or goes on after Halt.
  virtual void Start() = 0;
  // Stops taking samples and, where the system can, holds what it still
  // has for Start; returns with no pull running.
  virtual void Halt() = 0;
  // While halted: throws away what the system still holds, so that the
  // next Start plays the next pull at once; everything pulled so far counts
  // as heard (a seek's way of making the old sound go).
  virtual void Drop() = 0;
  // The device or the sound server went away.
  virtual bool Gone() = 0;
  // The index of the sample (counted over everything pulled) that is heard
  // at `atNs` on the monotonic clock; negative before the first is heard.
  // Never past what was pulled.
  virtual std::int64_t HeardAt(std::int64_t atNs) = 0;
  // The delay between a pull and its sound the system reported last, in ns.
  virtual std::int64_t ReportedDelayNs() = 0;
};

// The PulseAudio server's outputs by description, the server's default
// first; empty when no server answers (none is ever started for this).
std::vector<std::string> PulseOutputNames();
// Opens the output of that description, or the server's default for
// nullptr (PULSE_SINK, when set, picks it). Nothing when no server answers
// or the output does not open.
std::unique_ptr<TimedOutput> OpenPulseOutput(const char* name, const OutputFormat& format, PullSamples pull);

// ALSA's playback devices by name, "default" first.
std::vector<std::string> AlsaOutputNames();
// Opens an ALSA device by name ("default" for nullptr).
std::unique_ptr<TimedOutput> OpenAlsaOutput(const char* name, const OutputFormat& format, PullSamples pull);

}  // namespace sv
