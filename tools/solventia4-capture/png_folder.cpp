#include "png_folder.h"

#include <algorithm>
#include <sched.h>

#include "encoders.h"
#include "common/files.h"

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

PngFolder::PngFolder(std::string dir, int workers, int level) : dir_(std::move(dir)), level_(level) {
#ifdef SV_CAPTURE_THREADS
  if (workers > 0) {
    // Enough frames in flight that no worker waits for the drawing, and a
    // bound on the memory they take.
    jobs_.resize(static_cast<std::size_t>(workers) * 2 + 2);
    for (Job& job : jobs_) job.pixels.resize(kScreenPixels);
    for (int i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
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

void PngFolder::Fail(const std::string& why) {
  if (!failed_) error_ = why;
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
    Fail("cannot write " + PngFrameName(dir_, number));
    return false;
  }
  return true;
}

#ifdef SV_CAPTURE_THREADS
void PngFolder::Work() {
  const auto size = static_cast<std::int64_t>(jobs_.size());
  auto slot = [&](std::int64_t number) -> Job& { return jobs_[static_cast<std::size_t>((number - 1) % size)]; };
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] {
      const bool canWrite = !writing_ && slot(nextToWrite_).state == Job::kEncoded &&
                            slot(nextToWrite_).number == nextToWrite_;
      const bool canEncode = slot(nextToEncode_).state == Job::kQueued && slot(nextToEncode_).number == nextToEncode_;
      return closing_ || canWrite || canEncode;
    });
    if (closing_) return;
    Job& next = slot(nextToWrite_);
    if (!writing_ && next.state == Job::kEncoded && next.number == nextToWrite_) {
      // Files go out in frame order, one at a time, by whichever worker is free.
      writing_ = true;
      const std::int64_t number = nextToWrite_;
      const bool wanted = next.encoded && !failed_;
      lock.unlock();
      const bool ok = wanted && WriteFile(number, next.png);
      lock.lock();
      if (!ok) Fail("cannot write " + PngFrameName(dir_, number));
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
      job.encoded = Encode(job.rgb.empty() ? job.pixels.data() : nullptr, job.rgb.data(), job.png);
      lock.lock();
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
    changed_.wait(lock, [&] { return nextToWrite_ > taken_ || (failed_ && !writing_); });
  }
#endif
  return !failed_;
}

}  // namespace sv::capture
