// The music rendered ahead of need, with the order and row of every tick
// kept next to the sample it starts at, so that "what is heard at sample s"
// has an exact answer. This is the capture clock: the capture tool, the
// window's seeking and the page all read the song's positions off it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

namespace sv {

// The capture clock's sample rate.
inline constexpr int kSampleRate = 44100;

// The sample heard at the moment frame `frame` (counted from 0) is shown.
std::int64_t SampleAtFrame(std::int64_t frame, double fps);

class OfflineMusic {
 public:
  OfflineMusic();
  ~OfflineMusic();
  OfflineMusic(const OfflineMusic&) = delete;
  OfflineMusic& operator=(const OfflineMusic&) = delete;

  // False (with a reason) when the bytes are not a module libxmp can play.
  bool Load(const std::vector<std::uint8_t>& bytes, std::string* why);
  // Playback from order 0, row 0; sample 0 is the first sound heard.
  // Without `keepSound` only the ticks are kept: the music plays at volume 0
  // in mono, unfiltered and uninterpolated, so the mixer has next to nothing
  // to do, while every tick's length and song position stay the player's;
  // Pcm() then gives silence.
  bool Start(bool keepSound = true);

  struct Heard {
    SongPosition position = 0;
    bool looped = false;  // the song has ended and started over
  };
  // The tick sounding at `sample`, rendering on as far as needed.
  Heard At(std::int64_t sample);

  // Appends stereo frames [begin, end) as interleaved 16-bit values to
  // `out`, silence where the music has nothing more to give, and forgets
  // everything before `end`: the sound is handed on as it is made instead of
  // being kept. `begin` may not lie before an earlier call's `end`.
  void TakePcm(std::int64_t begin, std::int64_t end, std::vector<std::int16_t>& out);

 private:
  struct Tick {
    std::int64_t start;
    SongPosition position;
    bool looped;
  };
  bool RenderTick();
  void RenderUntil(std::int64_t samples);

  void* context_ = nullptr;
  bool loaded_ = false;
  bool playing_ = false;
  bool keepSound_ = true;
  std::vector<Tick> ticks_;       // from the one sounding at the last sample asked for
  std::vector<std::int16_t> pcm_;  // left, right, left, right, ... from pcmStart_
  std::int64_t pcmStart_ = 0;      // the stereo frame pcm_ begins with
  std::int64_t rendered_ = 0;      // stereo frames made so far
};

}  // namespace sv
