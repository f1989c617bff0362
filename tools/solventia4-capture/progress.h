// The capture's progress: a line on standard error redrawn in place when it
// is a terminal, and the closing --stats line.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "common/frame.h"

namespace sv::capture {

class Progress {
 public:
  // `total` is the number of frames to be written when it is known
  // beforehand; `skip` the frames drawn first without being written (the
  // part before a clip).
  Progress(double fps, std::optional<std::int64_t> total, std::int64_t skip, bool stats);
  // `position` only where it means something (the frames follow the song).
  void Update(std::int64_t drawn, std::int64_t written, std::optional<SongPosition> position, bool force = false);
  void Done(std::int64_t drawn, std::int64_t written, std::optional<SongPosition> position);

 private:
  using Clock = std::chrono::steady_clock;
  bool enabled_;
  bool stats_;
  double fps_;
  std::optional<std::int64_t> total_;
  std::int64_t skip_;
  Clock::time_point begun_, start_, firstWritten_, last_;
  bool started_ = false, writing_ = false;
  std::int64_t drawnAtStart_ = 0;
};

}  // namespace sv::capture
