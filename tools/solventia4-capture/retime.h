// --video-fps: the drawn frames (at the capture clock) turned into frames at
// another rate. Output frame k, at k/N s from the clip's start, is the
// newest drawn frame due by then, as a screen refreshing N times a second
// would show it; or, with --blend, the mix of every drawn frame shown
// during [k/N, (k+1)/N), each weighted by its share of that time, mixed in
// linear light (sRGB decoded, summed, encoded again) to 8-bit RGB.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/frame.h"

namespace sv::capture {

// One output frame: the drawn frame itself, or a mix as 8-bit RGB
// (kScreenPixels * 3 samples). Exactly one of them is set.
struct OutputFrame {
  const Pixel* pixels = nullptr;
  const std::uint8_t* rgb = nullptr;
};

class Retimer {
 public:
  using Sink = std::function<void(const OutputFrame&)>;
  // `drawnFps` frames come in, `outputFps` go out.
  Retimer(double drawnFps, double outputFps, bool blend, Sink sink);

  // The next drawn frame.
  void Take(const Pixel* pixels);
  // The last output frame, when the drawn ones end inside its time.
  void Finish();

  // Output frames for `drawn` frames: ceil(drawn * outputFps / drawnFps).
  static std::int64_t OutputsFor(std::int64_t drawn, double drawnFps, double outputFps);

  // 8-bit sRGB to linear light and back (the nearest 8-bit value).
  static double Linear(std::uint8_t value);
  static std::uint8_t Encoded(double linear);

 private:
  void EmitMix();

  // Times are counted in units of 1 / (drawnFps * outputFps) s: drawn frame
  // j covers [j * outputFps, (j + 1) * outputFps), output frame k
  // [k * drawnFps, (k + 1) * drawnFps).
  double drawnFps_, outputFps_;
  bool blend_;
  Sink sink_;
  std::int64_t drawn_ = 0, next_ = 0;  // drawn frames taken; the next output frame
  std::vector<double> mix_;            // the next output's weighted linear RGB
  double weight_ = 0.0;                // and the sum of its weights
  std::vector<std::uint8_t> rgb_;
};

}  // namespace sv::capture
