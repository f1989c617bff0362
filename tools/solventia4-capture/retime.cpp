#include "retime.h"

#include <algorithm>
#include <cmath>

namespace sv::capture {
namespace {

// The sRGB curve, both ways, on values from 0 to 1.
double DecodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

struct SrgbTables {
  std::array<double, 256> linear{};
  // threshold[v]: the least linear value shown as v (v = 1 ... 255): the
  // middle between v - 1 and v on the sRGB scale.
  std::array<double, 256> threshold{};
  SrgbTables() {
    for (int v = 0; v < 256; ++v) linear[static_cast<std::size_t>(v)] = DecodeSrgb(v / 255.0);
    for (int v = 1; v < 256; ++v) threshold[static_cast<std::size_t>(v)] = DecodeSrgb((v - 0.5) / 255.0);
  }
};

const SrgbTables& Tables() {
  static const SrgbTables tables;
  return tables;
}

}  // namespace

Retimer::Retimer(double drawnFps, double outputFps, bool blend, Sink sink)
    : drawnFps_(drawnFps), outputFps_(outputFps), blend_(blend), sink_(std::move(sink)) {
  if (blend_) {
    mix_.assign(static_cast<std::size_t>(kScreenPixels) * 3, 0.0);
    rgb_.resize(mix_.size());
  }
}

std::int64_t Retimer::OutputsFor(std::int64_t drawn, double drawnFps, double outputFps) {
  // Output k exists while its start, k * drawnFps, lies before the end of
  // the drawn frames, drawn * outputFps (whole numbers for whole rates).
  const double end = static_cast<double>(drawn) * outputFps;
  auto k = static_cast<std::int64_t>(std::ceil(end / drawnFps));
  while (k > 0 && static_cast<double>(k - 1) * drawnFps >= end) --k;
  while (static_cast<double>(k) * drawnFps < end) ++k;
  return k;
}

double Retimer::Linear(std::uint8_t value) { return Tables().linear[value]; }

std::uint8_t Retimer::Encoded(double linear) {
  const auto& t = Tables().threshold;
  return static_cast<std::uint8_t>(std::upper_bound(t.begin() + 1, t.end(), linear) - t.begin() - 1);
}

void Retimer::Take(const Pixel* pixels) {
  const double begin = static_cast<double>(drawn_) * outputFps_;
  const double end = static_cast<double>(drawn_ + 1) * outputFps_;
  ++drawn_;
  if (!blend_) {
    // Every output frame whose time falls in this frame's.
    while (static_cast<double>(next_) * drawnFps_ < end) {
      sink_(OutputFrame{pixels, nullptr});
      ++next_;
    }
    return;
  }
  const auto& linear = Tables().linear;
  while (static_cast<double>(next_) * drawnFps_ < end) {
    const double outBegin = static_cast<double>(next_) * drawnFps_;
    const double outEnd = static_cast<double>(next_ + 1) * drawnFps_;
    const double weight = (std::min(end, outEnd) - std::max(begin, outBegin)) / drawnFps_;
    for (int i = 0; i < kScreenPixels; ++i) {
      const Rgb8 c = WidenRgb565(pixels[i]);
      double* m = &mix_[static_cast<std::size_t>(i) * 3];
      m[0] += weight * linear[c.r];
      m[1] += weight * linear[c.g];
      m[2] += weight * linear[c.b];
    }
    weight_ += weight;
    if (outEnd > end) break;  // the output frame goes on into the next drawn one
    EmitMix();
  }
}

void Retimer::EmitMix() {
  for (std::size_t i = 0; i < mix_.size(); ++i) {
    rgb_[i] = Encoded(mix_[i] / weight_);
    mix_[i] = 0.0;
  }
  weight_ = 0.0;
  ++next_;
  sink_(OutputFrame{nullptr, rgb_.data()});
}

void Retimer::Finish() {
  // The drawn frames ended inside the last output frame's time: it is the
  // mix of what was shown of it.
  if (blend_ && weight_ > 0.0) EmitMix();
}

}  // namespace sv::capture
