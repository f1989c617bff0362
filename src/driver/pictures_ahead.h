// The show's pictures decoded on other threads while the set-up steps work
// out their tables, so that the wait for the first frame is no longer the
// sum of some fifty JPEG decodes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "assets/archive.h"
#include "assets/pictures.h"

namespace sv {

// Every JPEG member the set-up steps and then the picture table load, in
// the order they load them; a member loaded by three steps is here three
// times.
std::vector<const char*> ShowPictureLoads();

// How many threads may decode ahead on this machine: one core is left to
// the set-up steps, and none decode ahead under a cap on the address space,
// out of which every thread's stack would come.
int DecodeThreadsHere();

class PicturesAhead final : public DecodedAhead {
 public:
  // Starts up to `threads` threads decoding `loads` from `archive` in that
  // order, quietly. With no thread (none asked for, or none the system
  // would give) every Take leaves the decode to the loader.
  PicturesAhead(const Archive& archive, std::span<const char* const> loads, int threads);
  // Decodes not yet begun are dropped; those under way are waited for.
  ~PicturesAhead() override;
  PicturesAhead(const PicturesAhead&) = delete;
  PicturesAhead& operator=(const PicturesAhead&) = delete;

  // A clean decode (no fault, no warning, not stopped) of a member in the
  // loads; each load takes it once. A member no thread has begun is left
  // to the loader, so that the caller never waits for a queue.
  std::optional<DecodedJpeg> Take(const char* member) override;

  int Threads() const { return static_cast<int>(threads_.size()); }
  // Waits until no decode is queued or under way (benchmarks and tests,
  // which want to know what was decoded ahead).
  void WaitForAll();

 private:
  enum class State { kQueued, kDecoding, kDone, kLeftToLoader };
  struct Entry {
    const char* member = nullptr;
    int loads = 0;  // Takes still to come
    State state = State::kQueued;
    std::optional<DecodedJpeg> decoded;  // only a clean one
  };
  void Work();

  PictureSource quiet_;
  std::vector<Entry> entries_;  // fixed once the threads run
  std::mutex mutex_;
  std::condition_variable done_;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
};

}  // namespace sv
