// The show's music module: its structure, how it plays in libxmp, and what
// an independent reader (openmpt123) makes of it.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "driver/schedule.h"
#include "music.h"
#include "music_score.h"
#include "music_synth.h"
#include "music_xm.h"
#include "support/fixture.h"

namespace sv {
namespace {

constexpr int kRate = 44100;
// The show ends at order 17, row 1: the closing fade's first row.
constexpr int kEnd = OrderOf(FirstPosition(kLastScheduledPosition));
constexpr int kBreakdown = 10;

struct Place {
  int order, row;
};

// The schedule's cuts of one kind, as order and row.
template <class Pick>
std::vector<Place> CutsWhere(Pick pick) {
  std::vector<Place> places;
  for (const Cut& cut : kCuts) {
    if (pick(cut)) places.push_back({OrderOf(cut.at), RowOf(cut.at)});
  }
  return places;
}
// The first row each new chapter shows (every one starts at row 1 of its
// order, and so does the closing fade).
const std::vector<Place> kChapterStarts = CutsWhere([](const Cut& c) { return c.kind == Cut::kChapter; });
// Where a greeting or a numbered overlay comes or goes.
const std::vector<Place> kChanges = CutsWhere([](const Cut& c) {
  return c.kind == Cut::kGreeting || c.kind == Cut::kGreetingOff || c.kind == Cut::kOverlay ||
         c.kind == Cut::kOverlayOff;
});
// The title cards' rows in order 2.
const std::vector<int> kHitRows = [] {
  std::vector<int> rows;
  for (const Place& p : CutsWhere([](const Cut& c) { return c.kind == Cut::kTitleCard; })) rows.push_back(p.row);
  return rows;
}();

// Composed once per test run, with the chord under every row.
const data::Music& Composed() {
  static const data::Music music = data::ComposeMusic();
  return music;
}

const std::vector<std::uint8_t>& Module() { return Composed().module; }

struct XmpDeleter {
  void operator()(xmp_context c) const {
    xmp_release_module(c);
    xmp_free_context(c);
  }
};
using Xmp = std::unique_ptr<std::remove_pointer_t<xmp_context>, XmpDeleter>;

Xmp Load(const std::vector<std::uint8_t>& bytes) {
  Xmp ctx(xmp_create_context());
  if (xmp_load_module_from_memory(ctx.get(), bytes.data(), long(bytes.size())) != 0) return nullptr;
  return ctx;
}

const xmp_module& ModuleOf(xmp_context ctx) {
  xmp_module_info info;
  xmp_get_module_info(ctx, &info);
  return *info.mod;
}

const xmp_event& EventAt(const xmp_module& mod, int pattern, int channel, int row) {
  return mod.xxt[mod.xxp[pattern]->index[channel]]->event[row];
}

// Rows of one pattern where a given instrument starts a note (1-based, as
// in the file; libxmp keeps it 1-based in its events too).
std::set<int> NoteRows(const xmp_module& mod, int pattern, int instrument) {
  std::set<int> rows;
  for (int row = 0; row < mod.xxp[pattern]->rows; ++row) {
    for (int ch = 0; ch < mod.chn; ++ch) {
      const xmp_event& e = EventAt(mod, pattern, ch, row);
      if (e.note > 0 && e.note <= XMP_MAX_KEYS && e.ins == instrument) rows.insert(row);
    }
  }
  return rows;
}

TEST(DataMusic, IsAFastTracker2ModuleWithTheLinearTable) {
  const auto& bytes = Module();
  ASSERT_GT(bytes.size(), 336u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
  EXPECT_EQ(bytes[37], 0x1A);
  // Exactly the name (space padded) that makes players use FT2 behaviour.
  EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 58), "FastTracker v2.00   ");
  EXPECT_EQ(bytes[58] | bytes[59] << 8, 0x0104);
  EXPECT_EQ(bytes[74] & 1, 1) << "linear frequency table";
  EXPECT_LT(bytes.size(), 400u * 1024u);
  EXPECT_EQ(data::BuildMusicModule(), bytes) << "the same bytes every time";
}

TEST(DataMusic, LoadsAndFollowsTheSchedule) {
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx) << "libxmp refuses the module";
  const xmp_module& mod = ModuleOf(ctx.get());

  EXPECT_GE(mod.chn, 8);
  EXPECT_GE(mod.ins, 8);
  for (int i = 0; i < mod.ins; ++i) {
    ASSERT_GE(mod.xxi[i].nsm, 1) << "instrument " << i;
    EXPECT_GT(mod.xxs[mod.xxi[i].sub[0].sid].len, 100) << "instrument " << i;
  }
  EXPECT_GE(mod.spd, 1);
  EXPECT_LE(mod.spd, 31);
  EXPECT_GE(mod.bpm, 32);
  EXPECT_LE(mod.bpm, 255);

  ASSERT_GE(mod.len, kEnd + 1);
  // Orders name stored patterns (libxmp adds a blank one of its own, so
  // the count comes from the file).
  const auto& bytes = Module();
  const int storedPatterns = bytes[70] | bytes[71] << 8;
  std::set<int> effectPatterns;
  for (int order = 0; order < mod.len; ++order) {
    const int pattern = mod.xxo[order];
    ASSERT_LT(pattern, storedPatterns) << "order " << order;
    const int rows = mod.xxp[pattern]->rows;
    if (order == 2) {
      EXPECT_EQ(rows, 128);
    } else {
      EXPECT_GE(rows, 64) << "order " << order;
    }
    if (order >= 4 && order <= 16) effectPatterns.insert(pattern);
    if (order >= kEnd) continue;
    // Straight through: nothing jumps, breaks or changes the tempo.
    for (int ch = 0; ch < mod.chn; ++ch) {
      for (int row = 0; row < rows; ++row) {
        const xmp_event& e = EventAt(mod, pattern, ch, row);
        for (int fx : {int(e.fxt), int(e.f2t)}) {
          EXPECT_NE(fx, 0x0B) << "position jump in order " << order;
          EXPECT_NE(fx, 0x0D) << "pattern break in order " << order;
          EXPECT_NE(fx, 0x0F) << "tempo change in order " << order;
        }
      }
    }
  }
  EXPECT_EQ(effectPatterns.size(), 13u) << "every effect order has a pattern of its own";

  // Full drums from order 4 on, none before order 1; the breakdown in
  // order 10 has neither kick nor bass.
  for (int order = 4; order <= 16; ++order) {
    const bool breakdown = order == kBreakdown;
    EXPECT_EQ(NoteRows(mod, mod.xxo[order], data::music::kKick).empty(), breakdown) << "order " << order;
    EXPECT_EQ(NoteRows(mod, mod.xxo[order], data::music::kBass).empty(), breakdown) << "order " << order;
    if (!breakdown) {
      EXPECT_FALSE(NoteRows(mod, mod.xxo[order], data::music::kSnare).empty()) << "order " << order;
    }
  }
  EXPECT_TRUE(NoteRows(mod, mod.xxo[0], data::music::kKick).empty());
}

// Each way a cell can be stored comes back from libxmp as written.
TEST(DataMusic, PatternCellsReadBackAsWritten) {
  using data::xm::Cell;
  struct Case {
    Cell cell;
    int note, ins, vol, fxt, fxp;  // as libxmp reports them
  };
  const Case cases[] = {
      {{49, 0, 0, 0, 0}, 49 + 12, 0, 0, 0, 0},               // note only
      {{0, 2, 0, 0, 0}, 0, 2, 0, 0, 0},                      // instrument only
      {{0, 0, 0x30, 0, 0}, 0, 0, 0x30 - 0x0F, 0, 0},         // volume only
      {{0, 0, 0, 0x1, 0x05}, 0, 0, 0, 0x1, 0x05},            // effect and parameter
      {{0, 0, 0, 0xA, 0}, 0, 0, 0, 0xA, 0},                  // effect, zero parameter
      {{58, 1, 0x50, 0xA, 0x0F}, 58 + 12, 1, 0x41, 0xA, 0x0F},  // all five: stored unpacked
      {{data::xm::kKeyOff, 0, 0, 0, 0}, XMP_KEY_OFF, 0, 0, 0, 0},
  };
  data::xm::Module m;
  m.channels = 2;
  m.instruments = data::music::SynthesizeInstruments();
  data::xm::Pattern p(int(std::size(cases)), 2);
  for (int row = 0; row < p.rows; ++row) p.At(row, 1) = cases[row].cell;
  m.patterns.push_back(p);
  m.orders = {0};
  Xmp ctx = Load(data::xm::Write(m));
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  for (int row = 0; row < p.rows; ++row) {
    const Case& c = cases[row];
    const xmp_event& e = EventAt(mod, 0, 1, row);
    EXPECT_EQ(e.note, c.note) << "row " << row;
    EXPECT_EQ(e.ins, c.ins) << "row " << row;
    EXPECT_EQ(e.vol, c.vol) << "row " << row;
    EXPECT_EQ(e.fxt, c.fxt) << "row " << row;
    EXPECT_EQ(e.fxp, c.fxp) << "row " << row;
    EXPECT_EQ(EventAt(mod, 0, 0, row).note, 0) << "row " << row;
  }
}

// The delta-coded sample data decodes to what was synthesised, in both
// widths, and loops stay inside their samples.
TEST(DataMusic, SamplesDecodeToTheirSynthesis) {
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  const auto made = data::music::SynthesizeInstruments();
  ASSERT_EQ(mod.ins, int(made.size()));
  bool saw8Bit = false, saw16Bit = false;
  for (int i = 0; i < mod.ins; ++i) {
    const data::xm::Sample& want = made[std::size_t(i)].sample;
    const xmp_sample& got = mod.xxs[mod.xxi[i].sub[0].sid];
    ASSERT_EQ(got.len, int(want.data.size())) << want.name;
    const bool wide = (got.flg & XMP_SAMPLE_16BIT) != 0;
    EXPECT_EQ(wide, want.sixteenBit) << want.name;
    (wide ? saw16Bit : saw8Bit) = true;
    int mismatches = 0;
    for (int k = 0; k < got.len; ++k) {
      const int expected = wide ? want.data[std::size_t(k)] : want.data[std::size_t(k)] >> 8;
      const int actual = wide ? reinterpret_cast<const std::int16_t*>(got.data)[k]
                              : int(reinterpret_cast<const std::int8_t*>(got.data)[k]);
      mismatches += expected != actual;
    }
    EXPECT_EQ(mismatches, 0) << want.name;
    if (got.flg & XMP_SAMPLE_LOOP) {
      EXPECT_LT(got.lps, got.lpe) << want.name;
      EXPECT_LE(got.lpe, got.len) << want.name;
    }
  }
  EXPECT_TRUE(saw8Bit && saw16Bit);
}

// Every tonal instrument plays A-4 at the same pitch (C-4 being middle C
// at 8363 Hz / 32, A-4 is 439.5 Hz), so chords and melodies agree.
TEST(DataMusic, TonalInstrumentsAreInTune) {
  using namespace data::music;
  for (int instrument : {kBass, kLead, kPad, kStab, kPluck, kPulse, kBell}) {
    data::xm::Module m;
    m.channels = 2;
    m.instruments = SynthesizeInstruments();
    data::xm::Pattern p(64, 2);
    p.At(0, 0).note = 58;
    p.At(0, 0).instrument = std::uint8_t(instrument);
    m.patterns.push_back(p);
    m.orders = {0};
    Xmp ctx = Load(data::xm::Write(m));
    ASSERT_TRUE(ctx);
    ASSERT_EQ(xmp_start_player(ctx.get(), kRate, XMP_FORMAT_MONO), 0);
    std::vector<double> wave;
    xmp_frame_info fi;
    while (wave.size() < std::size_t(kRate / 2) && xmp_play_frame(ctx.get()) == 0) {
      xmp_get_frame_info(ctx.get(), &fi);
      const auto* s = static_cast<const std::int16_t*>(fi.buffer);
      wave.insert(wave.end(), s, s + fi.buffer_size / 2);
    }
    xmp_end_player(ctx.get());
    ASSERT_GE(wave.size(), std::size_t(kRate / 2));
    // The strongest autocorrelation lag within a whole tone of the target.
    const double target = 8363.0 / 32.0 * std::pow(2.0, 9.0 / 12.0);
    const int from = 4000, length = 12000;
    auto correlation = [&](int lag) {
      double sum = 0.0;
      for (int i = from; i < from + length; ++i) sum += wave[std::size_t(i)] * wave[std::size_t(i + lag)];
      return sum;
    };
    int best = 0;
    double bestValue = -1e300;
    for (int lag = int(kRate / (target * 1.12)); lag <= int(kRate / (target / 1.12)); ++lag) {
      if (const double v = correlation(lag); v > bestValue) {
        bestValue = v;
        best = lag;
      }
    }
    const double a = correlation(best - 1), b = correlation(best), c = correlation(best + 1);
    const double frequency = kRate / (best + 0.5 * (a - c) / (a - 2.0 * b + c));
    EXPECT_NEAR(frequency, target, target * 0.005) << "instrument " << instrument;
  }
}

TEST(DataMusic, TitleHitsLandOnTheirRows) {
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  const int pattern = mod.xxo[2];
  const std::set<int> hits(kHitRows.begin(), kHitRows.end());
  std::set<int> stabs;
  for (int row : NoteRows(mod, pattern, data::music::kStab)) {
    if (row > 64) stabs.insert(row);
  }
  EXPECT_EQ(stabs, hits) << "chord stabs only on the title cards";
  const auto kicks = NoteRows(mod, pattern, data::music::kKick);
  const auto crashes = NoteRows(mod, pattern, data::music::kCrash);
  const auto snares = NoteRows(mod, pattern, data::music::kSnare);
  for (int row : kHitRows) {
    EXPECT_TRUE(kicks.count(row)) << "row " << row;
    EXPECT_TRUE(crashes.count(row) || snares.count(row)) << "row " << row;
  }
}

// The whole song rendered once by libxmp at the show's mixing format.
struct Rendering {
  std::vector<std::int16_t> pcm;       // stereo
  std::map<int, long> rowStart;       // order * 256 + row -> first frame
  int peak = 0;
  int timeAtEnd = -1;  // ms at order 17, row 1
  int lastTimeInEnd = -1;
  std::map<int, double> orderEnergy;
  std::map<int, long> orderFrames;
  std::map<int, double> titleRowEnergy;  // order 2, by row
  std::map<int, long> titleRowFrames;
  bool loaded = false;

  double OrderRms(int order) const {
    auto f = orderFrames.find(order);
    return f == orderFrames.end() || f->second == 0 ? 0.0 : std::sqrt(orderEnergy.at(order) / double(f->second));
  }
  // Mean power of both channels over frames [from, to).
  double Power(long from, long to) const {
    from = std::max(from, 0L);
    to = std::min(to, long(pcm.size() / 2));
    double sum = 0.0;
    for (long i = 2 * from; i < 2 * to; ++i) sum += double(pcm[std::size_t(i)]) * pcm[std::size_t(i)];
    return to > from ? sum / double(2 * (to - from)) : 0.0;
  }
  long Start(int order, int row) const {
    const auto f = rowStart.find(order * 256 + row);
    return f == rowStart.end() ? -1 : f->second;
  }
  // The first 60 ms of a row against the 60 ms before it, in dB.
  double Onset(int order, int row) const {
    const long at = Start(order, row), window = kRate * 60 / 1000;
    const double before = Power(at - window, at), after = Power(at, at + window);
    return 10.0 * std::log10(std::max(after, 1e-9) / std::max(before, 1e-9));
  }
  double TitleRowRms(int row) const {
    auto f = titleRowFrames.find(row);
    return f == titleRowFrames.end() ? 0.0 : std::sqrt(titleRowEnergy.at(row) / double(f->second));
  }
};

const Rendering& Render() {
  static const Rendering r = [] {
    Rendering out;
    Xmp ctx = Load(Module());
    if (!ctx || xmp_start_player(ctx.get(), kRate, 0) != 0) return out;
    out.loaded = true;
    xmp_frame_info fi;
    while (xmp_play_frame(ctx.get()) == 0) {
      xmp_get_frame_info(ctx.get(), &fi);
      if (fi.loop_count > 0) break;
      const auto* s = static_cast<const std::int16_t*>(fi.buffer);
      const int n = fi.buffer_size / 2;
      out.rowStart.emplace(fi.pos * 256 + fi.row, long(out.pcm.size() / 2));
      out.pcm.insert(out.pcm.end(), s, s + n);
      double energy = 0.0;
      for (int i = 0; i < n; ++i) {
        out.peak = std::max(out.peak, std::abs(int(s[i])));
        energy += double(s[i]) * s[i];
      }
      // The first rows of the intro may start from silence.
      if (fi.pos != 0 || fi.row >= 8) {
        out.orderEnergy[fi.pos] += energy;
        out.orderFrames[fi.pos] += n;
      }
      if (fi.pos == 2) {
        out.titleRowEnergy[fi.row] += energy;
        out.titleRowFrames[fi.row] += n;
      }
      if (fi.pos == kEnd && fi.row == 1 && out.timeAtEnd < 0) out.timeAtEnd = fi.time;
      if (fi.pos == kEnd) out.lastTimeInEnd = fi.time;
    }
    xmp_end_player(ctx.get());
    return out;
  }();
  return r;
}

TEST(DataMusicPlayback, ReachesTheEndInTimeAndKeepsSounding) {
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  ASSERT_GE(r.timeAtEnd, 0) << "order 17, row 1 never played";
  EXPECT_GE(r.timeAtEnd, 150000);
  EXPECT_LE(r.timeAtEnd, 240000);
  EXPECT_GE(r.lastTimeInEnd - r.timeAtEnd, 5000) << "the closing fade needs order 17 to go on";
}

TEST(DataMusicPlayback, NeverClipsAndNoOrderIsSilent) {
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  EXPECT_LT(r.peak, 32767);
  for (int order = 0; order <= kEnd; ++order) {
    EXPECT_GT(r.OrderRms(order), 300.0) << "order " << order;
  }
}

TEST(DataMusicPlayback, TitleHitsAreHeard) {
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  for (int row : kHitRows) {
    EXPECT_GT(r.TitleRowRms(row), 1.5 * r.TitleRowRms(row - 1)) << "row " << row;
  }
}

// The arrangement's shape: a breakdown well below both neighbours, and a
// finale louder than everything before it.
TEST(DataMusicPlayback, BreakdownAndFinaleStandOut) {
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  auto db = [&](int order) { return 20.0 * std::log10(std::max(r.OrderRms(order), 1e-9)); };
  EXPECT_LE(db(kBreakdown), db(kBreakdown - 1) - 5.0);
  EXPECT_LE(db(kBreakdown), db(kBreakdown + 1) - 5.0);
  double mean = 0.0;
  for (int order = 4; order <= 14; ++order) mean += db(order) / 11.0;
  double loudest = -1e9;
  for (int order = 4; order <= 14; ++order) loudest = std::max(loudest, db(order));
  for (int finale : {15, 16}) {
    EXPECT_GE(db(finale), mean + 1.5) << "order " << finale;
    EXPECT_GE(db(finale), loudest + 2.0) << "order " << finale << " against the loudest before it";
    for (int order = 0; order <= 14; ++order) EXPECT_GT(db(finale), db(order)) << finale << " against " << order;
  }
}

// Each new picture lands on a downbeat, each greeting and overlay on an
// accent: written there, and heard as a jump in level.
TEST(DataMusicPlayback, PictureChangesLandOnAccents) {
  using namespace data::music;
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  auto starts = [&](const Place& p, int instrument) { return NoteRows(mod, mod.xxo[p.order], instrument).count(p.row) > 0; };
  for (const Place& p : kChapterStarts) {
    EXPECT_TRUE(starts(p, kCrash)) << p.order << "/" << p.row;
    if (p.order != kBreakdown) {
      EXPECT_TRUE(starts(p, kKick)) << p.order << "/" << p.row;
    }
    ASSERT_GE(r.Start(p.order, p.row), 0) << p.order << "/" << p.row;
    EXPECT_GT(r.Onset(p.order, p.row), 3.0) << p.order << "/" << p.row;
  }
  for (const Place& p : kChanges) {
    EXPECT_TRUE(starts(p, kStab)) << p.order << "/" << p.row;
    EXPECT_GT(r.Onset(p.order, p.row), 3.0) << p.order << "/" << p.row;
  }
}

// The closing fade lasts 255 frames from order 17, row 1 (at 70 frames a
// second, about 25 rows). The last chord dies away with the picture: it is
// still heard well into the fade's last half second, keeps falling, and is
// under -60 dBFS over the last quarter second before the show stops it.
TEST(DataMusicPlayback, EndingDiesAwayWithTheClosingFade) {
  const Rendering& r = Render();
  ASSERT_TRUE(r.loaded);
  const long fade = r.Start(kEnd, 1);
  ASSERT_GE(fade, 0);
  const long stop = fade + 255L * kRate / 70;
  auto dbfs = [&](long from, long to) { return 10.0 * std::log10(std::max(r.Power(from, to), 1e-9) / (32768.0 * 32768.0)); };
  EXPECT_GT(r.Power(fade, fade + kRate / 2), r.Power(0, stop) / 4.0) << "the last chord is struck first";
  EXPECT_LE(dbfs(stop - kRate / 4, stop), -60.0);
  EXPECT_GT(dbfs(stop - kRate * 45 / 100, stop - kRate * 40 / 100), -60.0) << "gone too early";
  double previous = 0.0;
  for (long at = stop - 3L * kRate; at < stop; at += kRate / 4) {
    const double level = dbfs(at, at + kRate / 4);
    EXPECT_LT(level, previous - 0.5) << "levels off " << double(stop - at) / kRate << " s before the stop";
    previous = level;
  }
}

// The lead read from the score: its lines move mostly by step, with notes
// outside the chord between the beats, and are phrased by the volume
// column; the main theme's head (its first five notes in order 4, the
// drop) comes back in the middle of the song.
TEST(DataMusic, LeadMovesByStepPhrasedAndBringsTheThemeBack) {
  const data::Music& music = Composed();
  Xmp ctx = Load(music.module);
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  struct Played {
    int order, row, note, volume;
  };
  auto notes = [&](int channel) {
    std::vector<Played> out;
    for (int order = 0; order < kEnd; ++order) {
      for (int row = 0; row < mod.xxp[mod.xxo[order]]->rows; ++row) {
        const xmp_event& e = EventAt(mod, mod.xxo[order], channel, row);
        if (e.note > 0 && e.note <= XMP_MAX_KEYS) out.push_back({order, row, e.note, e.vol});
      }
    }
    return out;
  };
  const std::vector<Played> lead = notes(data::music::kChLead);
  int intervals = 0, steps = 0, offBeat = 0, outside = 0;
  std::map<int, std::set<int>> levels;  // bar -> volumes
  for (std::size_t i = 0; i < lead.size(); ++i) {
    const Played& n = lead[i];
    const int step = (n.row + 15) % 16;  // bars start on row 1
    if (step % 4 != 0) {
      ++offBeat;
      outside += !((music.chordTones[std::size_t(n.order)][std::size_t(n.row)] >> ((n.note - 1) % 12)) & 1);
    }
    levels[(n.order * 256 + n.row + 15) / 16].insert(n.volume);
    if (i == 0 || lead[i - 1].order != n.order) continue;
    const int d = std::abs(n.note - lead[i - 1].note);
    ++intervals;
    steps += d == 1 || d == 2;
  }
  ASSERT_GT(intervals, 100);
  EXPECT_GE(steps, intervals * 45 / 100) << steps << " steps of " << intervals;
  EXPECT_GE(outside, offBeat / 5) << outside << " of " << offBeat << " notes off the beat";
  int phrased = 0;
  for (const auto& [bar, volumes] : levels) phrased += volumes.size() >= 2;
  EXPECT_GE(2 * phrased, int(levels.size())) << phrased << " of " << levels.size() << " bars";

  std::vector<int> head;
  for (std::size_t i = 1; i < lead.size() && head.size() < 4; ++i) {
    if (lead[i].order == 4 && lead[i - 1].order == 4) head.push_back(lead[i].note - lead[i - 1].note);
  }
  ASSERT_EQ(head.size(), 4u);
  std::set<int> returns;
  for (int channel : {data::music::kChLead, data::music::kChBell}) {
    const std::vector<Played> line = notes(channel);
    for (std::size_t i = 0; i + head.size() < line.size(); ++i) {
      bool same = line[i].order >= 6 && line[i].order <= 14 && line[i + head.size()].order == line[i].order;
      for (std::size_t h = 0; h < head.size() && same; ++h) same = line[i + h + 1].note - line[i + h].note == head[h];
      if (same) returns.insert(line[i].order);
    }
  }
  EXPECT_GE(returns.size(), 2u) << "the theme's head in orders 6-14";
}

// One stretch swings: off-beat notes held back a tick (EDx) and ghost notes
// on the snare; no note on a row that brings a picture is held back, so
// every hit stays on its row.
TEST(DataMusic, OneStretchSwingsWithoutMovingAHit) {
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  std::set<int> hits;
  for (const Cut& cut : kCuts) hits.insert(cut.at);
  int swinging = 0;
  for (int order = 0; order < kEnd; ++order) {
    const int pattern = mod.xxo[order];
    int delayed = 0, ghosts = 0, loudest = 0;
    for (int row = 0; row < mod.xxp[pattern]->rows; ++row) {
      const xmp_event& e = EventAt(mod, pattern, data::music::kChSnare, row);
      if (e.note > 0 && e.note <= XMP_MAX_KEYS) loudest = std::max(loudest, int(e.vol));
    }
    for (int row = 0; row < mod.xxp[pattern]->rows; ++row) {
      for (int ch = 0; ch < mod.chn; ++ch) {
        const xmp_event& e = EventAt(mod, pattern, ch, row);
        if (e.note == 0 || e.note > XMP_MAX_KEYS) continue;
        const bool late = e.fxt == 0x0E && (e.fxp & 0xF0) == 0xD0 && (e.fxp & 0x0F) > 0;
        if (late) {
          ++delayed;
          EXPECT_FALSE(hits.count(order * 256 + row)) << "a hit held back at " << order << "/" << row;
          EXPECT_NE((row + 15) % 4, 0) << "on the beat at " << order << "/" << row;
        }
        if (ch == data::music::kChSnare && 3 * e.vol <= loudest) ++ghosts;
      }
    }
    swinging += delayed >= 16 && ghosts >= 8;
  }
  EXPECT_GE(swinging, 1);
}

// Samples start at a zero crossing, and loops begin at one and join
// without a step larger than the waveform's own.
TEST(DataMusic, SamplesStartAndLoopAtZeroCrossings) {
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  for (int i = 0; i < mod.ins; ++i) {
    const xmp_sample& smp = mod.xxs[mod.xxi[i].sub[0].sid];
    const bool wide = (smp.flg & XMP_SAMPLE_16BIT) != 0;
    auto at = [&](int k) {  // in 1/32768 of full scale
      return wide ? int(reinterpret_cast<const std::int16_t*>(smp.data)[k])
                  : int(reinterpret_cast<const std::int8_t*>(smp.data)[k]) * 256;
    };
    constexpr int kNearZero = 32768 / 50;
    EXPECT_LE(std::abs(at(0)), kNearZero) << "instrument " << i + 1;
    if (!(smp.flg & XMP_SAMPLE_LOOP)) continue;
    EXPECT_LE(std::abs(at(smp.lps)), kNearZero) << "instrument " << i + 1;
    int largestStep = 0;
    for (int k = smp.lps + 1; k < smp.lpe; ++k) largestStep = std::max(largestStep, std::abs(at(k) - at(k - 1)));
    EXPECT_LE(std::abs(at(smp.lpe - 1) - at(smp.lps)), largestStep) << "instrument " << i + 1;
  }
}

// The harmony voice plays only notes of the chord under it.
TEST(DataMusic, HarmonyNotesAreChordTones) {
  const data::Music& music = Composed();
  Xmp ctx = Load(music.module);
  ASSERT_TRUE(ctx);
  const xmp_module& mod = ModuleOf(ctx.get());
  int notes = 0;
  for (int order = 0; order < int(music.chordTones.size()); ++order) {
    const int pattern = mod.xxo[order];
    for (int row = 0; row < mod.xxp[pattern]->rows; ++row) {
      const xmp_event& e = EventAt(mod, pattern, data::music::kChHarmony, row);
      if (e.note == 0 || e.note > XMP_MAX_KEYS) continue;
      ++notes;
      const int pitchClass = (e.note - 1) % 12;  // libxmp's C-0 is 13
      EXPECT_TRUE((music.chordTones[std::size_t(order)][std::size_t(row)] >> pitchClass) & 1)
          << order << "/" << row << " note " << e.note;
    }
  }
  EXPECT_GT(notes, 100);
}

// openmpt123 prints its findings as "Key....: value" lines.
std::map<std::string, std::string> OpenmptInfo(const std::string& path, std::string* all) {
  std::map<std::string, std::string> info;
  const std::string command = "openmpt123 --info '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return info;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string s(line);
    *all += s;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const auto dots = s.find("..");
    const auto colon = s.find(": ");
    if (dots != std::string::npos && colon != std::string::npos && dots < colon) {
      info[s.substr(0, dots)] = s.substr(colon + 2);
    }
  }
  pclose(pipe);
  return info;
}

TEST(DataMusicOpenmpt, ReadsTheModuleCleanly) {
  if (std::system("command -v openmpt123 >/dev/null 2>&1") != 0) GTEST_SKIP() << "openmpt123 not installed";
  test::TempDir dir;
  const std::string path = dir.File("pump2.xm");
  test::WriteFile(path, Module());
  std::string all;
  const auto info = OpenmptInfo(path, &all);
  ASSERT_TRUE(info.count("Type")) << all;
  EXPECT_NE(info.at("Type").find("xm"), std::string::npos) << all;
  ASSERT_TRUE(info.count("Orders")) << all;
  EXPECT_GE(std::stoi(info.at("Orders")), kEnd + 1);
  ASSERT_TRUE(info.count("Channels")) << all;
  Xmp ctx = Load(Module());
  ASSERT_TRUE(ctx);
  EXPECT_EQ(std::stoi(info.at("Channels")), ModuleOf(ctx.get()).chn);
  // "mm:ss.mmm", the whole song.
  ASSERT_TRUE(info.count("Duration")) << all;
  const std::string& d = info.at("Duration");
  const double seconds = std::stoi(d.substr(0, d.find(':'))) * 60.0 + std::stod(d.substr(d.find(':') + 1));
  EXPECT_GE(seconds, 155.0);
  EXPECT_LE(seconds, 250.0);
  for (const char* bad : {"arning", "rror", "nvalid"}) {
    EXPECT_EQ(all.find(bad), std::string::npos) << all;
  }
}

}  // namespace
}  // namespace sv
