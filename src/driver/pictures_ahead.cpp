/*
 * Decodes JPEG members on worker threads before the set-up steps ask for them. The constructor
 * folds the list of loads into one entry per member, then starts the threads. Each thread claims
 * the first queued entry under the mutex, decodes it unlocked and stores the result under the
 * mutex again. Take hands a result over, waits if that member is being decoded, or returns nothing
 * so that the caller decodes it.
 */
#include "driver/pictures_ahead.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "assets/members.h"
#include "assets/picture_table.h"
#include "platform/threads.h"

namespace sv {

std::vector<const char*> ShowPictureLoads() {
  // As ShowEffects::SetupAll runs the steps: the tunnel, the circling
  // window, the spring ring, the picture plasma, the twin planes (near and
  // far), the floor, the sectors, the polar textures (wobbling and turning),
  // the corridor and the zoom overlay's sprites.
  std::vector<const char*> loads = {kTunnelTexture.name,   kCirclingWindowPicture.name, kSpringRingBackground.name,
                                    kPlasmaBackground.name, kRanzig3Texture.name,        kRanzig2Texture.name,
                                    kRanzig2Texture.name,   kRanzig3Texture.name,        kRanzig3Texture.name,
                                    kRanzig2Texture.name,   kCorridorTexture.name};
  for (const EffectMember& sprite : kZoomPictures) loads.push_back(sprite.name);
  loads.insert(loads.end(), kPictureMembers.begin(), kPictureMembers.end());
  return loads;
}

int DecodeThreadsHere() {
  constexpr int kMostThreads = 4;  // the decodes are done well before the set-up with more
  if (AddressSpaceLimited()) return 0;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // An unknown core count is reported as 0, which gives -1 and clamps to 0 threads; 8 cores give
  // 7, clamped to 4.
  return std::clamp(cores - 1, 0, kMostThreads);
}

PicturesAhead::PicturesAhead(const Archive& archive, std::span<const char* const> loads, int threads)
    : quiet_(archive, nullptr, nullptr, [this] { return stopping_.load(std::memory_order_relaxed); }) {
  // A member named three times becomes one entry with loads 3, so it is decoded once. Entries keep
  // first-seen order, which is the order the threads claim them in.
  for (const char* member : loads) {
    auto same = [member](const Entry& entry) { return std::strcmp(entry.member, member) == 0; };
    auto known = std::find_if(entries_.begin(), entries_.end(), same);
    if (known == entries_.end()) {
      known = entries_.insert(entries_.end(), Entry{});
      known->member = member;
    }
    ++known->loads;
  }
  // The entries must be complete before the first thread starts, since Work keeps pointers into
  // the vector while unlocked.
  const int wanted = std::min(threads, static_cast<int>(entries_.size()));
  threads_.reserve(static_cast<std::size_t>(std::max(wanted, 0)));
  for (int i = 0; i < wanted; ++i) {
    std::thread thread;
    // Fewer threads only make the loaders decode more themselves.
    if (!StartThread(thread, [this] { Work(); })) break;
    threads_.push_back(std::move(thread));
  }
}

PicturesAhead::~PicturesAhead() {
  stopping_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) thread.join();
}

void PicturesAhead::Work() {
  for (;;) {
    Entry* entry = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (stopping_.load(std::memory_order_relaxed)) return;
      for (Entry& candidate : entries_) {
        if (candidate.state == State::kQueued) {
          entry = &candidate;
          break;
        }
      }
      // No entry ever goes back to kQueued, so a thread that finds none can end.
      if (entry == nullptr) return;
      entry->state = State::kDecoding;
    }
    std::optional<DecodedJpeg> clean;
    try {
      DecodedJpeg decoded = DecodeJpegMember(quiet_, entry->member);
      if (decoded.Ok() && !decoded.warned && !decoded.stopped) clean = std::move(decoded);
    } catch (const std::bad_alloc&) {
      // The loader will try again, and say so if it fails too.
    }
    {
      std::lock_guard lock(mutex_);
      // A failed or unclean decode still becomes kDone, with an empty result, so that a waiting
      // Take wakes up.
      entry->decoded = std::move(clean);
      entry->state = State::kDone;
    }
    done_.notify_all();
  }
}

void PicturesAhead::WaitForAll() {
  std::unique_lock lock(mutex_);
  // Without threads queued entries would never move on, and the wait would not end.
  if (threads_.empty()) return;
  done_.wait(lock, [this] {
    return std::none_of(entries_.begin(), entries_.end(),
                        [](const Entry& e) { return e.state == State::kQueued || e.state == State::kDecoding; });
  });
}

std::optional<DecodedJpeg> PicturesAhead::Take(const char* member) {
  std::unique_lock lock(mutex_);
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [member](const Entry& e) { return std::strcmp(e.member, member) == 0; });
  if (entry == entries_.end() || entry->loads == 0) return std::nullopt;
  --entry->loads;
  // Work skips this state, so later Takes of the member return nothing as well.
  if (entry->state == State::kQueued) entry->state = State::kLeftToLoader;
  done_.wait(lock, [&] { return entry->state != State::kDecoding; });
  if (!entry->decoded) return std::nullopt;
  // With loads 3, the first two Takes copy the picture and the third moves it out.
  if (entry->loads > 0) return entry->decoded;
  std::optional<DecodedJpeg> last = std::move(entry->decoded);
  // A moved-from optional still holds a value, so it is emptied explicitly.
  entry->decoded.reset();
  return last;
}

}  // namespace sv
