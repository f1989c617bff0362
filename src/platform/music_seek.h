// Seeking a libxmp player on the capture clock: where a playback from the
// start stands at any sample, and a player put exactly there, so that the
// music after a seek is tick for tick what it would have been without one.
// The window's sound kit and the page's both seek with this.
#pragma once

#include <xmp.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

namespace sv {

// Every tick of a playback from order 0, row 0 on the capture clock, up to
// where the song starts over.
class SongTicks {
 public:
  struct Tick {
    std::int64_t start = 0;  // its first sample
    int order = 0;
    int row = 0;
    int tick = 0;  // counted from the row's first
  };

  // False (with a reason) when the bytes are not a module libxmp can play.
  bool Scan(const std::vector<std::uint8_t>& module, std::string* why);
  // The tick sounding at `sample`: the first before the song's start, the
  // last past its end; nullptr before a scan.
  const Tick* At(std::int64_t sample) const;
  // Samples up to where the song starts over.
  std::int64_t Samples() const { return end_; }
  std::size_t Count() const { return ticks_.size(); }

 private:
  std::vector<Tick> ticks_;
  std::int64_t end_ = 0;
};

// Where a seek left the player.
struct PlayerSeek {
  SongPosition position = 0;  // of the tick it played last
  // Frames of that tick's buffer (xmp_get_frame_info) that lie before the
  // sample sought: the output takes the buffer from there on.
  std::size_t skipFrames = 0;
};

// Puts a started player (xmp_start_player at `rate`, frames of
// `bytesPerFrame`) where a playback from the start is at capture-clock
// `sample`: its order and row set, the ticks of the row before the
// sample's played and thrown away, and the sample's own tick played, its
// buffer waiting to be taken from `skipFrames` on. False when the player
// does not get there (a module other than the one scanned).
bool SeekPlayer(xmp_context player, const SongTicks& ticks, std::int64_t sample, int rate, std::size_t bytesPerFrame,
                PlayerSeek& seek);

}  // namespace sv
