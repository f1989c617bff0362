// The 320x200 frame enlarged on the CPU the way the GPU path shows it:
// blocky pixels at the largest whole factor that fits, then one smooth
// (bilinear, edge-clamped) step to the final size. Used where presenting
// through a GPU would cost more than it saves, and wherever the picture
// "as shown" is wanted as pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/frame.h"
#include "platform/crt_look.h"
#include "platform/frame_pacing.h"

namespace sv {

// A block of 32-bit pixels 0x00RRGGBB (XRGB8888): width x height, rows
// `pitch` pixels apart.
struct PixelRows {
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;
  int width = 0;
  int height = 0;
};

// The 8-bit value of a 5- or 6-bit channel, as a GPU reads RGB565
// (c / 31 or c / 63 of full scale, rounded).
std::uint32_t ExpandRgb565(Pixel pixel);

// The whole-factor step for an output of width x height: the largest
// factor at which 320x200 fits both ways, at least 1.
int SharpFactor(int width, int height);

// How an enlargement is made: the whole factors of the blocky first step
// across and down (0: SharpFactor's), and whether the CRT look is laid over
// the result (crt_look.h).
struct EnlargeStyle {
  int scaleAcross = 0;
  int scaleDown = 0;
  bool crt = false;
};

// The style that shows a picture laid out as `layout`.
EnlargeStyle EnlargeStyleFor(const PictureLayout& layout, bool crt);

// Enlarges frames to one output size after another. It keeps its column
// and row tables between calls of the same size, and for large outputs
// splits the work over a few threads of its own.
class Enlarger {
 public:
  // `maxThreads` 0: as many as the output's size calls for (up to 4, and
  // no more than the machine has). Outputs of more than `streamFromBytes`
  // bytes (0: a size measured to be past the last-level cache) are written
  // past the caches.
  explicit Enlarger(int maxThreads = 0, std::size_t streamFromBytes = 0);
  ~Enlarger();
  Enlarger(const Enlarger&) = delete;
  Enlarger& operator=(const Enlarger&) = delete;

  // Writes the enlarged `frame` over all of `out`.
  void Enlarge(const Pixel* frame, const PixelRows& out, const EnlargeStyle& style = {});

  // The threads the last call used.
  int ThreadsUsed() const { return threadsUsed_; }

 private:
  struct Plan;
  class Workers;
  void Prepare(int width, int height, int across, int down);
  bool Streamed(int width, int height) const;

  int maxThreads_;
  std::size_t streamFromBytes_;
  int threadsUsed_ = 1;
  std::unique_ptr<Plan> plan_;
  std::unique_ptr<Workers> workers_;
  FrameGlow glow_;
  std::vector<std::uint32_t> glowed_;  // the frame with the CRT look's glow
};

// One enlargement with no kept state, on the calling thread.
void EnlargeFrame(const Pixel* frame, const PixelRows& out, const EnlargeStyle& style = {});

}  // namespace sv
