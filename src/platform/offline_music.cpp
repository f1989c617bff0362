/*
 * Plays a module tick by tick, only as far as asked, and answers which song position is heard at a
 * sample. Load comes first, then Start, which chooses between keeping the sound and following
 * positions only. At and TakePcm both push the same rendering forward through RenderUntil, and
 * both drop what they have passed, so their requests should move forward through the song.
 */
#include "platform/offline_music.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmp.h>

namespace sv {
namespace {

// A song that never loops back is still cut off somewhere: two hours.
constexpr std::int64_t kMaxSamples = std::int64_t{kSampleRate} * 7200;

}  // namespace

// The first sample of a picture frame: at 70 frames a second, frame 1 starts at 44100 / 70 = 630.
std::int64_t SampleAtFrame(std::int64_t frame, double fps) {
  // Exact for whole frame rates: frame * 44100 is an integer and the
  // quotient is rounded correctly.
  return static_cast<std::int64_t>(std::floor(static_cast<double>(frame) * kSampleRate / fps));
}

OfflineMusic::OfflineMusic() : context_(xmp_create_context()) {}

OfflineMusic::~OfflineMusic() {
  auto* ctx = static_cast<xmp_context>(context_);
  if (playing_) xmp_end_player(ctx);
  if (loaded_) xmp_release_module(ctx);
  xmp_free_context(ctx);
}

bool OfflineMusic::Load(const std::vector<std::uint8_t>& bytes, std::string* why) {
  auto* ctx = static_cast<xmp_context>(context_);
  if (bytes.empty()) {
    if (why) *why = "the file is empty";
    return false;
  }
  const int result = xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size()));
  if (result != 0) {
    if (why) *why = result == -XMP_ERROR_FORMAT ? "not a module libxmp knows" : "the module could not be loaded";
    return false;
  }
  loaded_ = true;
  return true;
}

bool OfflineMusic::Start(bool keepSound) {
  // Once playing, a further Start answers true and keeps the first choice of sound; before a Load
  // it answers false.
  if (!loaded_ || playing_) return playing_;
  auto* ctx = static_cast<xmp_context>(context_);
  if (xmp_start_player(ctx, kSampleRate, keepSound ? 0 : XMP_FORMAT_MONO) != 0) return false;
  // Only the ticks' lengths and positions matter without sound, so mixing is made as cheap as it
  // can be.
  if (!keepSound) {
    xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
    xmp_set_player(ctx, XMP_PLAYER_DSP, 0);
    xmp_set_player(ctx, XMP_PLAYER_VOLUME, 0);
  }
  keepSound_ = keepSound;
  playing_ = true;
  return true;
}

bool OfflineMusic::RenderTick() {
  if (!playing_ || rendered_ >= kMaxSamples) return false;
  auto* ctx = static_cast<xmp_context>(context_);
  if (xmp_play_frame(ctx) != 0) return false;
  xmp_frame_info info;
  xmp_get_frame_info(ctx, &info);
  const std::int64_t frames = info.buffer_size / (keepSound_ ? 4 : 2);  // 16-bit stereo or mono
  if (frames <= 0) return false;
  // Order and row share one number: order 10, row 40 is 2600. Ticks after the song loops are still
  // recorded, with the flag set.
  ticks_.push_back({rendered_, static_cast<SongPosition>(((info.pos & 0xFF) << 8) | (info.row & 0xFF)),
                    info.loop_count > 0});
  if (keepSound_) {
    const auto* samples = static_cast<const std::int16_t*>(info.buffer);
    // Copied at once, because libxmp reuses its buffer for the next tick. Each stereo frame is two
    // values.
    pcm_.insert(pcm_.end(), samples, samples + frames * 2);
  }
  rendered_ += frames;
  return true;
}

void OfflineMusic::RenderUntil(std::int64_t samples) {
  while (rendered_ < samples) {
    if (!RenderTick()) break;
  }
}

OfflineMusic::Heard OfflineMusic::At(std::int64_t sample) {
  // RenderUntil takes a count, and sample n exists only once n + 1 samples have been rendered.
  RenderUntil(sample + 1);
  if (ticks_.empty()) return {0, true};
  // Rendering has ended short of the sample: the last position stands, reported as looped.
  if (sample >= rendered_) return {ticks_.back().position, true};
  auto after = std::upper_bound(ticks_.begin(), ticks_.end(), sample,
                                [](std::int64_t s, const Tick& t) { return s < t.start; });
  if (after == ticks_.begin()) return {ticks_.front().position, ticks_.front().looped};
  // A copy, since the erase below moves the elements. This tick itself is kept, as the next sample
  // may fall in it too; waiting for 4096 old ones avoids shifting the list on every call.
  const Tick tick = *(after - 1);
  // Samples are asked for in order: the ticks before this one are done with.
  if (after - ticks_.begin() > 4096) ticks_.erase(ticks_.begin(), after - 1);
  return {tick.position, tick.looped};
}

void OfflineMusic::TakePcm(std::int64_t begin, std::int64_t end, std::vector<std::int16_t>& out) {
  if (end <= begin) return;
  if (keepSound_) RenderUntil(end);
  const auto count = static_cast<std::size_t>(end - begin) * 2;
  const std::size_t at = out.size();
  // Zeros go in first, so whatever the song cannot supply stays silent. If 100 frames are wanted
  // and 60 are left, 120 values are copied and 80 remain zero. Without kept sound the whole
  // stretch is silence.
  out.resize(at + count, 0);
  const std::int64_t have = std::min<std::int64_t>(end, pcmStart_ + static_cast<std::int64_t>(pcm_.size() / 2));
  if (begin >= pcmStart_ && have > begin) {
    const auto skip = static_cast<std::size_t>(begin - pcmStart_) * 2;
    std::copy_n(pcm_.begin() + static_cast<std::ptrdiff_t>(skip), static_cast<std::size_t>(have - begin) * 2,
                out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Drop what is before `end`.
  const std::int64_t drop = std::min<std::int64_t>(end - pcmStart_, static_cast<std::int64_t>(pcm_.size() / 2));
  // pcmStart_ is the sample number of the first frame in pcm_, so both must move together. A later
  // request that begins before it gets silence.
  if (drop > 0) {
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(drop) * 2);
    pcmStart_ += drop;
  }
}

}  // namespace sv
