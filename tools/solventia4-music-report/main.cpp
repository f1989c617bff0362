// solventia4-music-report: plays a module the way the show does (libxmp,
// 44100 Hz stereo, 16 bits, the player's default settings) until the show
// would stop it, 255 frames after the song passes order 17, row 0, and
// prints what a listener would notice: each order's level, the onset at
// every row where the picture changes, how wide the mix is and how quietly
// it ends. Optionally writes what it played as a WAV file, for a loudness
// meter or a spectrogram.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "driver/schedule.h"

namespace sv::report {
namespace {

constexpr int kRate = 44100;
constexpr int kEndPosition = kLastScheduledPosition;  // the closing fade starts past it
constexpr int kFadeFrames = kEndFadeFrames;

// One entry per rendered player frame, so several consecutive ticks share the same order and row.
// The start counts stereo frames; its left sample sits at index 2 * start in the PCM vector.
struct Tick {
  long start;  // first sample frame
  int order, row;
};

// The rows where the picture changes (the schedule's cuts), with what
// changes there.
const char* WhatChanges(const Cut& cut) {
  switch (cut.kind) {
    case Cut::kChapter:
      switch (kChapters[static_cast<std::size_t>(cut.chapter)].kind) {
        case ChapterKind::kPicture: return "fog picture";
        case ChapterKind::kFadeIn: return "fade-in";
        case ChapterKind::kClosingFade: return "closing fade";
        default: return "effect";
      }
    case Cut::kTitleCard: return "title card";
    case Cut::kGreeting: return "greeting";
    case Cut::kGreetingOff: return "greeting off";
    case Cut::kOverlay: return "overlay";
    case Cut::kOverlayOff: return "overlay off";
  }
  return "";
}

// The floor of 1e-20 turns silence into a finite -200 dB instead of minus infinity, so later
// differences and comparisons stay usable.
double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// Highest sample of either channel over [from, to), in dBFS.
double PeakDb(const std::vector<std::int16_t>& pcm, long from, long to) {
  // Starting at 1 rather than 0 keeps the logarithm finite; a silent or empty range reads about
  // -90.3 dBFS.
  int peak = 1;
  for (long i = 2 * std::max(from, 0L); i < 2 * std::min(to, long(pcm.size() / 2)); ++i) {
    // Widening to int first matters for -32768, whose absolute value does not fit in 16 bits.
    peak = std::max(peak, std::abs(int(pcm[std::size_t(i)])));
  }
  return 20.0 * std::log10(peak / 32768.0);
}

// Mean power of both channels over [from, to), full scale = 0 dB.
double Power(const std::vector<std::int16_t>& pcm, long from, long to) {
  // Clamping lets callers ask for windows that reach past either end of the piece; the mean is
  // then taken over the frames that exist.
  from = std::max(from, 0L);
  to = std::min(to, long(pcm.size() / 2));
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (long i = 2 * from; i < 2 * to; ++i) sum += double(pcm[std::size_t(i)]) * pcm[std::size_t(i)];
  // Divides by the number of samples, two per frame, then by full scale squared. A constant level
  // of 16384 gives 0.25, or about -6 dB.
  return sum / double(2 * (to - from)) / (32768.0 * 32768.0);
}

// Writes the lowest byte first whatever the host's byte order, as RIFF requires.
void PutU32(std::ofstream& f, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xFF));
}
void PutU16(std::ofstream& f, unsigned v) {
  f.put(char(v & 0xFF));
  f.put(char((v >> 8) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) return false;
  const auto bytes = std::uint32_t(pcm.size() * 2);
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make 36.
  PutU32(f, 36 + bytes);
  f.write("WAVEfmt ", 8);
  // A 16-byte format body follows: PCM, two channels, frame rate, bytes per second, 4 bytes per
  // stereo frame and 16 bits per sample. The byte rate and frame size must change together with
  // the sample layout.
  PutU32(f, 16);
  PutU16(f, 1);
  PutU16(f, 2);
  PutU32(f, kRate);
  PutU32(f, kRate * 4);
  PutU16(f, 4);
  PutU16(f, 16);
  f.write("data", 4);
  PutU32(f, bytes);
  for (std::int16_t v : pcm) PutU16(f, unsigned(std::uint16_t(v)));
  return bool(f);
}

// In-place radix-2 FFT; the size is a power of two.
void Fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  // Reorders the input by bit-reversed index, with j counting upwards from the top bit. For n = 8,
  // i = 1, 2, 3, 4 gives j = 4, 2, 6, 1. Swapping only when i < j exchanges each pair once;
  // without that test the second swap would undo the first.
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  // Merges neighbouring transforms of len / 2 into one of len, which relies on the reordering
  // above. The result is not scaled, so the caller has to divide by the size itself.
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi / double(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1.0;
      for (std::size_t k = 0; k < len / 2; ++k) {
        // Both inputs are copied before either slot is overwritten, since the two outputs need
        // both of them.
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wk *= w;
      }
    }
  }
}

// A spectrogram of the mid signal as a binary PPM, `width` columns over
// the whole piece, `height` rows from 16 kHz at the top down to 30 Hz on a
// logarithmic scale, levels from -100 to -10 dB in a dark-to-bright ramp.
bool WriteSpectrogram(const std::string& path, const std::vector<std::int16_t>& pcm, int width, int height) {
  constexpr std::size_t kSize = 4096;
  const long frames = long(pcm.size() / 2);
  std::vector<double> window(kSize);
  // A Hann window, which fades each block to zero at its edges to limit leakage between bins. Its
  // mean of 0.5 enters the level scaling further down.
  for (std::size_t i = 0; i < kSize; ++i) window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(kSize));
  std::vector<std::uint8_t> image(std::size_t(width) * std::size_t(height) * 3);
  std::vector<std::complex<double>> buffer(kSize);
  // The input is real, so the upper half of the spectrum mirrors the lower and only the lower half
  // is kept.
  std::vector<double> power(kSize / 2);
  for (int x = 0; x < width; ++x) {
    // Several transforms per column, their power averaged.
    std::fill(power.begin(), power.end(), 0.0);
    const long from = long(double(x) * double(frames) / width), to = long(double(x + 1) * double(frames) / width);
    int count = 0;
    // Blocks overlap by half. The count == 0 test forces at least one transform even for a column
    // that spans no frames, so the later division by count is valid. A 100 s piece at 1700 columns
    // has about 2594 frames per column and gets two transforms.
    for (long at = from; at < to || count == 0; at += long(kSize / 2), ++count) {
      for (std::size_t i = 0; i < kSize; ++i) {
        // The block is centred on its time, so at the start and end of the piece it reaches
        // outside the samples; those places count as zero.
        const long k = at + long(i) - long(kSize / 2);
        // Dividing the sum of two channels by 65536 both averages them and scales the result to
        // the range -1 to 1.
        const double v = k >= 0 && k < frames ? (pcm[std::size_t(2 * k)] + pcm[std::size_t(2 * k + 1)]) / 65536.0 : 0.0;
        buffer[i] = v * window[i];
      }
      Fft(buffer);
      for (std::size_t b = 0; b < kSize / 2; ++b) power[b] += std::norm(buffer[b]);
    }
    for (int y = 0; y < height; ++y) {
      // The band of this pixel row, and the strongest bin in it.
      const double fHigh = 30.0 * std::pow(16000.0 / 30.0, double(height - y) / height);
      const double fLow = 30.0 * std::pow(16000.0 / 30.0, double(height - y - 1) / height);
      // Bins are about 10.8 Hz wide, wider than a pixel row at the bottom of the scale, so at
      // least one bin is taken. At 400 rows the lowest covers about 30 to 30.5 Hz; both edges fall
      // in bin 2, and b1 becomes 3.
      const auto b0 = std::size_t(fLow * kSize / kRate), b1 = std::max(b0 + 1, std::size_t(fHigh * kSize / kRate));
      double p = 0.0;
      for (std::size_t b = b0; b < b1 && b < power.size(); ++b) p = std::max(p, power[b]);
      // A full-scale sine centred on a bin peaks at kSize / 4 after the window, so dividing by
      // kSize squared over 16 puts it at 0 dB.
      const double db = Db(p / count / (kSize * kSize / 16.0));
      const double v = std::clamp((db + 100.0) / 90.0, 0.0, 1.0);
      std::uint8_t* px = &image[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      // Red is full from v = 0.625, and green rises from 0.375 to 1. Blue climbs to 0.63 at v =
      // 0.35, where its two formulas meet, then falls and recovers above 0.8, which ends the ramp
      // in a pale yellow.
      px[0] = std::uint8_t(255.0 * std::clamp(v * 1.6, 0.0, 1.0));
      px[1] = std::uint8_t(255.0 * std::clamp(v * 1.6 - 0.6, 0.0, 1.0));
      px[2] = std::uint8_t(255.0 * std::clamp(v < 0.35 ? v * 1.8 : 0.63 - (v - 0.35) + std::max(0.0, v - 0.8) * 3.0, 0.0, 1.0));
    }
  }
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << "P6\n" << width << " " << height << "\n255\n";
  f.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  return bool(f);
}

// The channels of the score the report reads, as the data builder writes
// them: the lead, the voices that answer it, the pads that hold the chord.
constexpr int kSnareChannel = 1, kLeadChannel = 7;
constexpr int kMelodyChannels[] = {7, 8, 9, 17};  // lead, harmony, echo, bell
constexpr int kPadChannels[] = {10, 11, 12};
constexpr int kStepsPerBar = 16;  // bars start on row 1 of an order

const xmp_event& EventAt(const xmp_module& mod, int order, int channel, int row) {
  const int pattern = mod.xxo[order];
  return mod.xxt[mod.xxp[pattern]->index[channel]]->event[row];
}
bool IsNote(const xmp_event& e) { return e.note > 0 && e.note <= XMP_MAX_KEYS; }
// Note delay, EDx, in either effect column.
bool Delayed(const xmp_event& e) {
  return (e.fxt == 0x0E && (e.fxp >> 4) == 0x0D && (e.fxp & 15) > 0) ||
         (e.f2t == 0x0E && (e.f2p >> 4) == 0x0D && (e.f2p & 15) > 0);
}

struct Note {
  int order, row, pitch, volume;  // volume: the column's 1-64, or 64 when empty
  unsigned chord;                 // pitch classes the pads hold, bit n for class n
};

// The notes of one channel through orders 0-16 in song order, each with the
// chord the pads hold under it.
std::vector<Note> NotesOf(const xmp_module& mod, int channel) {
  std::vector<Note> notes;
  int pad[3] = {-1, -1, -1};
  for (int order = 0; order < std::min(mod.len, 17); ++order) {
    for (int row = 0; row < mod.xxp[mod.xxo[order]]->rows; ++row) {
      for (int v = 0; v < 3; ++v) {
        const xmp_event& e = EventAt(mod, order, kPadChannels[v], row);
        if (IsNote(e)) pad[v] = (e.note - 1) % 12;
        if (e.note == XMP_KEY_OFF) pad[v] = -1;
      }
      const xmp_event& e = EventAt(mod, order, channel, row);
      if (!IsNote(e)) continue;
      unsigned chord = 0;
      for (int p : pad) chord |= p >= 0 ? 1u << p : 0u;
      notes.push_back({order, row, e.note, e.vol > 0 ? e.vol - 1 : 64, chord});
    }
  }
  return notes;
}

// What a listener follows in the tune, read from the score itself: how the
// lead moves, how it phrases, where the theme's head comes back, and the
// orders that swing.
void ReportScore(const xmp_module& mod) {
  const std::vector<Note> lead = NotesOf(mod, kLeadChannel);
  // Intervals between neighbouring notes of one order.
  int intervals = 0, steps = 0, leaps = 0, repeats = 0;
  int weak = 0, weakOutside = 0, chordTones = 0, pitched = 0;
  for (std::size_t i = 0; i < lead.size(); ++i) {
    const Note& n = lead[i];
    const int step = (n.row + kStepsPerBar - 1) % kStepsPerBar;
    if (n.chord != 0) {
      ++pitched;
      const bool inside = (n.chord >> ((n.pitch - 1) % 12)) & 1;
      chordTones += inside;
      if (step % 4 != 0) {
        ++weak;
        weakOutside += !inside;
      }
    }
    if (i == 0 || lead[i - 1].order != n.order) continue;
    const int d = std::abs(n.pitch - lead[i - 1].pitch);
    ++intervals;
    steps += d == 1 || d == 2;
    leaps += d >= 3;
    repeats += d == 0;
  }
  std::printf("\nthe lead (channel %d), from the score: %zu notes\n", kLeadChannel + 1, lead.size());
  std::printf("  intervals: %.0f %% steps (1-2 semitones), %.0f %% leaps (3 or more), %.0f %% repeated notes\n",
              100.0 * steps / std::max(intervals, 1), 100.0 * leaps / std::max(intervals, 1),
              100.0 * repeats / std::max(intervals, 1));
  std::printf("  chord tones %.0f %% of the notes over a chord; off the beat, %.0f %% are not in the chord (%d of %d)\n",
              100.0 * chordTones / std::max(pitched, 1), 100.0 * weakOutside / std::max(weak, 1), weakOutside, weak);
  // Phrasing: the loudness levels (the volume column) within each bar.
  int bars = 0, phrased = 0;
  for (std::size_t i = 0; i < lead.size();) {
    const int bar = (lead[i].order * 256 + lead[i].row + kStepsPerBar - 1) / kStepsPerBar;
    std::vector<int> levels;
    std::size_t j = i;
    for (; j < lead.size() && (lead[j].order * 256 + lead[j].row + kStepsPerBar - 1) / kStepsPerBar == bar; ++j) {
      if (std::find(levels.begin(), levels.end(), lead[j].volume) == levels.end()) levels.push_back(lead[j].volume);
    }
    ++bars;
    phrased += levels.size() >= 2;
    i = j;
  }
  std::printf("  bars with two loudness levels or more: %d of %d (%.0f %%)\n", phrased, bars, 100.0 * phrased / std::max(bars, 1));

  // The theme's head: the intervals of the first five notes the lead plays
  // in order 4, the drop, found again (at any pitch) on a melodic channel.
  std::vector<int> head;
  for (std::size_t i = 0; i < lead.size() && head.size() < 4; ++i) {
    if (lead[i].order == 4 && i > 0 && lead[i - 1].order == 4) head.push_back(lead[i].pitch - lead[i - 1].pitch);
  }
  std::printf("  the theme's head (intervals");
  for (int d : head) std::printf(" %+d", d);
  std::printf(") in orders 6-14:");
  int returns = 0;
  for (int order = 6; order <= 14 && !head.empty(); ++order) {
    const char* where = nullptr;
    for (int channel : kMelodyChannels) {
      if (channel >= mod.chn) continue;
      std::vector<int> pitches;
      for (const Note& n : NotesOf(mod, channel)) {
        if (n.order == order) pitches.push_back(n.pitch);
      }
      for (std::size_t k = 0; k + head.size() < pitches.size() && !where; ++k) {
        bool same = true;
        for (std::size_t h = 0; h < head.size(); ++h) same = same && pitches[k + h + 1] - pitches[k + h] == head[h];
        if (same) where = channel == kLeadChannel ? "lead" : channel == 17 ? "bell" : channel == 9 ? "echo" : "harmony";
      }
    }
    if (where) {
      std::printf(" %d (%s)", order, where);
      ++returns;
    }
  }
  std::printf("; %d orders\n", returns);

  // Swing: notes held back by a note delay, and ghost notes on the snare
  // (a third or less of the order's loudest snare).
  std::printf("  swing: orders with delayed notes (EDx) or snare ghost notes:");
  bool any = false;
  for (int order = 0; order < std::min(mod.len, 17); ++order) {
    int delayed = 0, ghosts = 0, loudest = 0;
    const int rows = mod.xxp[mod.xxo[order]]->rows;
    for (int row = 0; row < rows; ++row) {
      const xmp_event& e = EventAt(mod, order, kSnareChannel, row);
      if (IsNote(e)) loudest = std::max(loudest, e.vol > 0 ? e.vol - 1 : 64);
    }
    for (int row = 0; row < rows; ++row) {
      for (int ch = 0; ch < mod.chn; ++ch) {
        const xmp_event& e = EventAt(mod, order, ch, row);
        if (IsNote(e) && Delayed(e)) ++delayed;
        if (ch == kSnareChannel && IsNote(e) && 3 * (e.vol > 0 ? e.vol - 1 : 64) <= loudest) ++ghosts;
      }
    }
    if (delayed + ghosts == 0) continue;
    std::printf(" %d (%d delayed, %d ghosts)", order, delayed, ghosts);
    any = true;
  }
  std::printf("%s\n", any ? "" : " none");
}

// Returns 2 so that callers can pass it straight on as the exit status for bad arguments; the help
// option ignores it and returns 0.
int Usage(std::FILE* out = stderr) {
  std::fprintf(out,
               "usage: solventia4-music-report [--wav FILE] [--spectrogram FILE.ppm] [--fps F] MODULE\n"
               "Plays MODULE as the show does, until the show stops it after its closing\n"
               "fade of 255 frames at F frames per second (default 70), and prints its\n"
               "figures; --wav also writes what was played (and FILE.cuts, the times of\n"
               "the orders that bring a new picture), --spectrogram a picture of it.\n");
  return 2;
}

}  // namespace

int Run(int argc, char** argv) {
  std::string wav, spectrogram, module;
  double fps = 70.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--wav" && i + 1 < argc) {
      wav = argv[++i];
    } else if (a == "--spectrogram" && i + 1 < argc) {
      spectrogram = argv[++i];
    } else if (a == "--fps" && i + 1 < argc) {
      fps = std::atof(argv[++i]);
      if (!(fps > 0.0)) return Usage();
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] != '-' && module.empty()) {
      module = a;
    } else {
      return Usage();
    }
  }
  if (module.empty()) return Usage();

  std::ifstream in(module, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  xmp_context ctx = xmp_create_context();
  if (bytes.empty() || xmp_load_module_from_memory(ctx, bytes.data(), long(bytes.size())) != 0) {
    std::fprintf(stderr, "solventia4-music-report: cannot load %s\n", module.c_str());
    xmp_free_context(ctx);
    return 1;
  }
  {
    xmp_module_info info;
    xmp_get_module_info(ctx, &info);
    if (info.mod->chn > 17) ReportScore(*info.mod);
  }
  xmp_start_player(ctx, kRate, 0);

  std::vector<std::int16_t> pcm;
  std::vector<Tick> ticks;
  long stop = -1;  // sample frame where the show stops the music
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    if (fi.loop_count > 0) break;
    const long at = long(pcm.size() / 2);
    if (stop < 0 && fi.pos * 256 + fi.row > kEndPosition) stop = at + long(std::lround(kFadeFrames * kRate / fps));
    if (stop >= 0 && at >= stop) break;
    ticks.push_back({at, fi.pos, fi.row});
    const auto* s = static_cast<const std::int16_t*>(fi.buffer);
    pcm.insert(pcm.end(), s, s + fi.buffer_size / 2);
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  if (stop >= 0) pcm.resize(std::min(pcm.size(), std::size_t(stop) * 2));
  const long frames = long(pcm.size() / 2);

  auto rowStart = [&](int order, int row) -> long {
    for (const Tick& t : ticks) {
      if (t.order == order && t.row == row) return t.start;
    }
    return -1;
  };
  auto orderStart = [&](int order) { return rowStart(order, 0); };

  std::printf("played: %.2f s%s\n", double(frames) / kRate,
              stop >= 0 ? " (to the end of the closing fade)" : " (the song never reached order 17, row 1)");
  if (stop >= 0) std::printf("order 17, row 1 at %.2f s\n", double(rowStart(17, 1)) / kRate);

  std::printf("\norder  start s   RMS dBFS  first s  last s  peak dBFS\n");
  int lastOrder = 0;
  for (const Tick& t : ticks) lastOrder = std::max(lastOrder, t.order);
  std::vector<double> orderDb(std::size_t(lastOrder + 1), -200.0), firstDb = orderDb, lastDb = orderDb;
  for (int order = 0; order <= lastOrder; ++order) {
    const long from = orderStart(order);
    if (from < 0) continue;
    long to = order < lastOrder ? orderStart(order + 1) : frames;
    if (to < 0) to = frames;
    orderDb[std::size_t(order)] = Db(Power(pcm, from, to));
    firstDb[std::size_t(order)] = Db(Power(pcm, from, from + kRate));
    lastDb[std::size_t(order)] = Db(Power(pcm, to - kRate, to));
    std::printf("%5d  %7.2f   %7.1f  %7.1f %7.1f  %7.1f\n", order, double(from) / kRate, orderDb[std::size_t(order)],
                firstDb[std::size_t(order)], lastDb[std::size_t(order)], PeakDb(pcm, from, to));
  }
  std::printf("\ninto a louder order: its last second against the next one's first\n");
  for (int order = 0; order < lastOrder; ++order) {
    const double next = orderDb[std::size_t(order + 1)];
    if (next <= orderDb[std::size_t(order)]) continue;
    const double step = lastDb[std::size_t(order)] - firstDb[std::size_t(order + 1)];
    std::printf("  %2d -> %2d  %+5.1f dB%s\n", order, order + 1, step, step > 0.0 ? "  louder before" : "");
  }
  if (lastOrder >= 17) {
    // The breakdown: the quietest order between the drop and the finale.
    int quiet = 4;
    for (int order = 5; order <= 16; ++order) {
      if (orderDb[std::size_t(order)] < orderDb[std::size_t(quiet)]) quiet = order;
    }
    std::printf("quietest of orders 4-16: order %d, %.1f dB below order %d and %.1f dB below order %d\n", quiet,
                orderDb[std::size_t(quiet - 1)] - orderDb[std::size_t(quiet)], quiet - 1,
                orderDb[std::size_t(quiet + 1)] - orderDb[std::size_t(quiet)], quiet + 1);
  }
  if (lastOrder >= 16) {
    double sum = 0.0;
    for (int order = 4; order <= 14; ++order) sum += orderDb[std::size_t(order)];
    const double mean = sum / 11.0;
    std::printf("finale: orders 15-16 %+.1f and %+.1f dB against the mean of orders 4-14 (%.1f dBFS)\n",
                orderDb[15] - mean, orderDb[16] - mean, mean);
  }

  // Onset: the first 60 ms of the row against the 60 ms before it.
  const long window = kRate * 60 / 1000;
  std::printf("\nonsets at the picture changes (60 ms after the row against 60 ms before)\n");
  double weakest = 1e9;
  for (const Cut& c : kCuts) {
    const int order = OrderOf(c.at), row = RowOf(c.at);
    const long at = rowStart(order, row);
    if (at < 0 || at >= frames) continue;
    const double before = Power(pcm, at - window, at);
    if (before < 1e-9) {
      std::printf("  %2d/%-3d %-13s from silence\n", order, row, WhatChanges(c));
      continue;
    }
    const double onset = Db(Power(pcm, at, at + window)) - Db(before);
    weakest = std::min(weakest, onset);
    std::printf("  %2d/%-3d %-13s %+5.1f dB\n", order, row, WhatChanges(c), onset);
  }
  std::printf("  weakest onset %+.1f dB\n", weakest);

  // Stereo: correlation of left and right, and side against mid.
  double ll = 0.0, rr = 0.0, lr = 0.0, mid = 0.0, side = 0.0;
  for (long i = 0; i < frames; ++i) {
    const double l = pcm[std::size_t(2 * i)], r = pcm[std::size_t(2 * i + 1)];
    ll += l * l;
    rr += r * r;
    lr += l * r;
    mid += (l + r) * (l + r) / 4.0;
    side += (l - r) * (l - r) / 4.0;
  }
  std::printf("\nstereo: L/R correlation %.3f, side %.1f dB below mid\n", lr / std::sqrt(std::max(ll * rr, 1e-20)),
              Db(mid) - Db(side));

  int peak = 0;
  for (std::int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
  std::printf("sample peak %.1f dBFS\n", 20.0 * std::log10(std::max(peak, 1) / 32768.0));
  const double whole = Db(Power(pcm, 0, frames));
  const double last = Power(pcm, frames - kRate / 2, frames);
  if (last * 32768.0 * 32768.0 < 0.01) {
    std::printf("ending: the last 0.5 s is silent (the whole piece's RMS %.1f dBFS)\n", whole);
  } else {
    std::printf("ending: the last 0.5 s at %.1f dBFS, %.1f dB below the whole piece's RMS (%.1f dBFS)\n", Db(last),
                whole - Db(last), whole);
  }

  // The ending as the fade plays it out: the last 250 ms, when the sound
  // ends (every 50 ms from there on below -60 dBFS), and the level of each
  // quarter second over the last three, which must keep falling.
  if (stop >= 0) {
    const long quarter = kRate / 4, short_window = kRate / 20;
    long end = 0;
    for (long at = 0; at + short_window <= frames; at += kRate / 100) {
      if (Db(Power(pcm, at, at + short_window)) > -60.0) end = at + short_window;
    }
    std::printf("ending: the last 250 ms at %.1f dBFS; the sound ends (under -60 dBFS from there on) at %.2f s, %.2f s "
                "before the music stops\n",
                Db(Power(pcm, frames - quarter, frames)), double(end) / kRate, double(frames - end) / kRate);
    std::printf("  the last 3 s by quarter seconds, dBFS:");
    double previous = 1e9;
    int rises = 0;
    for (long at = frames - 12 * quarter; at < frames; at += quarter) {
      const double level = Db(Power(pcm, at, at + quarter));
      std::printf(" %.1f", level);
      rises += level >= previous - 0.5;
      previous = level;
    }
    std::printf("\n  %s\n", rises == 0 ? "falling throughout" : "levels off or rises in places");
  }

  if (!spectrogram.empty() && !WriteSpectrogram(spectrogram, pcm, 1700, 400)) {
    std::fprintf(stderr, "solventia4-music-report: cannot write %s\n", spectrogram.c_str());
    return 1;
  }
  if (!wav.empty()) {
    if (!WriteWav(wav, pcm)) {
      std::fprintf(stderr, "solventia4-music-report: cannot write %s\n", wav.c_str());
      return 1;
    }
    // The cut times, for marking a spectrogram.
    std::FILE* marks = std::fopen((wav + ".cuts").c_str(), "w");
    if (marks) {
      for (const Cut& c : kCuts) {
        const long at = rowStart(OrderOf(c.at), RowOf(c.at));
        if (at >= 0 && at < frames && RowOf(c.at) == 1) std::fprintf(marks, "%.3f %d\n", double(at) / kRate, OrderOf(c.at));
      }
      std::fclose(marks);
    }
  }
  return 0;
}

}  // namespace sv::report

int main(int argc, char** argv) { return sv::report::Run(argc, argv); }
