// The pieces between the mixer thread and the audio output: a ring of mixed
// sample frames, the rule for when to mix more, and the record that tells
// which song position the frame being heard belongs to.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/frame.h"

namespace sv {

// Single producer (the mixer), single consumer (the output). Counts are in
// sample frames (one value per channel); the totals only ever grow.
class SampleRing {
 public:
  void Reset(std::size_t capacityFrames, std::size_t bytesPerFrame);
  std::size_t Capacity() const { return capacity_; }
  std::size_t BytesPerFrame() const { return bytesPerFrame_; }
  std::uint64_t Written() const { return written_.load(std::memory_order_acquire); }
  std::uint64_t Consumed() const { return consumed_.load(std::memory_order_acquire); }
  std::size_t Free() const { return capacity_ - static_cast<std::size_t>(Written() - Consumed()); }

  // Producer side: copies up to Free() frames; returns how many.
  std::size_t Write(const std::uint8_t* frames, std::size_t count);
  // Consumer side: takes up to `count` frames; returns how many.
  std::size_t Read(std::uint8_t* out, std::size_t count);

 private:
  std::vector<std::uint8_t> data_;
  std::size_t capacity_ = 0;
  std::size_t bytesPerFrame_ = 1;
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> consumed_{0};
};

// Frames to mix now: all the free space once at least `minFree` frames are
// free (and something is), else nothing.
std::size_t FramesToMix(std::size_t freeFrames, std::size_t minFreeFrames);

// Seconds of 1/65536 s turned into frames at `rate`, rounded down.
std::size_t KitTimeToFrames(std::int64_t kitTime, int rate);

// How long the mixer may sleep between looks at the ring: a quarter of what
// is still queued when a refill falls due, so it never sleeps through it,
// and no more than 10 ms.
std::int64_t MixerWakeIntervalNs(std::size_t capacityFrames, std::size_t minFreeFrames, int rate);

// Which song position each mixed frame of the player belongs to, by the
// index of its first sample in the stream.
class PositionLog {
 public:
  void Clear();
  // Mixer side: frames are added in stream order.
  void Add(std::uint64_t firstSample, SongPosition position);
  // The position of the player frame holding `sample`; order 0, row 0 before
  // anything was mixed. Entries wholly before `sample` are dropped, so the
  // sample asked for must not go backwards.
  SongPosition At(std::uint64_t sample);

 private:
  struct Entry {
    std::uint64_t firstSample;
    SongPosition position;
  };
  std::mutex mutex_;
  std::deque<Entry> entries_;
  SongPosition last_ = 0;
};

// The index of the sample being heard now. `consumed` frames had been taken
// by the output by its last pull, `elapsedNs` ago; `latency` of them were
// still queued in the device then, and it plays them at `rate`, so the
// estimate advances with the time since the pull but never past `consumed`.
std::uint64_t HeardSample(std::uint64_t consumed, std::uint64_t latency, std::int64_t elapsedNs, int rate);

// Scales `count` samples (16-bit signed in the machine's order, or 8-bit
// unsigned) to `percent` of their loudness, in place.
void ScaleSamples(std::uint8_t* samples, std::size_t count, bool bits16, int percent);

}  // namespace sv
