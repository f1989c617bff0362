// Stand-ins for the machine, for tests that run the driver: scripted song
// positions, a display that keeps what it is shown, a keyboard that presses
// ESC when told to, and a clock that only adds up its waits.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "assets/picture_table.h"
#include "common/console.h"
#include "driver/timeline.h"
#include "platform/null_platform.h"
#include "support/fixture.h"

namespace sv::test {

// What the doubles were asked to do, in order, across all of them.
using EventLog = std::vector<std::string>;

class RecordingDisplay final : public NullDisplay {
 public:
  explicit RecordingDisplay(EventLog& log) : log_(log) {}
  bool Open() override {
    log_.push_back("display open");
    return opens;
  }
  FrameBuffer Lock() override {
    log_.push_back("lock");
    return Frame();
  }
  void Unlock() override { log_.push_back("unlock"); }
  void Present() override {
    ++presented;
    if (keepFrames) frames.emplace_back(Frame().begin(), Frame().end());
  }
  void Close() override { log_.push_back("display close"); }

  std::span<Pixel, kScreenPixels> Pixels() { return Frame(); }

  bool opens = true;
  bool keepFrames = false;
  int presented = 0;
  std::vector<std::vector<Pixel>> frames;

 private:
  EventLog& log_;
};

// Pass k (counted by the frames presented so far) sees positions[k]; past
// the end, the last one. A test that needs positions to change within a
// pass sets `byCall`.
class ScriptedSound final : public NullSoundKit {
 public:
  ScriptedSound(EventLog& log, const RecordingDisplay& display) : log_(log), display_(display) {}
  bool Init(const SoundConfig& c) override {
    log_.push_back("sound init");
    config = c;
    return inits;
  }
  bool LoadModule(std::FILE* file) override {
    log_.push_back("load module");
    char magic[17] = {};
    return std::fread(magic, 1, 17, file) == 17 && std::memcmp(magic, "Extended Module: ", 17) == 0;
  }
  bool UploadSamples() override {
    log_.push_back("upload");
    return uploads;
  }
  bool Play() override {
    log_.push_back("play");
    return plays;
  }
  SongPosition Position() override {
    ++positionCalls;
    if (!byCall.empty()) {
      const std::size_t i = std::min<std::size_t>(static_cast<std::size_t>(positionCalls - 1), byCall.size() - 1);
      return byCall[i];
    }
    if (positions.empty()) return 0;
    const auto pass = static_cast<std::size_t>(display_.presented);
    return positions[std::min(pass, positions.size() - 1)];
  }
  void Stop() override { log_.push_back("stop"); }
  void FreeModule() override { log_.push_back("free module"); }
  void Close() override { log_.push_back("sound close"); }

  bool inits = true;
  bool uploads = true;
  bool plays = true;
  SoundConfig config;
  std::vector<SongPosition> positions;
  std::vector<SongPosition> byCall;
  int positionCalls = 0;

 private:
  EventLog& log_;
  const RecordingDisplay& display_;
};

// ESC counts once `escAfterFrames` frames have been presented.
class ScriptedKeyboard final : public NullKeyboard {
 public:
  explicit ScriptedKeyboard(const RecordingDisplay& display) : display_(display) {}
  bool EscPressed() override { return escAfterFrames >= 0 && display_.presented >= escAfterFrames; }
  void WaitForEsc() override { ++waits; }

  int escAfterFrames = 0;
  int waits = 0;

 private:
  const RecordingDisplay& display_;
};

class AddingClock final : public NullClock {
 public:
  void SleepMs(int milliseconds) override {
    ++sleeps;
    total += milliseconds;
  }
  int sleeps = 0;
  long total = 0;
};

// One run's worth of doubles, bundled as the driver wants them.
struct FakeMachine {
  EventLog log;
  StringConsole console;
  RecordingDisplay display{log};
  ScriptedSound sound{log, display};
  ScriptedKeyboard keyboard{display};
  AddingClock clock;
  Platform platform{console, display, keyboard, sound, clock};
};

// Draw steps that leave a mark instead of drawing: each fills the frame with
// SlotMark(slot) and notes what it was called with.
inline Pixel SlotMark(Slot slot) { return static_cast<Pixel>(0xA000 + SlotNumber(slot)); }
inline constexpr Pixel kFadeOutMark = 0xAFFF;

struct DrawCall {
  int pass;  // frames presented before the call
  std::optional<Slot> slot;  // none for the closing fade
  FadeCounters counters;
};

class RecordingSteps final : public DrawSteps {
 public:
  explicit RecordingSteps(const RecordingDisplay& display) : display_(display) {}
  void Draw(Slot slot, FrameBuffer frame, const FadeCounters& counters) override {
    calls.push_back({display_.presented, slot, counters});
    // The zoom overlay draws on top of the sectors: it marks only the top row.
    const std::size_t count = slot == Slot::kZoomOverlay ? kScreenWidth : frame.size();
    std::fill_n(frame.begin(), count, SlotMark(slot));
  }
  void DrawFadeOut(FrameBuffer frame, const FadeCounters& counters) override {
    calls.push_back({display_.presented, std::nullopt, counters});
    std::fill(frame.begin(), frame.end(), kFadeOutMark);
  }
  // The slots drawn in a pass; the closing fade's steps are none.
  std::vector<std::optional<Slot>> SlotsOfPass(int pass) const {
    std::vector<std::optional<Slot>> slots;
    for (const DrawCall& c : calls) {
      if (c.pass == pass) slots.push_back(c.slot);
    }
    return slots;
  }
  std::vector<DrawCall> calls;

 private:
  const RecordingDisplay& display_;
};

inline HicolorPicture SolidPicture(int width, int height, Pixel value) {
  HicolorPicture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(static_cast<std::size_t>(width) * height, value);
  return p;
}

// The members every effect and the driver look up, so that a run over this
// archive prints no loader complaints.
inline std::vector<ArchiveMember> ShowArchiveMembers() {
  std::vector<ArchiveMember> members;
  const std::vector<std::uint8_t> screen = Jpeg(SolidRgb(320, 200, 40, 80, 120), 320, 200);
  // Keyed pictures keep a black edge, as the archive check asks.
  std::vector<std::uint8_t> block = SolidRgb(32, 16, 200, 100, 50);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      if (x < 2 || x >= 30 || y < 2 || y >= 14) std::fill_n(block.begin() + (y * 32 + x) * 3, 3, 0);
    }
  }
  const std::vector<std::uint8_t> small = Jpeg(block, 32, 16);
  for (std::size_t i = 0; i < kPictureMembers.size(); ++i) {
    const bool fullScreen = i <= kStreep || i == kQrbFog || i == kBrandt;
    members.push_back({kPictureMembers[i], fullScreen ? screen : small});
  }
  for (const EffectMember& m : kEffectPictures) {
    members.push_back({m.name, Jpeg(NoiseRgb(m.width, m.height, 7), m.width, m.height)});
  }
  for (const EffectMember& m : kZoomPictures) members.push_back({m.name, small});
  std::vector<std::uint8_t> palette(static_cast<std::size_t>(kFirePalette.leastBytes));
  for (std::size_t i = 8; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i);
  members.push_back({kFirePalette.name, palette});
  return members;
}

// Just enough of an XM module for the doubles to accept it.
inline void WriteModuleLookalike(const std::string& path) { WriteFile(path, std::string("Extended Module: test")); }

}  // namespace sv::test
