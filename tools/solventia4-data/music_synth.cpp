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
  int phase;     // in table steps, 0..n-1
  int harmonic;  // of its oscillator, for filters that follow the pitch
};

// The partials for `length` frames, each weighted by gain(harmonic, frame).
template <typename Gain>
std::vector<double> Render(int n, const std::vector<Partial>& partials, std::size_t length, Gain gain) {
  std::vector<double> table(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) table[std::size_t(i)] = std::sin(kTwoPi * i / n);
  std::vector<double> out(length, 0.0);
  for (const Partial& p : partials) {
    std::int64_t index = p.phase;
    for (std::size_t i = 0; i < length; ++i) {
      out[i] += p.amplitude * gain(p.harmonic, i) * table[std::size_t(index)];
      index += p.cycles;
      if (index >= n) index -= n;
    }
  }
  return out;
}

constexpr auto kFlat = [](int, std::size_t) { return 1.0; };

std::vector<double> RenderLoop(int n, const std::vector<Partial>& partials) {
  return Render(n, partials, std::size_t(n), kFlat);
}

// The highest harmonic of an oscillator of `cycles` per loop of n frames
// (played at `rate` for C-4) that stays under 20 kHz, where the output
// would fold it back, up to the song's highest note for the instrument.
int HarmonicLimit(int n, int cycles, double rate, int topNote) {
  const double top = double(cycles) / n * rate * std::pow(2.0, (topNote - 49) / 12.0);
  return std::max(1, int(20000.0 / top));
}

// Sawtooth partials of one oscillator, rounded off above `soft` harmonics,
// kept below the loop's own Nyquist limit and under `limit` harmonics.
void AddSaw(std::vector<Partial>& partials, int n, int cycles, double gain, int limit, double soft, double tilt,
            Noise& noise) {
  for (int h = 1; h <= limit && h * cycles < n / 2; ++h) {
    const double a = gain / std::pow(double(h), tilt) / (1.0 + (h / soft) * (h / soft));
    partials.push_back({.cycles = h * cycles, .amplitude = a, .phase = noise.Below(n), .harmonic = h});
  }
}

// Band-limited pulse of duty `duty`: the difference of two sawtooths, so
// every harmonic keeps its phase relation to the others.
void AddPulse(std::vector<Partial>& partials, int n, int cycles, double gain, int limit, double duty, Noise& noise) {
  const int offset = noise.Below(n);
  for (int h = 1; h <= limit && h * cycles < n / 2; ++h) {
    const double a = gain * std::sin(std::numbers::pi * h * duty) / h;
    // A cosine partial, its start shifted along with the fundamental's.
    const int phase = int((std::int64_t(n) / 4 + std::int64_t(h) * offset) % n);
    partials.push_back({.cycles = h * cycles, .amplitude = a, .phase = phase, .harmonic = h});
  }
}

// Where a wave crosses zero going up within [from, from + span): of the
// frames next to a crossing, the one nearest zero.
std::size_t UpwardCrossing(const std::vector<double>& w, std::size_t from, std::size_t span) {
  std::size_t best = from;
  double bestValue = 1e300;
  for (std::size_t i = std::max<std::size_t>(from, 1); i < w.size() && i < from + span; ++i) {
    if (!(w[i - 1] < 0.0 && w[i] >= 0.0)) continue;
    for (std::size_t k : {i - 1, i}) {
      if (k >= from && std::abs(w[k]) < bestValue) {
        bestValue = std::abs(w[k]);
        best = k;
      }
    }
  }
  return best;
}

// A whole loop turned to start where it crosses zero; it still joins.
void StartAtCrossing(std::vector<double>& loop) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < loop.size(); ++i) {
    if (loop[i - 1] < 0.0 && loop[i] >= 0.0 && std::abs(loop[i]) < std::abs(loop[best])) best = i;
  }
  std::rotate(loop.begin(), loop.begin() + std::ptrdiff_t(best), loop.end());
}

// A stretch of noise made into a loop that does not click: its end
// crossfaded into its first `fade` frames, which then go, and the rest
// turned to start at a zero crossing.
void LoopNoise(std::vector<double>& w, std::size_t fade) {
  const std::size_t n = w.size();
  for (std::size_t i = 0; i < fade; ++i) {
    const double k = double(i) / double(fade);
    w[n - fade + i] = w[n - fade + i] * (1.0 - k) + w[i] * k;
  }
  w.erase(w.begin(), w.begin() + std::ptrdiff_t(fade));
  StartAtCrossing(w);
}

// Opens a sound over `frames` frames from silence: a short attack instead
// of a click.
void FadeIn(std::vector<double>& wave, std::size_t frames) {
  frames = std::min(frames, wave.size());
  for (std::size_t i = 0; i < frames; ++i) wave[i] *= double(i) / double(frames);
}

xm::Instrument Make(const char* name, std::vector<std::int16_t> data, std::int8_t relativeNote,
                    std::int8_t finetune) {
  xm::Instrument ins;
  ins.name = name;
  ins.sample.name = name;
  ins.sample.data = std::move(data);
  ins.sample.relativeNote = relativeNote;
  ins.sample.finetune = finetune;
  return ins;
}

void LoopWhole(xm::Sample& s) {
  s.loop = xm::Loop::kForward;
  s.loopStart = 0;
  s.loopLength = std::uint32_t(s.data.size());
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
  LowPass clickFilter(3000.0, kDrumRate);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kDrumRate;
    const double f = 46.0 + 114.0 * std::exp(-t / 0.028);
    phase += kTwoPi * f / kDrumRate;
    const double body = std::sin(phase) * std::exp(-t / 0.16);
    const double click = clickFilter(noise.Next()) * std::exp(-t / 0.003) * 1.5;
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
  // A few square waves at unrelated pitches give the metallic ring; each is
  // built from its odd harmonics below 20 kHz, so none folds back.
  struct Ring {
    double f, phase;
  };
  std::vector<Ring> rings;
  for (int k = 0; k < 8; ++k) rings.push_back({3200.0 + 5200.0 * (noise.Next() + 1.0) * 0.5, 0.0});
  for (std::size_t i = 0; i < n; ++i) {
    double metal = 0.0;
    for (Ring& r : rings) {
      r.phase += kTwoPi * r.f / kDrumRate;
      for (int h = 1; h * r.f < 20000.0; h += 2) metal += 4.0 / std::numbers::pi * std::sin(h * r.phase) / h;
    }
    w[i] = b(a(noise.Next() + metal * 0.06));
  }
  LoopNoise(w, 2000);
  auto ins = Make("crash", Normalize(w, 0.85), kDrumRelativeNote, kDrumFinetune);
  ins.sample.sixteenBit = false;
  LoopWhole(ins.sample);
  ins.sample.panning = 104;
  ins.volumeEnvelope = Env({{0, 64}, {5, 46}, {24, 26}, {60, 12}, {120, 4}, {170, 0}});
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
  LoopNoise(w, 1500);
  auto ins = Make("noise", Normalize(w, 0.9), kDrumRelativeNote - 12, kDrumFinetune);
  ins.sample.sixteenBit = false;
  LoopWhole(ins.sample);
  return ins;
}

// A tonal sample: `attack` (the sound's opening, `frames` long, made by
// `render`) followed by a loop of whole cycles that begins where the
// steady tone crosses zero. The opening fades in over a few milliseconds.
struct Tonal {
  std::vector<double> wave;
  std::size_t loopStart;
};

Tonal AttackAndLoop(std::vector<double> wave, std::size_t attack, std::size_t loop, std::size_t fadeInFrames) {
  // `wave` holds the attack and then at least two loops: the loop may
  // start anywhere in the first.
  const std::size_t start = UpwardCrossing(wave, attack, loop);
  wave.resize(start + loop);
  FadeIn(wave, fadeInFrames);
  return {std::move(wave), start};
}

// The instrument for such a sample, at middle C like the other tonal ones.
xm::Instrument Looped(const char* name, const Tonal& t, std::size_t loop, std::int8_t relativeNote) {
  auto ins = Make(name, Normalize(t.wave, 0.9), relativeNote, 0);
  ins.sample.loop = xm::Loop::kForward;
  ins.sample.loopStart = std::uint32_t(t.loopStart);
  ins.sample.loopLength = std::uint32_t(loop);
  return ins;
}

// Bass: a sawtooth whose brightness falls away in the first quarter second
// and then sustains in a loop of the mellow tone.
xm::Instrument Bass() {
  constexpr int kAttack = kLongPeriod * 64;
  constexpr int kLoop = kLongPeriod * 4;
  constexpr int kHarmonics = 60;
  Noise noise(0x789ABCDu);
  std::vector<Partial> partials;
  AddSaw(partials, kLongPeriod, 1, 1.0, kHarmonics, 1e9, 1.0, noise);
  // A little sub weight under the tone.
  partials.push_back({.cycles = 1, .amplitude = 0.35, .phase = partials[0].phase, .harmonic = 1});
  const double tau = 0.25 * kAttack;
  const double floor = std::exp(-double(kAttack) / tau);
  auto gain = [&](int h, std::size_t i) {
    const double steady = 1.0 / (1.0 + (h / 5.0) * (h / 5.0));
    if (h == 1 || i >= std::size_t(kAttack)) return h == 1 ? 1.0 : steady;
    const double env = (std::exp(-double(i) / tau) - floor) / (1.0 - floor);
    return steady + (1.0 - steady) * env;
  };
  Tonal t = AttackAndLoop(Render(kLongPeriod, partials, kAttack + 2 * kLoop, gain), kAttack, kLoop, 48);
  auto ins = Looped("bass", t, kLoop, kLongRelativeNote);
  ins.volumeEnvelope = Env({{0, 64}, {3, 56}, {12, 46}, {24, 42}}, 3);
  ins.fadeout = 0x0C00;
  return ins;
}

// The highest notes the song gives each tonal instrument.
constexpr int kLeadTop = 77;   // E-6
constexpr int kPluckTop = 75;  // D-6
constexpr int kStabTop = 67;   // F#5
constexpr int kPadTop = 55;    // F#4
constexpr double kShortRate = 8363.0 * 2.0;

// Lead: three detuned sawtooths through a filter that opens in a tenth of
// a second and settles half-way, then holds in the loop.
xm::Instrument Lead() {
  constexpr int kCycles = 100;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0x89ABCDEu);
  const int limit = HarmonicLimit(n, kCycles + 1, kShortRate, kLeadTop);
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, limit, 1e9, 1.0, noise);
  AddSaw(partials, n, kCycles + 1, 0.6, limit, 1e9, 1.0, noise);
  AddSaw(partials, n, kCycles - 1, 0.6, limit, 1e9, 1.0, noise);
  const std::size_t attack = std::size_t(0.45 * kShortRate);
  auto cutoff = [&](std::size_t i) {
    const double t = double(std::min(i, attack)) / kShortRate;
    if (t < 0.09) return 1.5 + (12.0 - 1.5) * t / 0.09;
    return 6.0 + 6.0 * std::exp(-(t - 0.09) / 0.08);
  };
  auto gain = [&](int h, std::size_t i) {
    const double x = h / cutoff(i);
    return 1.0 / std::sqrt(1.0 + x * x * x * x);
  };
  Tonal t = AttackAndLoop(Render(n, partials, attack + 2 * n, gain), attack, n, 40);
  auto ins = Looped("lead", t, n, kShortRelativeNote);
  ins.volumeEnvelope = Env({{0, 64}, {8, 56}, {24, 48}}, 2);
  ins.fadeout = 0x0300;
  ins.vibrato = {.sweep = 48, .depth = 3, .rate = 14};
  return ins;
}

// Pulse: two narrow pulses a little apart in pitch, a hollow, reedy lead.
xm::Instrument Pulse() {
  constexpr int kCycles = 100;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0x1A2B3C4u);
  const int limit = HarmonicLimit(n, kCycles + 1, kShortRate, kLeadTop);
  std::vector<Partial> partials;
  AddPulse(partials, n, kCycles, 1.0, limit, 0.22, noise);
  AddPulse(partials, n, kCycles + 1, 0.7, limit, 0.30, noise);
  auto ins = Looped("pulse", AttackAndLoop(Render(n, partials, 64 + 2 * n, kFlat), 64, n, 40), n, kShortRelativeNote);
  ins.volumeEnvelope = Env({{0, 64}, {4, 52}, {20, 44}}, 2);
  ins.fadeout = 0x0400;
  ins.vibrato = {.sweep = 64, .depth = 2, .rate = 12};
  return ins;
}

// Pad: five soft, slowly beating oscillators with a slow swell.
xm::Instrument Pad() {
  constexpr int kCycles = 128;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0x9ABCDEFu);
  const int limit = std::min(14, HarmonicLimit(n, kCycles + 2, kShortRate, kPadTop));
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, limit, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles + 1, 0.8, limit, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles - 1, 0.8, limit, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles + 2, 0.5, limit, 5.0, 1.3, noise);
  AddSaw(partials, n, kCycles - 2, 0.5, limit, 5.0, 1.3, noise);
  std::vector<double> loop = RenderLoop(n, partials);
  StartAtCrossing(loop);
  // Quieter than the others: three of them play at once.
  auto ins = Make("pad", Normalize(loop, 0.68), kShortRelativeNote, 0);
  LoopWhole(ins.sample);
  ins.volumeEnvelope = Env({{0, 0}, {14, 50}, {30, 64}}, 2);
  ins.fadeout = 0x0180;
  return ins;
}

// Stab: bright sawtooths with their octave, cut short by the envelope.
xm::Instrument Stab() {
  constexpr int kCycles = 100;
  constexpr int n = kShortPeriod * kCycles;
  Noise noise(0xABCDEF1u);
  const int limit = std::min(28, HarmonicLimit(n, kCycles + 1, kShortRate, kStabTop));
  const int octaveLimit = std::min(15, HarmonicLimit(n, 2 * kCycles, kShortRate, kStabTop));
  std::vector<Partial> partials;
  AddSaw(partials, n, kCycles, 1.0, limit, 20.0, 1.0, noise);
  AddSaw(partials, n, kCycles + 1, 0.6, limit, 20.0, 1.0, noise);
  AddSaw(partials, n, 2 * kCycles, 0.5, octaveLimit, 12.0, 1.0, noise);
  AddSaw(partials, n, 2 * kCycles - 1, 0.35, octaveLimit, 12.0, 1.0, noise);
  auto ins = Looped("stab", AttackAndLoop(Render(n, partials, 40 + 2 * n, kFlat), 40, n, 32), n, kShortRelativeNote);
  ins.volumeEnvelope = Env({{0, 64}, {3, 44}, {8, 20}, {14, 7}, {22, 0}});
  return ins;
}

// Pluck: a hollow square-like tone whose upper harmonics die first.
xm::Instrument Pluck() {
  const int harmonics = std::min(24, HarmonicLimit(kShortPeriod, 1, kShortRate, kPluckTop));
  const std::size_t n = std::size_t(0.7 * kShortRate);
  Noise noise(0xBCDEF12u);
  std::vector<Partial> partials;
  for (int h = 1; h <= harmonics; ++h) {
    const double amplitude = (h % 2 ? 1.0 : 0.35) / h;
    partials.push_back({.cycles = h, .amplitude = amplitude, .phase = noise.Below(kShortPeriod), .harmonic = h});
  }
  auto decay = [](int h, std::size_t i) {
    const double t = double(i) / kShortRate;
    return std::exp(-t * (4.0 + 0.9 * h));
  };
  std::vector<double> w = Render(kShortPeriod, partials, n, decay);
  FadeEdges(w, 24, 600);
  auto ins = Make("pluck", Normalize(w, 0.9), kShortRelativeNote, 0);
  ins.sample.panning = 96;
  return ins;
}

// Bell: a struck tone whose partials sit at the ratios of a small bell
// (the octave, and three above it off the harmonic series), the higher
// ones dying first.
xm::Instrument Bell() {
  struct BellPartial {
    double ratio, amplitude, decay;
  };
  static constexpr BellPartial kPartials[] = {
      {1.0, 1.0, 1.1}, {2.0, 0.45, 0.8}, {2.76, 0.16, 0.4}, {4.07, 0.08, 0.25}, {5.40, 0.05, 0.16},
  };
  const double f0 = kShortRate / kShortPeriod;  // middle C at C-4
  const std::size_t n = std::size_t(1.3 * kShortRate);
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kShortRate;
    double v = 0.0;
    for (const BellPartial& p : kPartials) v += p.amplitude * std::exp(-t / p.decay) * std::sin(kTwoPi * f0 * p.ratio * t);
    w[i] = v;
  }
  FadeEdges(w, 24, 800);
  auto ins = Make("bell", Normalize(w, 0.9), kShortRelativeNote, 0);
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
  all.push_back(Pulse());
  all.push_back(Bell());
  return all;
}

}  // namespace sv::data::music
