/*
 * Adds a moving three-channel plasma to a background picture and packs the sums as RGB565. Setup
 * bakes one sine wave into byte tables, each already scaled or folded for its use. Draw first
 * reduces whatever depends on the column and the two phases to bytes, then builds each row's
 * colour offsets by chained lookups, and last steps the phases for the next frame. Setup must come
 * before Draw, which indexes the picture planes directly.
 */
#include "effects/picture_plasma.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace sv {

void PicturePlasmaEffect::Setup(const SetupEnv& env) {
  constexpr double pi = std::numbers::pi;
  // One period is 256 entries; the 64 extra ones repeat its first quarter, so wave_[n + 64] reads
  // a cosine for n up to 255 without wrapping.
  for (int k = 0; k < 320; ++k) wave_[k] = static_cast<std::int32_t>(255 * std::sin(k * pi / 128));
  for (int n = 0; n < 256; ++n) {
    const std::int32_t w = wave_[n];
    forms_.magnitude[n] = static_cast<std::uint8_t>(std::abs(w));
    forms_.low[n] = static_cast<std::uint8_t>(w & 255);
    forms_.sixteenth[n] = static_cast<std::int8_t>(w >> 4);
    forms_.quarter[n] = static_cast<std::int8_t>(w >> 2);
    forms_.magnitudeQuarter[n] = static_cast<std::uint8_t>(std::abs(w) >> 2);
    // A quarter-height cosine turned over around 128: field[0] is 128 - 63 = 65, and field[128] is
    // 128 + 64 = 192, as -255 >> 2 rounds down to -64.
    forms_.field[n] = static_cast<std::uint8_t>(128 - (wave_[n + 64] >> 2));
  }
  // The draw reads 64000 pixels row by row; a missing or smaller picture
  // shows the plasma over black.
  picture_ = LoadPlanePicture(env.pictures, kPlasmaBackground);
}

void PicturePlasmaEffect::Draw(FrameBuffer frame) {
  const std::int32_t* w = wave_.data();
  const std::int32_t c1 = forwardPhase_;
  const std::int32_t c2 = backwardPhase_;
  // Everything that depends on the column and the counters only.
  for (int c = 0; c < kScreenWidth; ++c) {
    const std::int32_t k = (c1 + 3 * c) & 255;
    const std::int32_t m = (c2 - c) & 255;
    const std::int32_t p = w[k + 64];
    const std::int32_t q = w[m];
    columns_.echo[c] = static_cast<std::uint8_t>(q);
    columns_.inner[c] = static_cast<std::uint8_t>(p + c);
    columns_.swing[c] = static_cast<std::uint8_t>(p);
    // 8 * c1 moves this term 16 entries a frame; the byte cast wraps it.
    columns_.outer[c] = static_cast<std::uint8_t>(8 * c1 + w[(q + c) & 255]);
    columns_.field[c] = static_cast<std::uint8_t>(q + k);
    columns_.redShift[c] = static_cast<std::uint8_t>(p - m);
    columns_.blueShift[c] = static_cast<std::uint8_t>(c + k);
  }
  const WaveForms& f = forms_;
  const ColumnTerms& col = columns_;
  for (int r = 0; r < kScreenHeight; ++r) {
    // Every index below is taken & 255, so byte sums serve. The shade's
    // (4 x channel + a) >> 2 is channel + (a >> 2), so the offsets come
    // quartered from the tables.
    const std::uint8_t row = static_cast<std::uint8_t>(r);
    for (int c = 0; c < kScreenWidth; ++c) {
      // Each result shifts the index of the next lookup, which bends the bands. eHigh stays within
      // -16..15 and q2Low within -64..63.
      const std::uint8_t absE = f.magnitude[static_cast<std::uint8_t>(row + col.echo[c])];
      const std::uint8_t inner = f.low[static_cast<std::uint8_t>(absE + col.inner[c])];
      const std::int32_t eHigh = f.sixteenth[static_cast<std::uint8_t>(col.outer[c] + inner)];
      const std::int32_t q2Low = f.quarter[static_cast<std::uint8_t>(col.swing[c] - row)];
      const std::uint8_t field = f.field[static_cast<std::uint8_t>(eHigh + q2Low + col.field[c])];
      addRed_[c] = f.magnitudeQuarter[static_cast<std::uint8_t>(col.redShift[c] + field)];
      // field lies in 65..192, the wave's falling half, so green runs from 63 down to -64 and can
      // darken the picture; red and blue use magnitudes and only brighten.
      addGreen_[c] = f.quarter[field];
      addBlue_[c] = f.magnitudeQuarter[static_cast<std::uint8_t>(row + col.blueShift[c])];
    }
    const int at = r * kScreenWidth;
    const std::uint8_t* rp = picture_.red.data() + at;
    const std::uint8_t* gp = picture_.green.data() + at;
    const std::uint8_t* bp = picture_.blue.data() + at;
    Pixel* out = frame.data() + at;
    // Red and blue saturate at 255; a negative green keeps its low bits.
    for (int c = 0; c < kScreenWidth; ++c) {
      const std::int32_t red = std::min(255, rp[c] + addRed_[c]);
      const std::int32_t green = std::min(255, gp[c] + addGreen_[c]);
      const std::int32_t blue = std::min(255, bp[c] + addBlue_[c]);
      out[c] = PackRgb565(static_cast<unsigned>(red), static_cast<unsigned>(green), static_cast<unsigned>(blue));
    }
  }
  // The mask also wraps below zero: 1 - 3 becomes 254. The pair of phases repeats after 256 draws.
  forwardPhase_ = (forwardPhase_ + 2) & 255;
  backwardPhase_ = (backwardPhase_ - 3) & 255;
}

// Tables and phases stay, so after another Setup the motion continues where it stopped.
void PicturePlasmaEffect::Release() { picture_ = {}; }

}  // namespace sv
