/*
 * Carries mixed sound from one thread to another and works out which part of it is being heard.
 * SampleRing passes frames through two growing atomic totals without a lock, while PositionLog
 * guards its entries with a mutex. FramesToMix and MixerWakeIntervalNs take the same refill
 * threshold and settle how much to mix and how long to sleep. HeardSample estimates a stream index
 * of the kind PositionLog::At looks up.
 */
#include "platform/sound_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace sv {

// Replaces the storage and both totals without a lock, so neither Write nor Read may be running
// meanwhile.
void SampleRing::Reset(std::size_t capacityFrames, std::size_t bytesPerFrame) {
  capacity_ = capacityFrames;
  bytesPerFrame_ = bytesPerFrame;
  data_.assign(capacityFrames * bytesPerFrame, 0);
  written_.store(0, std::memory_order_release);
  consumed_.store(0, std::memory_order_release);
}

std::size_t SampleRing::Write(const std::uint8_t* frames, std::size_t count) {
  const std::uint64_t written = written_.load(std::memory_order_relaxed);
  // Free() loads consumed_ with acquire, so space counted as free has already been copied out by
  // Read. A ring of capacity 0 has none, and the modulo below is not reached.
  count = std::min(count, Free());
  std::size_t done = 0;
  while (done < count) {
    const std::size_t at = static_cast<std::size_t>((written + done) % capacity_);
    // A run stops at the end of the storage: with capacity 8, 6 written and 4 to copy, 2 frames go
    // to index 6 and 2 to index 0.
    const std::size_t run = std::min(count - done, capacity_ - at);
    std::memcpy(&data_[at * bytesPerFrame_], frames + done * bytesPerFrame_, run * bytesPerFrame_);
    done += run;
  }
  // Published after the copying; the release pairs with the acquire in Read, which must not see
  // the total before the samples.
  written_.store(written + count, std::memory_order_release);
  return count;
}

std::size_t SampleRing::Read(std::uint8_t* out, std::size_t count) {
  const std::uint64_t consumed = consumed_.load(std::memory_order_relaxed);
  const std::uint64_t available = written_.load(std::memory_order_acquire) - consumed;
  // When the ring runs short, the rest of `out` is left untouched and the caller learns of it from
  // the count returned.
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, available));
  std::size_t done = 0;
  while (done < count) {
    const std::size_t at = static_cast<std::size_t>((consumed + done) % capacity_);
    const std::size_t run = std::min(count - done, capacity_ - at);
    std::memcpy(out + done * bytesPerFrame_, &data_[at * bytesPerFrame_], run * bytesPerFrame_);
    done += run;
  }
  // Moved on after the copying, as this hands the space back to the producer to overwrite.
  consumed_.store(consumed + count, std::memory_order_release);
  return count;
}

std::size_t FramesToMix(std::size_t freeFrames, std::size_t minFreeFrames) {
  if (freeFrames == 0 || freeFrames < minFreeFrames) return 0;
  return freeFrames;
}

std::size_t KitTimeToFrames(std::int64_t kitTime, int rate) {
  if (kitTime <= 0 || rate <= 0) return 0;
  // Multiplying first keeps the fraction: 1024 at 44100 Hz gives 689 frames, where dividing first
  // would give 0.
  return static_cast<std::size_t>(kitTime * rate / 65536);
}

std::int64_t MixerWakeIntervalNs(std::size_t capacityFrames, std::size_t minFreeFrames, int rate) {
  constexpr std::int64_t kLongest = 10'000'000;
  constexpr std::int64_t kShortest = 500'000;
  if (rate <= 0) return kLongest;
  // The inner min stops the unsigned subtraction from wrapping when the threshold exceeds the
  // capacity. With 2048 frames, a threshold of 1024 and 44100 Hz, 1024 frames last about 23.2 ms,
  // so the result is about 5.8 ms.
  const std::size_t queuedWhenDue = capacityFrames - std::min(capacityFrames, minFreeFrames);
  const std::int64_t quarter = static_cast<std::int64_t>(queuedWhenDue) * 1'000'000'000 / rate / 4;
  return std::clamp(quarter, kShortest, kLongest);
}

void PositionLog::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  last_ = 0;
}

void PositionLog::Add(std::uint64_t firstSample, SongPosition position) {
  std::lock_guard lock(mutex_);
  // Nobody may ask for a while (a paused show); the mixer runs at most a
  // buffer ahead of the output, so the oldest entries are long past then.
  constexpr std::size_t kMostEntries = 1 << 16;
  if (entries_.size() >= kMostEntries) entries_.pop_front();
  try {
    entries_.push_back({firstSample, position});
  } catch (const std::bad_alloc&) {
    // On the mixer's thread a shortage would end the process: the position
    // stays on the frame before, for one frame of the player.
  }
}

SongPosition PositionLog::At(std::uint64_t sample) {
  std::lock_guard lock(mutex_);
  // Keep the newest entry that starts at or before the sample.
  while (entries_.size() >= 2 && entries_[1].firstSample <= sample) entries_.pop_front();
  // With entries at 0, 882 and 1764, sample 900 drops the first and answers from 882. If the
  // sample lies before the oldest entry left, the last answer is repeated.
  if (!entries_.empty() && entries_.front().firstSample <= sample) last_ = entries_.front().position;
  return last_;
}

std::uint64_t HeardSample(std::uint64_t consumed, std::uint64_t latency, std::int64_t elapsedNs, int rate) {
  // Keeps the unsigned subtraction from wrapping when the device reports more delay than was
  // consumed.
  latency = std::min(latency, consumed);
  const std::uint64_t base = consumed - latency;
  if (elapsedNs <= 0 || rate <= 0) return base;
  const std::uint64_t advance = static_cast<std::uint64_t>(elapsedNs) * static_cast<std::uint64_t>(rate) / 1'000'000'000u;
  // With 10000 consumed, a latency of 2000 and 44100 Hz, 10 ms adds 441 and gives 8441; after a
  // full second the cap holds it at 10000.
  return base + std::min(advance, latency);
}

void ScaleSamples(std::uint8_t* samples, std::size_t count, bool bits16, int percent) {
  if (bits16) {
    for (std::size_t i = 0; i < count; ++i) {
      std::int16_t value;
      // memcpy is used because the byte buffer need not be aligned for 16-bit access. The product
      // is computed as int, so it does not overflow 16 bits before the division.
      std::memcpy(&value, samples + 2 * i, 2);
      value = static_cast<std::int16_t>(value * percent / 100);
      std::memcpy(samples + 2 * i, &value, 2);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Unsigned 8-bit silence is 128, so the distance from it is scaled: at 50 percent, 228 becomes
    // 178 and 28 becomes 78.
    samples[i] = static_cast<std::uint8_t>(128 + (samples[i] - 128) * percent / 100);
  }
}

}  // namespace sv
