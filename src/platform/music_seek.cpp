/*
 * Plays a module through once without keeping its sound, noting where each tick starts, and uses
 * that list to put another player at a given sample. Scan must have filled the SongTicks before
 * SeekPlayer can succeed. Scan's times are in samples at kSampleRate, while the player sought may
 * run at another rate.
 */
#include "platform/music_seek.h"

#include <algorithm>
#include <memory>

#include "platform/offline_music.h"

namespace sv {
namespace {

// As the capture's music: never more than two hours of a song that does
// not loop back.
constexpr std::int64_t kMaxSamples = std::int64_t{kSampleRate} * 7200;
// A row holds at most a few hundred ticks (speed 255 with a pattern delay).
constexpr int kMaxTicksToRow = 4096;

struct ContextDeleter {
  void operator()(char* context) const {
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
  }
};

}  // namespace

bool SongTicks::Scan(const std::vector<std::uint8_t>& module, std::string* why) {
  ticks_.clear();
  end_ = 0;
  xmp_context raw = xmp_create_context();
  if (raw == nullptr) {
    if (why) *why = "no memory for the player";
    return false;
  }
  if (module.empty() || xmp_load_module_from_memory(raw, module.data(), static_cast<long>(module.size())) != 0) {
    xmp_free_context(raw);
    if (why) *why = "not a module libxmp can play";
    return false;
  }
  if (xmp_start_player(raw, kSampleRate, XMP_FORMAT_MONO) != 0) {
    xmp_release_module(raw);
    xmp_free_context(raw);
    if (why) *why = "the player does not start";
    return false;
  }
  // From here on the guard ends, releases and frees on every return; the failures above undo only
  // the steps that had succeeded.
  const std::unique_ptr<char, ContextDeleter> player(raw);
  // Only the ticks' lengths count: nothing worth mixing.
  xmp_set_player(raw, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  xmp_set_player(raw, XMP_PLAYER_DSP, 0);
  xmp_set_player(raw, XMP_PLAYER_VOLUME, 0);
  xmp_frame_info info{};
  while (end_ < kMaxSamples && xmp_play_frame(raw) == 0) {
    xmp_get_frame_info(raw, &info);
    const std::int64_t frames = info.buffer_size / 2;  // 16-bit mono
    // A tick with a loop count is the song starting over. It is not recorded, so end_ is the
    // length of one pass.
    if (info.loop_count > 0 || frames <= 0) break;
    ticks_.push_back({end_, info.pos, info.row, info.frame});
    end_ += frames;
  }
  return true;
}

const SongTicks::Tick* SongTicks::At(std::int64_t sample) const {
  if (ticks_.empty()) return nullptr;
  // Finds the first tick starting after the sample; the one before it is sounding. With starts 0,
  // 882 and 1764, sample 882 finds 1764 and so yields the tick at 882.
  auto after = std::upper_bound(ticks_.begin(), ticks_.end(), sample,
                                [](std::int64_t s, const Tick& t) { return s < t.start; });
  return after == ticks_.begin() ? &ticks_.front() : &*(after - 1);
}

bool SeekPlayer(xmp_context player, const SongTicks& ticks, std::int64_t sample, int rate, std::size_t bytesPerFrame,
                PlayerSeek& seek) {
  const SongTicks::Tick* target = ticks.At(sample);
  if (target == nullptr || rate <= 0 || bytesPerFrame == 0) return false;
  // Order 0 answers -1 (a restart pending), which is no error.
  const int set = xmp_set_position(player, target->order);
  if (set == -XMP_ERROR_INVALID || set == -XMP_ERROR_STATE) return false;
  xmp_set_row(player, target->row);
  xmp_frame_info info{};
  // Setting the position reaches no further than a row, so ticks are played until order, row and
  // tick all match. The limit ends the search if they never do.
  for (int played = 0;; ++played) {
    if (played >= kMaxTicksToRow || xmp_play_frame(player) != 0) return false;
    xmp_get_frame_info(player, &info);
    if (info.pos == target->order && info.row == target->row && info.frame == target->tick) break;
  }
  const std::size_t frames = static_cast<std::size_t>(std::max(info.buffer_size, 0)) / bytesPerFrame;
  // Converts the distance into the tick to the player's rate: 441 samples at 44100 become 480
  // frames at 48000.
  const std::int64_t into = std::max<std::int64_t>(sample - target->start, 0) * rate / kSampleRate;
  seek.position = MakeSongPosition(static_cast<unsigned>(info.pos) & 255u, static_cast<unsigned>(info.row) & 255u);
  // Past the song's end the distance can exceed the tick, so the skip stops at its last frame and
  // leaves one to take.
  seek.skipFrames = std::min(static_cast<std::size_t>(into), frames > 0 ? frames - 1 : 0);
  return true;
}

}  // namespace sv
