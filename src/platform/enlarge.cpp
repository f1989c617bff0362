#include "platform/enlarge.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/threads.h"

namespace sv {
namespace {

// Outputs below this many pixels are done on one thread: handing work to
// others costs more than it saves there.
constexpr long kPixelsPerThread = 6'000'000;
constexpr int kMostThreads = 4;

// Outputs of more bytes than this are written past the caches (measured
// here: below it the output stays in the last-level cache between frames
// and plain stores are faster; above it each plain store first reads its
// line from memory).
constexpr std::size_t kStreamFromBytes = std::size_t{28} << 20;

// Streamed, one thread writes this many pixels in about 6 ms here, of a
// frame's 14 ms.
constexpr long kStreamedPixelsPerThread = 24'000'000;

// Rows computed on the way out are made in pieces this large, which stay
// in the first-level cache until they are written out.
constexpr std::size_t kPieceBytes = 4096;

constexpr std::uint8_t Expand(unsigned value, unsigned most) {
  return static_cast<std::uint8_t>((value * 255u + most / 2u) / most);
}

struct ChannelTables {
  std::uint8_t five[32];
  std::uint8_t six[64];
};

constexpr ChannelTables MakeChannelTables() {
  ChannelTables t{};
  for (unsigned i = 0; i < 32; ++i) t.five[i] = Expand(i, 31);
  for (unsigned i = 0; i < 64; ++i) t.six[i] = Expand(i, 63);
  return t;
}

constexpr ChannelTables kChannels = MakeChannelTables();

// One step of the smooth stage along one axis: output position `i` of
// `outSize` over the sharp image of `sharpSize` texels, which repeats each
// of the frame's pixels `factor` times. The sample point is the texel
// centre rule of bilinear filtering, clamped at the edges, in 1/256ths.
struct Tap {
  std::uint16_t first;   // the frame's pixel
  std::uint16_t second;  // its neighbour, or the same pixel
  std::uint16_t weight;  // of `second`, 0-255
};

Tap TapAt(int i, int outSize, int factor, int frameSize) {
  const std::int64_t sharpSize = static_cast<std::int64_t>(frameSize) * factor;
  const std::int64_t numerator = (2 * static_cast<std::int64_t>(i) + 1) * sharpSize - outSize;
  Tap tap{0, 0, 0};
  if (numerator <= 0) return tap;
  const std::int64_t at = numerator * 256 / (2 * static_cast<std::int64_t>(outSize));
  std::int64_t texel = at >> 8;
  int weight = static_cast<int>(at & 255);
  if (texel >= sharpSize - 1) {
    texel = sharpSize - 1;
    weight = 0;
  }
  tap.first = static_cast<std::uint16_t>(texel / factor);
  tap.second = static_cast<std::uint16_t>((texel + (weight > 0 ? 1 : 0)) / factor);
  tap.weight = static_cast<std::uint16_t>(tap.second == tap.first ? 0 : weight);
  return tap;
}

// (a * (256 - w) + b * w + 128) >> 8 for each byte of two whole rows: each
// channel of a pixel mixed on its own, in loops plain enough for the
// compiler to do many bytes at once.
void BlendRows(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b, std::uint8_t* __restrict out,
               std::size_t bytes, unsigned w) {
  const unsigned v = 256u - w;
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>((a[i] * v + b[i] * w + 128u) >> 8);
  }
}

// The same with a weight for each pixel, given per byte.
void BlendRowsWeighted(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                       const std::uint16_t* __restrict w, std::uint8_t* __restrict out, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>((a[i] * (256u - w[i]) + b[i] * w[i] + 128u) >> 8);
  }
}

// Copies `bytes` to `to` without taking the lines into the caches, where the
// CPU has such stores; plainly elsewhere. Fence() before others read them.
void StreamBytes(std::uint8_t* __restrict to, const std::uint8_t* __restrict from, std::size_t bytes) {
#if defined(__SSE2__)
  const std::size_t head = std::min(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
  std::memcpy(to, from, head);
  to += head;
  from += head;
  bytes -= head;
  for (; bytes >= 64; bytes -= 64, to += 64, from += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
  }
  for (; bytes >= 16; bytes -= 16, to += 16, from += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
#endif
  std::memcpy(to, from, bytes);
}

// Streamed stores are not ordered with the ones that follow them until this.
void Fence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

std::uint32_t ExpandRgb565(Pixel pixel) {
  return (static_cast<std::uint32_t>(kChannels.five[pixel >> 11]) << 16) |
         (static_cast<std::uint32_t>(kChannels.six[(pixel >> 5) & 63]) << 8) | kChannels.five[pixel & 31];
}

int SharpFactor(int width, int height) {
  return std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
}

EnlargeStyle EnlargeStyleFor(const PictureLayout& layout, bool crt) {
  return EnlargeStyle{layout.scaleAcross, layout.scaleDown, crt};
}

struct Enlarger::Plan {
  int width = 0;
  int height = 0;
  int across = 0;
  int down = 0;
  int wholeAcross = 0;  // the width over 320 when that is whole, else 0
  std::vector<Tap> columns;
  std::vector<std::uint16_t> columnWeights;  // each column's weight, once per byte of its pixel
  std::vector<std::uint32_t> firsts;   // a row's pixels at each column's first and second tap
  std::vector<std::uint32_t> seconds;
  std::vector<Tap> rows;
  std::vector<std::uint8_t> rowUsed;        // frame rows the output reads
  std::vector<std::uint8_t> rowShadedUsed;  // frame rows a scanline copies as they are (no blend down)
  std::vector<std::uint32_t> smoothRows;    // each used frame row, smoothed to the output's width
  std::vector<std::uint32_t> shadedRows;    // those of rowShadedUsed darkened as a scanline, with the look
};

// A few threads that share out one job at a time with the caller.
class Enlarger::Workers {
 public:
  explicit Workers(int extra) {
    // Fewer threads when the system has no more to give (a cap on memory).
    threads_.reserve(static_cast<std::size_t>(std::max(extra, 0)));
    for (int i = 0; i < extra; ++i) {
      std::thread thread;
      if (!StartThread(thread, [this, i] { Serve(i + 1); })) break;
      threads_.push_back(std::move(thread));
    }
  }
  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  int Size() const { return static_cast<int>(threads_.size()) + 1; }

  // Runs job(part, parts) for part 0..parts-1, part 0 on the caller, and
  // returns when all are done. The job is called where it is, never copied,
  // so that handing it over allocates nothing.
  template <typename Job>
  void Run(int parts, const Job& job) {
    Run(parts, [](const void* what, int part, int of) { (*static_cast<const Job*>(what))(part, of); }, &job);
  }

 private:
  using Call = void (*)(const void* job, int part, int parts);

  void Run(int parts, Call call, const void* job) {
    parts = std::min(parts, Size());
    {
      std::lock_guard<std::mutex> lock(mutex_);
      call_ = call;
      job_ = job;
      parts_ = parts;
      pending_ = parts - 1;
      ++generation_;
    }
    wake_.notify_all();
    call(job, 0, parts);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
    call_ = nullptr;
    job_ = nullptr;
  }

  void Serve(int part) {
    std::uint64_t seen = 0;
    for (;;) {
      Call call = nullptr;
      const void* job = nullptr;
      int parts = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        call = call_;
        job = job_;
        parts = parts_;
      }
      if (part >= parts) continue;
      call(job, part, parts);
      std::lock_guard<std::mutex> lock(mutex_);
      if (--pending_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Call call_ = nullptr;
  const void* job_ = nullptr;
  int parts_ = 0;
  int pending_ = 0;
  std::uint64_t generation_ = 0;
  bool quit_ = false;
};

Enlarger::Enlarger(int maxThreads, std::size_t streamFromBytes)
    : maxThreads_(maxThreads), streamFromBytes_(streamFromBytes > 0 ? streamFromBytes : kStreamFromBytes) {}
Enlarger::~Enlarger() = default;

bool Enlarger::Streamed(int width, int height) const {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(std::uint32_t) >
         streamFromBytes_;
}

void Enlarger::Prepare(int width, int height, int across, int down) {
  if (plan_ && plan_->width == width && plan_->height == height && plan_->across == across && plan_->down == down) {
    return;
  }
  auto plan = std::make_unique<Plan>();
  plan->width = width;
  plan->height = height;
  plan->across = across;
  plan->down = down;
  plan->columns.resize(static_cast<std::size_t>(width));
  for (int x = 0; x < width; ++x) plan->columns[static_cast<std::size_t>(x)] = TapAt(x, width, across, kScreenWidth);
  if (width % kScreenWidth == 0 && width / kScreenWidth == across) plan->wholeAcross = across;
  plan->firsts.resize(static_cast<std::size_t>(width));
  plan->seconds.resize(static_cast<std::size_t>(width));
  plan->columnWeights.resize(static_cast<std::size_t>(width) * 4);
  for (int x = 0; x < width; ++x) {
    for (int byte = 0; byte < 4; ++byte) {
      plan->columnWeights[static_cast<std::size_t>(x) * 4 + byte] = plan->columns[static_cast<std::size_t>(x)].weight;
    }
  }
  plan->rows.resize(static_cast<std::size_t>(height));
  plan->rowUsed.assign(kScreenHeight, 0);
  plan->rowShadedUsed.assign(kScreenHeight, 0);
  for (int y = 0; y < height; ++y) {
    const Tap tap = TapAt(y, height, down, kScreenHeight);
    plan->rows[static_cast<std::size_t>(y)] = tap;
    plan->rowUsed[tap.first] = 1;
    if (tap.weight != 0) plan->rowUsed[tap.second] = 1;
    if (tap.weight == 0 && (y & 1) != 0) plan->rowShadedUsed[tap.first] = 1;
  }
  plan->smoothRows.assign(static_cast<std::size_t>(width) * kScreenHeight, 0);
  plan_ = std::move(plan);

  const long pixels = static_cast<long>(width) * height;
  int threads = static_cast<int>(std::min<long>(kMostThreads, 1 + pixels / kPixelsPerThread));
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  if (cores > 0) threads = std::min(threads, cores);
  if (maxThreads_ > 0) threads = std::min(threads, maxThreads_);
  // Written past the caches, one thread keeps up with memory at 3840x2880:
  // a second one made the frame hardly sooner and cost a quarter more CPU.
  // Larger outputs get another thread for each such share, so that the
  // frame stays well within its 14 ms.
  if (Streamed(width, height)) {
    threads = std::min(threads, static_cast<int>(1 + pixels / kStreamedPixelsPerThread));
  }
  threadsUsed_ = std::max(1, threads);
  if (threadsUsed_ > 1 && (!workers_ || workers_->Size() < threadsUsed_)) {
    workers_.reset();
    workers_ = std::make_unique<Workers>(threadsUsed_ - 1);
  }
  if (workers_) threadsUsed_ = std::min(threadsUsed_, workers_->Size());
}

void Enlarger::Enlarge(const Pixel* frame, const PixelRows& out, const EnlargeStyle& style) {
  if (out.width <= 0 || out.height <= 0 || out.pixels == nullptr) return;
  const int sharp = SharpFactor(out.width, out.height);
  Prepare(out.width, out.height, style.scaleAcross > 0 ? style.scaleAcross : sharp,
          style.scaleDown > 0 ? style.scaleDown : sharp);
  // The glow is worked out on the frame's own pixels, so it costs the same
  // at any size.
  const std::uint32_t* glowed = nullptr;
  if (style.crt) {
    glowed_.resize(kScreenPixels);
    glow_.Glow(frame, glowed_.data());
    glowed = glowed_.data();
  }
  const bool scanlines = style.crt;
  const Plan& plan = *plan_;
  const std::size_t width = static_cast<std::size_t>(out.width);
  const std::size_t rowBytes = width * sizeof(std::uint32_t);
  std::uint32_t* smooth = plan_->smoothRows.data();
  if (scanlines) plan_->shadedRows.resize(plan.smoothRows.size());
  std::uint32_t* shaded = plan_->shadedRows.data();
  const bool stream = Streamed(out.width, out.height);

  // Across first, for each frame row the output reads...
  auto across = [&](int part, int parts) {
    std::uint32_t line[kScreenWidth];
    for (int r = kScreenHeight * part / parts; r < kScreenHeight * (part + 1) / parts; ++r) {
      if (plan.rowUsed[static_cast<std::size_t>(r)] == 0) continue;
      if (glowed != nullptr) {
        std::memcpy(line, glowed + static_cast<std::size_t>(r) * kScreenWidth, sizeof line);
      } else {
        const Pixel* in = frame + static_cast<std::size_t>(r) * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) line[x] = ExpandRgb565(in[x]);
      }
      std::uint32_t* to = smooth + static_cast<std::size_t>(r) * width;
      if (plan.wholeAcross > 0) {
        // A whole number of output pixels per frame pixel: nothing to blend.
        std::uint32_t* at = to;
        for (int x = 0; x < kScreenWidth; ++x) at = std::fill_n(at, plan.wholeAcross, line[x]);
      } else {
        // Each column's two frame pixels side by side, then one blend of
        // the two rows, many bytes at a time.
        std::uint32_t* first = plan_->firsts.data();
        std::uint32_t* second = plan_->seconds.data();
        for (std::size_t x = 0; x < width; ++x) {
          const Tap& t = plan.columns[x];
          first[x] = line[t.first];
          second[x] = line[t.second];
        }
        BlendRowsWeighted(reinterpret_cast<const std::uint8_t*>(first),
                          reinterpret_cast<const std::uint8_t*>(second), plan.columnWeights.data(),
                          reinterpret_cast<std::uint8_t*>(to), rowBytes);
      }
      // A scanline that repeats the row is darkened once here rather than
      // on each of the output rows that show it.
      if (scanlines && plan.rowShadedUsed[static_cast<std::size_t>(r)] != 0) {
        ShadeRow(reinterpret_cast<const std::uint8_t*>(to),
                 reinterpret_cast<std::uint8_t*>(shaded + static_cast<std::size_t>(r) * width), rowBytes);
      }
    }
  };
  // ...then down, each output row from one or two of those, written once.
  auto down = [&](int part, int parts) {
    alignas(64) std::uint8_t piece[kPieceBytes];
    const int from = static_cast<int>(static_cast<long>(out.height) * part / parts);
    const int to = static_cast<int>(static_cast<long>(out.height) * (part + 1) / parts);
    for (int y = from; y < to; ++y) {
      const Tap& t = plan.rows[static_cast<std::size_t>(y)];
      auto* row = reinterpret_cast<std::uint8_t*>(out.pixels + static_cast<std::ptrdiff_t>(y) * out.pitch);
      const bool dark = scanlines && (y & 1) != 0;
      if (t.weight == 0) {
        const std::uint32_t* source = (dark ? shaded : smooth) + static_cast<std::size_t>(t.first) * width;
        if (stream) {
          StreamBytes(row, reinterpret_cast<const std::uint8_t*>(source), rowBytes);
        } else {
          std::memcpy(row, source, rowBytes);
        }
        continue;
      }
      const auto* a = reinterpret_cast<const std::uint8_t*>(smooth + static_cast<std::size_t>(t.first) * width);
      const auto* b = reinterpret_cast<const std::uint8_t*>(smooth + static_cast<std::size_t>(t.second) * width);
      if (!stream) {
        BlendRows(a, b, row, rowBytes, t.weight);
        // Darkened while the row is still in the cache.
        if (dark) ShadeRow(row, row, rowBytes);
        continue;
      }
      for (std::size_t at = 0; at < rowBytes; at += kPieceBytes) {
        const std::size_t bytes = std::min(kPieceBytes, rowBytes - at);
        BlendRows(a + at, b + at, piece, bytes, t.weight);
        if (dark) ShadeRow(piece, piece, bytes);
        StreamBytes(row + at, piece, bytes);
      }
    }
    if (stream) Fence();
  };

  // The first pass is 200 short rows at most: sharing it out would cost
  // more in hand-overs than it saves.
  across(0, 1);
  if (threadsUsed_ > 1 && workers_) {
    workers_->Run(threadsUsed_, down);
  } else {
    down(0, 1);
  }
}

void EnlargeFrame(const Pixel* frame, const PixelRows& out, const EnlargeStyle& style) {
  Enlarger enlarger(1);
  enlarger.Enlarge(frame, out, style);
}

}  // namespace sv
