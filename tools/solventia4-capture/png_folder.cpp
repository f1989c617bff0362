#include "png_folder.h"

#include <algorithm>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>

#include "encoders.h"
#include "common/files.h"
#ifdef SV_CAPTURE_THREADS
#include "platform/threads.h"
#endif

namespace sv::capture {

int DefaultPngWorkers() {
#ifdef SV_CAPTURE_THREADS
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (::sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::clamp(CPU_COUNT(&cpus), 1, 64);
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 64u));
#else
  return 0;
#endif
}

#ifdef SV_CAPTURE_THREADS
namespace {

// Under a cap on the address space each thread's stack takes its share
// (8 MiB by default), so the pool could take all of it and leave the
// encoders nothing: a worker starts only while there is room for its stack,
// its own encoding and what the rest of the capture still needs.
constexpr std::size_t kWorkerBytes = 2u << 20;
constexpr std::size_t kCaptureBytes = 24u << 20;

bool RoomForAnotherWorker() {
  std::size_t stack = 8u << 20;
  pthread_attr_t defaults;
  if (::pthread_getattr_default_np(&defaults) == 0) {
    ::pthread_attr_getstacksize(&defaults, &stack);
    ::pthread_attr_destroy(&defaults);
  }
  // Address space only: nothing of it is ever touched.
  const std::size_t bytes = stack + kWorkerBytes + kCaptureBytes;
  void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

}  // namespace
#endif

PngFolder::PngFolder(std::string dir, int workers, int level) : dir_(std::move(dir)), level_(level) {
  error_.reserve(64 + dir_.size());  // so that saying a shortage needs no memory
#ifdef SV_CAPTURE_THREADS
  if (workers <= 0) return;
  workers_.reserve(static_cast<std::size_t>(workers));
  // The workers wait here until their jobs are there.
  std::unique_lock<std::mutex> lock(mutex_);
  // Fewer workers when the system has no more threads to give (a cap on
  // memory); with none at all, Take() encodes every frame itself.
  for (int i = 0; i < workers; ++i) {
    std::thread worker;
    if (!RoomForAnotherWorker() || !StartThread(worker, [this] { Work(); })) break;
    workers_.push_back(std::move(worker));
  }
  if (workers_.empty()) return;
  try {
    // Enough frames in flight that no worker waits for the drawing, and a
    // bound on the memory they take.
    jobs_.resize(workers_.size() * 2 + 2);
    for (Job& job : jobs_) job.pixels.resize(kScreenPixels);
  } catch (const std::bad_alloc&) {
    closing_ = true;
    lock.unlock();
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    throw;
  }
#else
  (void)workers;
#endif
}

PngFolder::~PngFolder() {
#ifdef SV_CAPTURE_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
#endif
}

void PngFolder::FailAt(std::int64_t number, bool shortOfMemory) {
  if (!failed_) {
    try {
      error_ = shortOfMemory ? "not enough memory" : "cannot write " + PngFrameName(dir_, number);
    } catch (const std::bad_alloc&) {
      error_ = "not enough memory";  // the room for it is kept
    }
  }
  failed_ = true;
}

bool PngFolder::WriteFile(std::int64_t number, const std::vector<std::uint8_t>& png) {
  return WriteWholeFile(PngFrameName(dir_, number), png.data(), png.size(), nullptr);
}

bool PngFolder::Encode(const Pixel* pixels, const std::uint8_t* rgb, std::vector<std::uint8_t>& png) const {
  return pixels ? EncodePngFrame(pixels, level_, png) : EncodePngRgbFrame(rgb, level_, png);
}

bool PngFolder::Queue(const Pixel* pixels, const std::uint8_t* rgb) {
  const std::int64_t number = ++taken_;
#ifdef SV_CAPTURE_THREADS
  if (!jobs_.empty()) {
    Job& job = jobs_[static_cast<std::size_t>((number - 1) % static_cast<std::int64_t>(jobs_.size()))];
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return job.state == Job::kFree || failed_; });
    if (failed_) return false;
    if (pixels) {
      std::copy_n(pixels, kScreenPixels, job.pixels.begin());
      job.rgb.clear();
    } else {
      job.rgb.assign(rgb, rgb + static_cast<std::size_t>(kScreenPixels) * 3);
    }
    job.number = number;
    job.state = Job::kQueued;
    lock.unlock();
    changed_.notify_all();
    return true;
  }
#endif
  if (failed_) return false;
  if (!Encode(pixels, rgb, png_) || !WriteFile(number, png_)) {
    FailAt(number, false);
    return false;
  }
  return true;
}

#ifdef SV_CAPTURE_THREADS
void PngFolder::Work() {
  // The ring is made while the pool starts, under the lock.
  std::unique_lock<std::mutex> lock(mutex_);
  const auto size = static_cast<std::int64_t>(jobs_.size());
  auto slot = [&](std::int64_t number) -> Job& { return jobs_[static_cast<std::size_t>((number - 1) % size)]; };
  for (;;) {
    changed_.wait(lock, [&] {
      if (closing_) return true;
      const bool canWrite = !writing_ && slot(nextToWrite_).state == Job::kEncoded &&
                            slot(nextToWrite_).number == nextToWrite_;
      const bool canEncode = slot(nextToEncode_).state == Job::kQueued && slot(nextToEncode_).number == nextToEncode_;
      return canWrite || canEncode;
    });
    if (closing_) return;
    Job& next = slot(nextToWrite_);
    if (!writing_ && next.state == Job::kEncoded && next.number == nextToWrite_) {
      // Files go out in frame order, one at a time, by whichever worker is free.
      writing_ = true;
      const std::int64_t number = nextToWrite_;
      const bool wanted = next.encoded && !failed_;
      lock.unlock();
      bool ok = false;
      bool shortOfMemory = next.shortOfMemory;
      try {
        ok = wanted && WriteFile(number, next.png);
      } catch (const std::bad_alloc&) {
        shortOfMemory = true;
      }
      lock.lock();
      if (!ok) FailAt(number, shortOfMemory);
      next.state = Job::kFree;
      ++nextToWrite_;
      writing_ = false;
      changed_.notify_all();
      continue;
    }
    Job& job = slot(nextToEncode_);
    if (job.state == Job::kQueued && job.number == nextToEncode_) {
      job.state = Job::kEncoding;
      ++nextToEncode_;
      lock.unlock();
      // A shortage here would end the process, as nothing above this
      // thread could catch it: the frame fails instead.
      bool encoded = false;
      bool shortOfMemory = false;
      try {
        encoded = Encode(job.rgb.empty() ? job.pixels.data() : nullptr, job.rgb.data(), job.png);
      } catch (const std::bad_alloc&) {
        shortOfMemory = true;
      }
      lock.lock();
      job.encoded = encoded;
      job.shortOfMemory = shortOfMemory;
      job.state = Job::kEncoded;
      changed_.notify_all();
    }
  }
}
#endif

bool PngFolder::Finish() {
#ifdef SV_CAPTURE_THREADS
  if (!jobs_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 5 frames taken, nextToWrite_ reaches 6 when the last is out; with none, 1 > 0 ends the
    // wait at once.
    changed_.wait(lock, [&] { return nextToWrite_ > taken_ || (failed_ && !writing_); });
  }
#endif
  return !failed_;
}

}  // namespace sv::capture
