/*
 * Times a capture and reports it on standard error, as a line redrawn in place and as a closing
 * summary. Update() marks the first call and the first written frame, and the speeds and the time
 * left are worked out from those marks. Done() draws the line a last time and then prints the
 * summary from the same marks, so it comes after the last Update().
 */
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace sv::capture {
namespace {

#ifdef __EMSCRIPTEN__
// The runtime's own descriptors 0 to 2 always say they are terminals; node
// knows what the error stream really is.
EM_JS(int, ErrorStreamIsTerminal, (), { return process.stderr.isTTY ? 1 : 0; });
#else
int ErrorStreamIsTerminal() { return ::isatty(STDERR_FILENO) == 1 ? 1 : 0; }
#endif

// Cuts off fractions and takes negative times as zero: 125.9 s gives "2:05" and 3725 s gives
// "1:02:05".
std::string HoursMinutes(double seconds) {
  const auto whole = static_cast<long long>(std::max(seconds, 0.0));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

Progress::Progress(double fps, std::optional<std::int64_t> total, std::int64_t skip, bool stats)
    : enabled_(ErrorStreamIsTerminal() == 1), stats_(stats), fps_(fps), total_(total), skip_(skip) {
  // All marks start out valid; `last_` set here also holds back the first unforced line for 100
  // ms.
  begun_ = start_ = firstWritten_ = last_ = Clock::now();
}

void Progress::Update(std::int64_t drawn, std::int64_t written, std::optional<SongPosition> position, bool force) {
  // With --stats but no terminal the marks below are still taken, as Done() needs them; only the
  // drawing is left out.
  if (!enabled_ && !stats_) return;
  const auto now = Clock::now();
  // Speed counts from the first frame: start-up is not part of the show.
  if (!started_) {
    started_ = true;
    start_ = now;
    drawnAtStart_ = drawn;
  }
  if (!writing_ && written > 0) {
    writing_ = true;
    firstWritten_ = now;
  }
  if (!enabled_ || (!force && now - last_ < std::chrono::milliseconds(100))) return;
  last_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double writing = std::chrono::duration<double>(now - firstWritten_).count();
  std::string line;
  char part[96];
  if (written == 0 && skip_ > 0) {
    std::snprintf(part, sizeof part, "drawing up to the clip: frame %lld of %lld", static_cast<long long>(drawn),
                  static_cast<long long>(skip_));
    line += part;
  } else {
    if (total_ && *total_ > 0) {
      // More frames than announced raise the total, so the share stays at 100% at most.
      const std::int64_t total = std::max(*total_, written);
      std::snprintf(part, sizeof part, "frame %lld/%lld  %3d%%", static_cast<long long>(written),
                    static_cast<long long>(total), static_cast<int>(100 * written / total));
    } else {
      std::snprintf(part, sizeof part, "frame %lld", static_cast<long long>(written));
    }
    line += part;
    line += "  " + HoursMinutes(elapsed) + " elapsed";
    if (total_ && written > 0 && writing > 0.5) {
      // 300 of 1200 frames written in 10 s leave 900 frames, or 30 s. Adding 0.999 rounds up, as
      // HoursMinutes() cuts off: 30.2 s shows as 0:31.
      const double left = writing / static_cast<double>(written) * static_cast<double>(std::max<std::int64_t>(*total_ - written, 0));
      line += ", " + HoursMinutes(left + 0.999) + " left";
    }
  }
  if (position) {
    // The low eight bits are the row and those above the order: 0x0312 is order 3, row 18.
    std::snprintf(part, sizeof part, "  order %u row %u", static_cast<unsigned>(*position >> 8),
                  static_cast<unsigned>(*position & 0xFFu));
    line += part;
  }
  // Once writing, the speed is that of the written frames: the drawing up
  // to a clip goes much faster and says nothing about the time left.
  const double speed = writing_ ? (writing > 0 ? (static_cast<double>(written) / fps_) / writing : 0.0)
                                : (elapsed > 0 ? (static_cast<double>(drawn - drawnAtStart_) / fps_) / elapsed : 0.0);
  // At 60 frames per second, 300 written frames are 5 s of show; written in 2 s they give 2.50x.
  std::snprintf(part, sizeof part, "  %.2fx real time", speed);
  line += part;
  // Clears what a longer earlier line left.
  std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
}

void Progress::Done(std::int64_t drawn, std::int64_t written, std::optional<SongPosition> position) {
  if (enabled_) {
    // Forced, so that the final counts appear even within 100 ms of the last line.
    Update(drawn, written, position, true);
    std::fputc('\n', stderr);
  }
  if (!stats_) return;
  // The whole run, start-up included, and the frames alone.
  const auto now = Clock::now();
  const double whole = std::chrono::duration<double>(now - begun_).count();
  const double drawing = started_ ? std::chrono::duration<double>(now - start_).count() : 0.0;
  const double shown = static_cast<double>(written) / fps_;
  // Frames already drawn at the first Update() came before its clock started and are taken off:
  // 301 written with 1 drawn by then count as 300. The minimum keeps the result from going below
  // zero.
  const double fromFirst = static_cast<double>(written - std::min(written, drawnAtStart_)) / fps_;
  std::string clip;
  if (drawn != written) clip = " (" + std::to_string(drawn) + " drawn)";
  std::fprintf(stderr,
               "solventia4-capture: %lld frames%s, %.2f s of show in %.2f s: %.1fx real time "
               "(%.1fx from the first frame)\n",
               static_cast<long long>(written), clip.c_str(), shown, whole, whole > 0 ? shown / whole : 0.0,
               drawing > 0 ? fromFirst / drawing : 0.0);
}

}  // namespace sv::capture
