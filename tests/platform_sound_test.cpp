/*
 * Drives the sound kit through its life: Init, loading a module, uploading its samples, playing,
 * pausing, seeking and closing. A tiny module built in memory and a sound choice in a temporary
 * folder take the place of real music and a user's settings, with SDL's dummy driver as the
 * output. Playback runs in real time, so the tests poll the position with generous deadlines and
 * check tight bounds only when the machine was quick enough.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/xmp_sound.h"
#include "support/fixture.h"

namespace sv {
namespace {

// A small valid XM module: two orders of one 64-row pattern on two channels,
// one looping square-wave sample struck on the first row. Speed 1 at 255 BPM
// makes a row last about 9.8 ms.
std::vector<std::uint8_t> TinyModule() {
  // The helpers below append to this one buffer, so the order of the calls is the layout of the
  // file.
  std::vector<std::uint8_t> out;
  auto bytes = [&out](std::size_t count, std::uint8_t value = 0) { out.insert(out.end(), count, value); };
  // Pads with zeros to a fixed width. The text may not be longer than the width, since the
  // unsigned subtraction would wrap to a huge count.
  auto text = [&out](const std::string& s, std::size_t width) {
    out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), width - s.size(), 0);
  };
  // Low byte first, as XM stores its numbers: 0x0104 becomes 04 01.
  auto u16 = [&out](unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto u32 = [&u16](unsigned v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };

  text("Extended Module: ", 17);
  text("tiny", 20);
  out.push_back(0x1A);
  text("test", 20);
  u16(0x0104);
  // 4 bytes for this field, 8 values of 2 bytes and the 256-byte order table make 276.
  u32(276);  // header size, counted from this field
  for (unsigned v : {2u, 0u, 2u, 1u, 1u, 1u, 1u, 255u}) u16(v);  // orders, restart, channels, patterns, instruments, flags, speed, bpm
  bytes(256);  // both orders play pattern 0

  // Pattern: row 0 strikes C-4 with instrument 1 on channel 0, the rest is empty.
  std::vector<std::uint8_t> cells = {0x83, 49, 1};
  // Two channels of 64 rows are 128 cells. The first is written above and the other 127 take one
  // byte each, giving 130 bytes of packed data.
  cells.insert(cells.end(), 64 * 2 - 1, 0x80);
  // The pattern header's own length: 4 for this field, 1 for the packing type, 2 for the rows and
  // 2 for the data size.
  u32(9);
  out.push_back(0);
  u16(64);
  u16(static_cast<unsigned>(cells.size()));
  out.insert(out.end(), cells.begin(), cells.end());

  // Instrument with one sample.
  u32(263);
  text("square", 22);
  out.push_back(0);
  u16(1);
  u32(40);
  // 33 bytes of the instrument header are written by now (4 + 22 + 1 + 2 + 4), so this fills it up
  // to the declared 263.
  bytes(263 - 33);  // key map, envelopes, vibrato, fade-out, reserved
  // The loop starts at 0 and is as long as the sample, so all 32 bytes repeat and the note sounds
  // on through the empty rows.
  u32(32);          // sample length, loop start, loop length
  u32(0);
  u32(32);
  for (std::uint8_t v : {64, 0, 1, 128, 0, 0}) out.push_back(v);  // volume, finetune, forward loop, pan, note, reserved
  text("", 22);
  // Delta-coded: +64 for 16 samples, then -64.
  out.push_back(64);
  bytes(15);
  // A step of -128 takes the level from +64 to -64, and the zeros after it hold it there.
  out.push_back(static_cast<std::uint8_t>(-128));
  bytes(15);
  return out;
}

using test::ScopedEnv;

// The kit over "No sound" with no screen, as on a machine without a sound
// card: the stored choice says device=none.
class NoSoundKit : public ::testing::Test {
 protected:
  // Runs after the members are built, so the folder exists. A test may overwrite the sound choice
  // afterwards, as long as it does so before Init.
  NoSoundKit() {
    test::WriteSoundChoice(config_.Path(), "device=none\n");
    test::WriteFile(config_.File("tiny.xm"), TinyModule());
    test::WriteFile(config_.File("not.xm"), std::string("this is not a module at all, just some text\n"));
  }
  // Without the set-up screen, Init goes by the stored choice and waits for nobody.
  SoundConfig ShowConfig() const {
    SoundConfig config;
    config.bufferLength = 65536;
    config.minFree = 61440;
    config.setupScreen = false;
    return config;
  }
  // The file is closed here whether or not loading worked. The kit therefore has to be done with
  // it when LoadModule returns, as uploading and playing come later.
  bool Load(const std::string& name) {
    std::FILE* file = std::fopen(config_.File(name).c_str(), "rb");
    if (file == nullptr) return false;
    const bool loaded = kit_.LoadModule(file);
    std::fclose(file);
    return loaded;
  }

  // The order of these members matters: the folder comes first because the environment points into
  // it, and the kit last, so that it is destroyed while the folder and the variables are still in
  // place.
  test::TempDir config_;
  ScopedEnv configHome_{"XDG_CONFIG_HOME", config_.Path().c_str()};
  ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
  XmpSoundKit kit_;
};

TEST_F(NoSoundKit, PositionFollowsTheClockNotTheMixer) {
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  EXPECT_TRUE(kit_.Silent());
  ASSERT_TRUE(Load("tiny.xm"));
  ASSERT_TRUE(kit_.UploadSamples());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(kit_.Play());

  // The mixer fills a whole second at once, more than the first order holds;
  // what is heard after a short while must still be in order 0.
  SongPosition first = 0;
  double firstSeenAfter = 0;
  const auto giveUp = started + std::chrono::seconds(20);
  // Position 0 is the first row, so any other value means the music has moved. The deadline turns
  // a position that is stuck into a failure instead of a hang.
  while (first == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    first = kit_.Position();
    firstSeenAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  ASSERT_NE(first, 0) << "the position never moved";
  // The first order lasts 64 rows of about 9.8 ms, some 0.63 s. A reading taken before 0.4 s
  // therefore belongs to order 0, which sits above the low 8 bits. On a slow machine the reading
  // may come later, and the check is left out.
  if (firstSeenAfter < 0.4) {
    EXPECT_EQ(first >> 8, 0) << "position " << first << " after " << firstSeenAfter << " s";
  }

  // It goes on by itself; a loose bound, no timing.
  SongPosition later = first;
  while (later <= first + 8 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    later = kit_.Position();
  }
  EXPECT_GT(later, first + 8);

  kit_.Stop();
  const SongPosition stopped = kit_.Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(kit_.Position(), stopped) << "nothing moves once stopped";
  kit_.FreeModule();
  // Freeing the module takes the kit back to the state before loading, though it is still
  // initialised.
  EXPECT_FALSE(kit_.Play()) << "no module any more";
  kit_.Close();
}

// Walks the required order, Init, LoadModule, UploadSamples, Play, and tries each later step too
// early. A refused step does no harm: after each failure the right call still works.
TEST_F(NoSoundKit, EachStepFailsOnItsOwn) {
  EXPECT_FALSE(Load("tiny.xm")) << "not initialised";
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  EXPECT_FALSE(kit_.LoadModule(nullptr));
  EXPECT_FALSE(kit_.UploadSamples()) << "nothing loaded";
  EXPECT_FALSE(kit_.Play()) << "nothing uploaded";
  // A file that is no module is refused, and the kit can load a good one straight after.
  EXPECT_FALSE(Load("not.xm"));
  ASSERT_TRUE(Load("tiny.xm"));
  EXPECT_FALSE(kit_.Play()) << "loaded but not uploaded";
  ASSERT_TRUE(kit_.UploadSamples());
  ASSERT_TRUE(kit_.Play());
  // Playing again starts over; closing while playing stops everything.
  ASSERT_TRUE(kit_.Play());
  kit_.Close();
  EXPECT_FALSE(Load("tiny.xm")) << "closed";
}

// Rewinding is also what C requires between writing to a stream and reading from it. The character
// is kept in an int so that a byte of 0xFF is not taken for the end.
std::string ReadAll(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

TEST_F(NoSoundKit, AGoneOutputFallsBackToAutoDetectWithOneWarning) {
  // As a launcher starts it: no terminal, so no set-up screen either.
  test::WriteSoundChoice(config_.Path(), "device = Gone\x1b[2J Headset\n# kept from before\nrate = 22050\nrate=96000\n");
  std::FILE* warnings = std::tmpfile();
  ASSERT_NE(warnings, nullptr);
  kit_.SetWarnings(warnings);
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  EXPECT_FALSE(kit_.Silent()) << "the dummy driver's output opens";
  EXPECT_EQ(kit_.Choice().device, "auto");
  EXPECT_EQ(kit_.Choice().mixRate, 22050);
  const std::string file = (config_.Path() / "solventia4" / "sound.conf").string();
  EXPECT_EQ(ReadAll(warnings),
            "solventia4: " + file +
                " line 4 skipped (the mixing rate must be 4000 to 48000 Hz; mixing at 22050 Hz): rate=96000\n"
                "solventia4: the sound device \"Gone\\x1B[2J Headset\" was not found; auto-detecting one instead\n");
  // The kit is closed before the stream it was given for its warnings.
  kit_.Close();
  std::fclose(warnings);
}

// Plays the tiny module over "No sound" until the position has left 0.
SongPosition PlayUntilMoving(XmpSoundKit& kit) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  SongPosition p = 0;
  // Waits for row 4, about 39 ms of music, not just for the first move. On a timeout the last
  // reading is returned, so callers compare the result with 4 themselves.
  while ((p = kit.Position()) < 4 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return p;
}

TEST_F(NoSoundKit, APauseHoldsThePositionAndTheMusicGoesOnFromThere) {
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  ASSERT_TRUE(Load("tiny.xm"));
  ASSERT_TRUE(kit_.UploadSamples());
  ASSERT_TRUE(kit_.Play());
  ASSERT_GE(PlayUntilMoving(kit_), 4) << "the position never moved";

  kit_.SetPaused(true);
  EXPECT_TRUE(kit_.Paused());
  // Read after the pause has taken effect, so this is the position that has to stand still.
  const SongPosition held = kit_.Position();
  // Rows last about 10 ms: 300 ms would be some 30 rows.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(kit_.Position(), held) << "the music stands still";

  const auto resumed = std::chrono::steady_clock::now();
  kit_.SetPaused(false);
  const SongPosition after = kit_.Position();
  const double tookS = std::chrono::duration<double>(std::chrono::steady_clock::now() - resumed).count();
  EXPECT_GE(after, held) << "never back";
  // 50 ms are about five rows, hence the allowance of 5. If the two calls took longer, more rows
  // may rightly have passed and only the lower bound counts.
  if (tookS < 0.05) {
    EXPECT_LE(after, held + 5) << "it goes on from where it stood, not from where it would be";
  }
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (kit_.Position() <= held + 2 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_GT(kit_.Position(), held + 2) << "and moves again";
  kit_.Close();
}

// The tiny module's ticks are rows (speed 1) of 44100 * 2.5 / 255 samples.
std::int64_t TinyRowSample(int row) { return std::int64_t{row} * 432; }

TEST_F(NoSoundKit, ASeekPlaysOnFromThereAndAPausedSeekStaysPaused) {
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  ASSERT_TRUE(Load("tiny.xm"));
  ASSERT_TRUE(kit_.UploadSamples());
  ASSERT_TRUE(kit_.Play());
  ASSERT_GE(PlayUntilMoving(kit_), 4) << "the position never moved";

  struct Case {
    const char* what;
    int row;  // counted over both orders
    bool paused;
  };
  const Case cases[] = {
      {"on, into the second order", 100, false},
      {"back, while paused", 20, true},
      {"on while paused, inside the row", 70, true},
      {"back to the start", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The pause state is set before the seek, so each seek is made in the state its case names and
    // has to leave it unchanged.
    kit_.SetPaused(c.paused);
    const auto asked = std::chrono::steady_clock::now();
    // Five samples past the row's start, so that the target lies inside the row and not on its
    // edge.
    ASSERT_TRUE(kit_.SeekTo(TinyRowSample(c.row) + 5));
    // Turns a row counted over both orders into order and row: 100 becomes order 1, row 36, and 70
    // becomes order 1, row 6.
    const SongPosition there = MakeSongPosition(static_cast<unsigned>(c.row / 64), static_cast<unsigned>(c.row % 64));
    const SongPosition now = kit_.Position();
    const double tookS = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_GE(now, there);
    if (tookS < 0.05) {
      EXPECT_LE(now, there + 5) << "heard from the sample sought";
    }
    EXPECT_EQ(kit_.Paused(), c.paused);
    if (c.paused) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      // While paused the position must match exactly; while playing it may already have moved on,
      // so above only a range is checked.
      EXPECT_EQ(kit_.Position(), there) << "it stays there";
      // For row 20 this is 8645 / 44100, about 0.196 s. The tolerance of 1 ms is some 44 samples,
      // a tenth of a row.
      EXPECT_NEAR(kit_.HeardSeconds(), (TinyRowSample(c.row) + 5) / 44100.0, 1e-3);
      kit_.SetPaused(false);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (kit_.Position() <= there + 2 && std::chrono::steady_clock::now() < giveUp) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(kit_.Position(), there + 2) << "and goes on";
    EXPECT_GE(kit_.HeardSeconds(), TinyRowSample(c.row) / 44100.0);
  }
  kit_.Close();
}

TEST_F(NoSoundKit, TheVolumeIsKeptInTheFileWithTheRestAsItWas) {
  test::WriteSoundChoice(config_.Path(), "device=none\nrate=22050\n");
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  EXPECT_EQ(kit_.Volume(), 100);
  kit_.SetVolume(kit_.Volume() - kVolumeStep);
  kit_.SetVolume(kit_.Volume() - kVolumeStep);
  kit_.SetVolume(kit_.Volume() + kVolumeStep);
  // Two steps down and one up from 100 give 90, so a step is 10.
  EXPECT_EQ(kit_.Volume(), 90);
  kit_.SetVolume(150);
  EXPECT_EQ(kit_.Volume(), 100) << "no louder than the mix";
  kit_.SetVolume(-5);
  EXPECT_EQ(kit_.Volume(), 0);
  const std::vector<std::uint8_t> saved = test::ReadFile((config_.Path() / "solventia4" / "sound.conf").string());
  // Each change is written at once, before Close. The lines already there keep their places, and
  // stereo and volume, which had none, are added after them.
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "device=none\nrate=22050\nstereo=1\nvolume=0\n");
  kit_.Close();
  // A second kit has no memory of the first, so its volume can only come from the file.
  XmpSoundKit next;
  ASSERT_TRUE(next.Init(ShowConfig()));
  EXPECT_EQ(next.Volume(), 0) << "the next run starts from it";
}

TEST_F(NoSoundKit, TheViewersLatencyHoldsThePositionBack) {
  // Two seconds added: for the first second nothing is heard yet, however
  // the machine keeps up; then the music comes.
  test::WriteSoundChoice(config_.Path(), "device=none\nlatency=2000\n");
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  EXPECT_EQ(kit_.Choice().latencyMs, 2000);
  ASSERT_TRUE(Load("tiny.xm"));
  ASSERT_TRUE(kit_.UploadSamples());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(kit_.Play());
  // Checks for half of the added delay only, which leaves a second of margin before the first row
  // can be heard to move.
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(1)) {
    ASSERT_EQ(kit_.Position(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto giveUp = started + std::chrono::seconds(30);
  while (kit_.Position() == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_NE(kit_.Position(), 0);
  kit_.Close();
}

TEST(SoundPath, TheSoundSystemFollowsSdlAudioDriver) {
  // An unset variable and an empty one mean the same. A name that is not known goes to SDL, like
  // the drivers that have no path of their own here.
  const std::pair<const char*, SoundPath> cases[] = {
      {nullptr, SoundPath::kPulse},    {"", SoundPath::kPulse},     {"pulseaudio", SoundPath::kPulse},
      {"alsa", SoundPath::kAlsa},      {"pipewire", SoundPath::kSdl}, {"dummy", SoundPath::kSdl},
      {"no-such-driver", SoundPath::kSdl},
  };
  for (const auto& [driver, path] : cases) EXPECT_EQ(SoundPathFor(driver), path) << (driver ? driver : "unset");
  // A negative latency keeps its sign: -500 ms at 44100 Hz are -22050 frames.
  EXPECT_EQ(LatencyFrames(-500, 44100), -22050);
}

TEST_F(NoSoundKit, AReadOnlyFileKeepsItsVolumeAndSaysSoOnce) {
  test::WriteSoundChoice(config_.Path(), "device=none\nvolume=50\n");
  const std::string file = (config_.Path() / "solventia4" / "sound.conf").string();
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  std::FILE* warnings = std::tmpfile();
  ASSERT_NE(warnings, nullptr);
  kit_.SetWarnings(warnings);
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  // Three steps of 10 take the volume from 50 to 80. Each one tries to save, yet the single
  // warning expected below shows that only the first failure is reported.
  for (int i = 0; i < 3; ++i) kit_.SetVolume(kit_.Volume() + kVolumeStep);
  EXPECT_EQ(kit_.Volume(), 80) << "the run still hears it";
  const std::vector<std::uint8_t> kept = test::ReadFile(file);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "device=none\nvolume=50\n");
  EXPECT_EQ(ReadAll(warnings), "solventia4: " + file + " is read-only: the volume is not saved\n");
  kit_.Close();
  std::fclose(warnings);
}

TEST_F(NoSoundKit, AutoDetectTakesAnOutputThatOpens) {
  // SDL's dummy driver offers one output that always opens.
  test::WriteSoundChoice(config_.Path(), "device=auto\nrate=22050\n");
  ASSERT_TRUE(kit_.Init(ShowConfig()));
  // With auto the kit takes the dummy output instead of running silent, and it still mixes at the
  // rate from the file.
  EXPECT_FALSE(kit_.Silent());
  EXPECT_EQ(kit_.Choice().mixRate, 22050);
  ASSERT_TRUE(Load("tiny.xm"));
  ASSERT_TRUE(kit_.UploadSamples());
  ASSERT_TRUE(kit_.Play());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Opening is not enough: the position has to leave 0 to show that music really runs through this
  // output.
  while (kit_.Position() == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(kit_.Position(), 0);
  kit_.Close();
}

}  // namespace
}  // namespace sv
