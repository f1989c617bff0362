// --png: every frame a file, DIR/000001.png and on. Frames do not depend on
// each other, so they are encoded by a pool of workers while the show draws
// the next ones; the files are still written one after another in frame
// order, so a stopped capture leaves the first frames and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/frame.h"

#ifndef __EMSCRIPTEN__
#define SV_CAPTURE_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace sv::capture {

// Encoders the machine gives this process: one per core it may run on.
int DefaultPngWorkers();

class PngFolder {
 public:
  // With 0 workers every frame is encoded and written inside Take().
  // `level` is zlib's, 0-9.
  PngFolder(std::string dir, int workers, int level);
  ~PngFolder();
  PngFolder(const PngFolder&) = delete;
  PngFolder& operator=(const PngFolder&) = delete;

  // Queues the next frame (a copy is taken). False once a file could not be
  // written; Error() then says which.
  bool Take(const Pixel* pixels) { return Queue(pixels, nullptr); }
  // The same from 8-bit RGB (kScreenPixels * 3 samples).
  bool TakeRgb(const std::uint8_t* rgb) { return Queue(nullptr, rgb); }
  // Waits until every frame taken is in its file.
  bool Finish();
  const std::string& Error() const { return error_; }

 private:
  struct Job {
    enum State { kFree, kQueued, kEncoding, kEncoded } state = kFree;
    std::int64_t number = 0;
    std::vector<Pixel> pixels;
    std::vector<std::uint8_t> rgb;  // or the frame as 8-bit RGB, when not empty
    std::vector<std::uint8_t> png;
    bool encoded = false;
    bool shortOfMemory = false;  // encoding it ran out of memory
  };
  bool Queue(const Pixel* pixels, const std::uint8_t* rgb);
  bool Encode(const Pixel* pixels, const std::uint8_t* rgb, std::vector<std::uint8_t>& png) const;
  bool WriteFile(std::int64_t number, const std::vector<std::uint8_t>& png);
  // Frame `number` could not be encoded or written; said without memory.
  void FailAt(std::int64_t number, bool shortOfMemory);

  std::string dir_;
  int level_;
  std::int64_t taken_ = 0;
  std::string error_;
  bool failed_ = false;
  std::vector<Job> jobs_;  // a ring: frame n in jobs_[(n - 1) % size]
  std::vector<std::uint8_t> png_;  // without workers, each frame's file in turn
#ifdef SV_CAPTURE_THREADS
  void Work();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> workers_;
  std::int64_t nextToEncode_ = 1;
  std::int64_t nextToWrite_ = 1;
  bool writing_ = false;
  bool closing_ = false;
#endif
};

}  // namespace sv::capture
