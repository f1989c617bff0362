#include "music_synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

namespace sv::data::music {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Drums are made at 44100 Hz; relative note 29 and finetune -28 make C-4
// play them back at 44092 Hz, near enough.
constexpr double kDrumRate = 44100.0;
constexpr std::int8_t kDrumRelativeNote = 29;
constexpr std::int8_t kDrumFinetune = -28;

// Tonal samples hold whole cycles of 64 or 128 frames. At C-4 a sample
// plays at 8363 Hz times 2^(relative note / 12), so 64 frames a cycle with
// relative note 12 (or 128 with 24) give 261.3 Hz, middle C.
constexpr int kShortPeriod = 64;
constexpr std::int8_t kShortRelativeNote = 12;
constexpr int kLongPeriod = 128;
constexpr std::int8_t kLongRelativeNote = 24;

class Noise {
 public:
  explicit Noise(std::uint32_t seed) : state_(seed) {}
  // Uniform in [-1, 1).
  double Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return double(state_ >> 8) / double(1 << 23) - 1.0;
  }
  int Below(int n) { return int((Next() + 1.0) * 0.5 * n) % n; }

 private:
  std::uint32_t state_;
};

// One-pole filters, enough to shape noise.
class LowPass {
 public:
  explicit LowPass(double cutoff, double rate) : a_(1.0 - std::exp(-kTwoPi * cutoff / rate)) {}
  double operator()(double x) { return y_ += a_ * (x - y_); }

 private:
  double a_;
  double y_ = 0.0;
};

class HighPass {
 public:
  explicit HighPass(double cutoff, double rate) : low_(cutoff, rate) {}
  double operator()(double x) { return x - low_(x); }

 private:
  LowPass low_;
};

// Scales to the given peak (fraction of full scale) and rounds to 16 bits.
std::vector<std::int16_t> Normalize(const std::vector<double>& wave, double peak) {
  double largest = 1e-9;
  for (double v : wave) largest = std::max(largest, std::abs(v));
  std::vector<std::int16_t> out(wave.size());
  const double scale = peak * 32767.0 / largest;
  for (std::size_t i = 0; i < wave.size(); ++i) out[i] = std::int16_t(std::lround(wave[i] * scale));
  return out;
}

// Short linear fades at both ends so one-shot samples start and stop
// without a click.
void FadeEdges(std::vector<double>& wave, std::size_t in, std::size_t out) {
  in = std::min(in, wave.size());
  out = std::min(out, wave.size());
  for (std::size_t i = 0; i < in; ++i) wave[i] *= double(i) / double(in);
  for (std::size_t i = 0; i < out; ++i) wave[wave.size() - 1 - i] *= double(i) / double(out);
}

// A sum of sine partials over a loop of n frames. Every partial makes a
// whole number of cycles in the loop, so the loop joins seamlessly; slightly
// different cycle counts give the slow beating of detuned oscillators.
struct Partial {
  int cycles;
  double amplitude;
  int phase;  // in table steps, 0..n-1
};

std::vector<double> RenderLoop(int n, const std::vector<Partial>& partials) {
  std::vector<double> table(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) table[std::size_t(i)] = std::sin(kTwoPi * i / n);
  std::vector<double> out(static_cast<std::size_t>(n), 0.0);
  for (const Partial& p : partials) {
    std::int64_t index = p.phase;
    for (int i = 0; i < n; ++i) {
      out[std::size_t(i)] += p.amplitude * table[std::size_t(index)];
      index += p.cycles;
      if (index >= n) index -= n;
    }
  }
  return out;
}

// Sawtooth partials of one oscillator, rounded off above `soft` harmonics,
// kept below the loop's Nyquist limit.
void AddSaw(std::vector<Partial>& partials, int n, int cycles, double gain, int harmonics, double soft, double tilt,
            Noise& noise) {
  for (int h = 1; h <= harmonics && h * cycles < n / 2; ++h) {
    const double a = gain / std::pow(double(h), tilt) / (1.0 + (h / soft) * (h / soft));
    partials.push_back({h * cycles, a, noise.Below(n)});
  }
}

xm::Instrument Make(const char* name, std::vector<std::int16_t> data, std::int8_t relative_note,
                    std::int8_t finetune) {
  xm::Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = std::move(data);
  ins.sample.relative_note = relative_note;
  ins.sample.finetune = finetune;
  return ins;
}

void LoopWhole(xm::Sample& s) {
  s.loop = xm::Loop::kForward;
  s.loop_start = 0;
  s.loop_length = std::uint32_t(s.data.size());
}

xm::Envelope Env(std::vector<xm::EnvelopePoint> points, int sustain = -1) {
  xm::Envelope e;
  e.points = std::move(points);
  e.sustain = sustain;
  return e;
}

// Kick: a sine falling fast from 160 Hz to 46 Hz with a short click.
xm::Instrument Kick() {
  const std::size_t n = std::size_t(0.38 * kDrumRate);
  std::vector<double> w(n);
  Noise noise(0x1234567u);
  LowPass click_filter(3000.0, kDrumRate);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kDrumRate;
    const double f = 46.0 + 114.0 * std::exp(-t / 0.028);
    phase += kTwoPi * f / kDrumRate;
    const double body = std::sin(phase) * std::exp(-t / 0.16);
    const double click = click_filter(noise.Next()) * std::exp(-t / 0.003) * 1.5;
    w[i] = std::tanh(1.6 * (body + click));
  }
  FadeEdges(w, 8, 400);
  return Make("kick", Normalize(w, 0.95), kDrumRelativeNote, kDrumFinetune);
}

// Snare: a short drum tone under a longer burst of bright noise.
xm::Instrument Snare() {
  const std::size_t n = std::size_t(0.28 * kDrumRate);
  std::vector<double> w(n);
  Noise noise(0x2345678u);
  HighPass bright(900.0, kDrumRate);
  LowPass soften(9000.0, kDrumRate);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kDrumRate;
    phase += kTwoPi * (180.0 + 40.0 * std::exp(-t / 0.01)) / kDrumRate;
    const double tone = std::sin(phase) * std::exp(-t / 0.045) * 0.7;
    const double rattle = soften(bright(noise.Next())) * std::exp(-t / 0.075) * 1.1;
    w[i] = std::tanh(1.3 * (tone + rattle));
  }
  FadeEdges(w, 4, 300);
  return Make("snare", Normalize(w, 0.92), kDrumRelativeNote, kDrumFinetune);
}

// Hi-hats: noise with everything below a few kHz taken away.
std::vector<double> HatNoise(std::size_t n, double decay, std::uint32_t seed) {
  std::vector<double> w(n);
  Noise noise(seed);
  HighPass a(6000.0, kDrumRate), b(6000.0, kDrumRate);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kDrumRate;
    w[i] = b(a(noise.Next())) * std::exp(-t / decay);
  }
  return w;
}

xm::Instrument ClosedHat() {
  auto w = HatNoise(std::size_t(0.09 * kDrumRate), 0.018, 0x3456789u);
  FadeEdges(w, 2, 100);
  auto ins = Make("closed hat", Normalize(w, 0.85), kDrumRelativeNote, kDrumFinetune);
  ins.sample.panning = 150;
  return ins;
}

xm::Instrument OpenHat() {
  auto w = HatNoise(std::size_t(0.42 * kDrumRate), 0.13, 0x456789Au);
  FadeEdges(w, 2, 800);
  auto ins = Make("open hat", Normalize(w, 0.85), kDrumRelativeNote, kDrumFinetune);
  ins.sample.panning = 150;
  return ins;
}

// Crash: steady metallic noise, looped; the volume envelope makes the long
// decay, so eight bits are enough.
xm::Instrument Crash() {
  const std::size_t n = std::size_t(0.9 * kDrumRate);
  std::vector<double> w(n, 0.0);
  Noise noise(0x56789ABu);
  HighPass a(3500.0, kDrumRate), b(2500.0, kDrumRate);
  // A few square waves at unrelated pitches give the metallic ring.
  struct Ring {
    double f, phase;
  };
  std::vector<Ring> rings;
  for (int k = 0; k < 8; ++k) rings.push_back({3200.0 + 5200.0 * (noise.Next() + 1.0) * 0.5, 0.0});
  for (std::size_t i = 0; i < n; ++i) {
    double metal = 0.0;
    for (Ring& r : rings) {
      r.phase += kTwoPi * r.f / kDrumRate;
      metal += std::sin(r.phase) >= 0.0 ? 1.0 : -1.0;
    }
    w[i] = b(a(noise.Next() + metal * 0.06));
  }
  // Crossfade the end into the start so the loop does not click.
  const std::size_t fade = 2000;
  for (std::size_t i = 0; i < fade; ++i) {
    const double k = double(i) / double(fade);
    w[n - fade + i] = w[n - fade + i] * (1.0 - k) + w[i] * k;
  }
  w.erase(w.begin(), w.begin() + std::ptrdiff_t(fade));
  auto ins = Make("crash", Normalize(w, 0.85), kDrumRelativeNote, kDrumFinetune);
  ins.sample.sixteen_bit = false;
  LoopWhole(ins.sample);
  ins.sample.panning = 104;
  ins.volume_envelope = Env({{0, 64}, {5, 46}, {24, 26}, {60, 12}, {120, 4}, {170, 0}});
  return ins;
}

// Noise for risers and sweeps: band-limited so pitch slides are heard.
xm::Instrument NoiseWash() {
  const std::size_t n = 16384;
  std::vector<double> w(n);
  Noise noise(0x6789ABCu);
  HighPass hp(500.0, kDrumRate);
  LowPass lp(2500.0, kDrumRate), lp2(2500.0, kDrumRate);
  for (std::size_t i = 0; i < n + 2000; ++i) {
    const double v = lp2(lp(hp(noise.Next())));
    if (i >= 2000) w[i - 2000] = v;  // skip the filters' settling
  }
  const std::size_t fade = 1500;
  for (std::size_t i = 0; i < fade; ++i) {
    const double k = double(i) / double(fade);
    w[n - fade + i] = w[n - fade + i] * (1.0 - k) + w[i] * k;
  }
  w.erase(w.begin(), w.begin() + std::ptrdiff_t(fade));
  auto ins = Make("noise", Normalize(w, 0.9), kDrumRelativeNote - 12, kDrumFinetune);
  ins.sample.sixteen_bit = false;
  LoopWhole(ins.sample);
  return ins;
}

// Bass: a sawtooth whose brightness falls away in the first quarter second
// and then sustains in a loop of the mellow tone.
xm::Instrument Bass() {
  constexpr int kAttack = kLongPeriod * 64;
  constexpr int kLoop = kLongPeriod * 4;
  constexpr int kHarmonics = 60;
  Noise noise(0x789ABCDu);
  std::vector<double> table(kLongPeriod);
  for (int i = 0; i < kLongPeriod; ++i) table[std::size_t(i)] = std::sin(kTwoPi * i / kLongPeriod);
  double bright[kHarmonics + 1], steady[kHarmonics + 1];
  int phase[kHarmonics + 1];
  for (int h = 1; h <= kHarmonics; ++h) {
    bright[h] = 1.0 / h;
    steady[h] = 1.0 / h / (1.0 + (h / 5.0) * (h / 5.0));
    phase[h] = noise.Below(kLongPeriod);
  }
  steady[1] += 0.35;  // a little sub weight under the mellow tone
  bright[1] += 0.35;
  const double tau = 0.25 * kAttack;
  const double floor = std::exp(-double(kAttack) / tau);
  std::vector<double> w(std::size_t(kAttack + kLoop));
  for (int i = 0; i < kAttack + kLoop; ++i) {
    const double env = i < kAttack ? (std::exp(-i / tau) - floor) / (1.0 - floor) : 0.0;
    double v = 0.0;
    for (int h = 1; h <= kHarmonics; ++h) {
      const double a = steady[h] + (bright[h] - steady[h]) * env;
      v += a * table[std::size_t((h * i + phase[h]) % kLongPeriod)];
    }
    w[std::size_t(i)] = v;
  }
  auto ins = Make("bass", Normalize(w, 0.9), kLongRelativeNote, 0);
  ins.sample.loop = xm::Loop::kForward;
  ins.sample.loop_start = kAttack;
  ins.sample.loop_length = kLoop;
  ins.volume_envelope = Env({{0, 64}, {3, 56}, {12, 46}, {24, 42}}, 3);
  ins.fadeout = 0x0C00;
  return ins;
}

// Lead: three detuned sawtooths beating against each other.
xm::Instrument Lead() {
  constexpr int kCycles = 100;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0x89ABCDEu);
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, 24, 14.0, 1.0, noise);
  AddSaw(partials, n, kCycles + 1, 0.6, 24, 14.0, 1.0, noise);
  AddSaw(partials, n, kCycles - 1, 0.6, 24, 14.0, 1.0, noise);
  auto ins = Make("lead", Normalize(RenderLoop(n, partials), 0.9), kShortRelativeNote, 0);
  LoopWhole(ins.sample);
  ins.volume_envelope = Env({{0, 24}, {2, 64}, {8, 54}, {24, 46}}, 3);
  ins.fadeout = 0x0300;
  ins.vibrato_type = 0;
  ins.vibrato_sweep = 48;
  ins.vibrato_depth = 3;
  ins.vibrato_rate = 14;
  return ins;
}

// Pad: five soft, slowly beating oscillators with a slow swell.
xm::Instrument Pad() {
  constexpr int kCycles = 128;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0x9ABCDEFu);
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, 14, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles + 1, 0.8, 14, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles - 1, 0.8, 14, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles + 2, 0.5, 14, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles - 2, 0.5, 14, 5.0, 1.3, noise);
  // Quieter than the others: three of them play at once.
  auto ins = Make("pad", Normalize(RenderLoop(n, partials), 0.68), kShortRelativeNote, 0);
  LoopWhole(ins.sample);
  ins.volume_envelope = Env({{0, 0}, {14, 50}, {30, 64}}, 2);
  ins.fadeout = 0x0180;
  return ins;
}

// Stab: bright sawtooths with their octave, cut short by the envelope.
xm::Instrument Stab() {
  constexpr int kCycles = 100;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0xABCDEF1u);
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, 28, 20.0, 1.0, noise);
  AddSaw(partials, n, kCycles + 1, 0.6, 28, 20.0, 1.0, noise);
  AddSaw(partials, n, 2 * kCycles, 0.5, 15, 12.0, 1.0, noise);
  AddSaw(partials, n, 2 * kCycles - 1, 0.35, 15, 12.0, 1.0, noise);
  auto ins = Make("stab", Normalize(RenderLoop(n, partials), 0.9), kShortRelativeNote, 0);
  LoopWhole(ins.sample);
  ins.volume_envelope = Env({{0, 64}, {3, 44}, {8, 20}, {14, 7}, {22, 0}});
  return ins;
}

// Pluck: a hollow square-like tone whose upper harmonics die first.
xm::Instrument Pluck() {
  constexpr int kHarmonics = 24;
  const double rate = 8363.0 * 2.0;  // sample rate at C-4
  const std::size_t n = std::size_t(0.7 * rate);
  Noise noise(0xBCDEF12u);
  std::vector<double> table(kShortPeriod);
  for (int i = 0; i < kShortPeriod; ++i) table[std::size_t(i)] = std::sin(kTwoPi * i / kShortPeriod);
  double amp[kHarmonics + 1], decay[kHarmonics + 1];
  int phase[kHarmonics + 1];
  for (int h = 1; h <= kHarmonics; ++h) {
    amp[h] = (h % 2 ? 1.0 : 0.35) / h;
    decay[h] = 4.0 + 0.9 * h;
    phase[h] = noise.Below(kShortPeriod);
  }
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    double v = 0.0;
    for (int h = 1; h <= kHarmonics; ++h) {
      v += amp[h] * std::exp(-t * decay[h]) * table[std::size_t((h * int(i) + phase[h]) % kShortPeriod)];
    }
    w[i] = v;
  }
  FadeEdges(w, 24, 600);
  auto ins = Make("pluck", Normalize(w, 0.9), kShortRelativeNote, 0);
  ins.sample.panning = 96;
  return ins;
}

}  // namespace

std::vector<xm::Instrument> SynthesizeInstruments() {
  std::vector<xm::Instrument> all;
  all.push_back(Kick());
  all.push_back(Snare());
  all.push_back(ClosedHat());
  all.push_back(OpenHat());
  all.push_back(Crash());
  all.push_back(NoiseWash());
  all.push_back(Bass());
  all.push_back(Lead());
  all.push_back(Pad());
  all.push_back(Stab());
  all.push_back(Pluck());
  return all;
}

}  // namespace sv::data::music
