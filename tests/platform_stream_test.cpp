/*
 * Checks the arithmetic between mixer and sound output with plain numbers and simulated time, with
 * no device. Samples pass through a ring counted in frames, and the refill rule decides when its
 * free space is mixed again. A log maps sample numbers to song positions; the sample now heard,
 * worked out from what the output has taken, is looked up there. The last test scales raw samples
 * by a percentage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound_stream.h"

namespace sv {
namespace {

TEST(SampleRing, KeepsBytesInOrderAcrossTheWrap) {
  SampleRing ring;
  // Five frames of two bytes each: the ring counts in frames while the buffers hold bytes, so
  // writing four frames stores bytes 0 to 7.
  ring.Reset(5, 2);
  EXPECT_EQ(ring.Free(), 5u);

  std::vector<std::uint8_t> in;
  for (int i = 0; i < 16; ++i) in.push_back(static_cast<std::uint8_t>(i));
  EXPECT_EQ(ring.Write(in.data(), 4), 4u);
  std::uint8_t out[10] = {};
  EXPECT_EQ(ring.Read(out, 3), 3u);
  EXPECT_EQ(ring.Free(), 4u);
  // Only four frames fit: the write wraps around the end.
  EXPECT_EQ(ring.Write(in.data() + 8, 8), 4u);
  EXPECT_EQ(ring.Free(), 0u);
  // Ten frames are asked for but only five are held, which just fills the ten-byte buffer:
  // leftover bytes 6 and 7, then 8 to 15.
  EXPECT_EQ(ring.Read(out, 10), 5u);
  const std::uint8_t expected[10] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 10), std::vector<std::uint8_t>(expected, expected + 10));
  EXPECT_EQ(ring.Read(out, 1), 0u);
  EXPECT_EQ(ring.Written(), 8u);
  EXPECT_EQ(ring.Consumed(), 8u);
}

TEST(SoundRefill, MixesAllFreeSpaceOnceTheThresholdIsFree) {
  struct Case {
    std::size_t free;
    std::size_t minFree;
    std::size_t expected;
  };
  // Below the threshold nothing is mixed; from it on all the free space is, not just the
  // threshold's worth.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{41342, 41343, 0}, Case{41343, 41343, 41343},
                        Case{44100, 41343, 44100}}) {
    EXPECT_EQ(FramesToMix(c.free, c.minFree), c.expected) << c.free << " free, threshold " << c.minFree;
  }
  EXPECT_EQ(KitTimeToFrames(65536, 44100), 44100u);
  EXPECT_EQ(KitTimeToFrames(61440, 44100), 41343u);  // 15/16 s, rounded down
  EXPECT_EQ(KitTimeToFrames(8192, 22050), 2756u);
}

// A one-second ring refilled only once 15/16 s are free: the mixer must look
// often enough that the output, taking 1024 frames every 23 ms, never finds
// it short. Simulated time; mixing itself is taken as slow as 10x real time.
TEST(SoundRefill, OneSecondRingWithFifteenSixteenthsThresholdNeverRunsDry) {
  constexpr int kRate = 44100;
  constexpr std::size_t kPull = 1024;
  const std::size_t capacity = KitTimeToFrames(65536, kRate);
  const std::size_t minFree = KitTimeToFrames(61440, kRate);
  // With the threshold just missed, at 41342 free, the ring still holds 2758 frames, about 62 ms
  // or two full pulls. The next wake and the first mixed frames must come within that.
  const std::int64_t wakeNs = MixerWakeIntervalNs(capacity, minFree, kRate);
  ASSERT_GT(wakeNs, 0);

  const std::int64_t pullEveryNs = static_cast<std::int64_t>(kPull) * 1'000'000'000 / kRate;
  const std::int64_t mixNsPerFrame = 1'000'000'000 / kRate / 10;
  std::int64_t nextPull = 0;
  std::int64_t nextWake = 0;
  std::uint64_t written = capacity;  // filled before the output starts
  std::uint64_t consumed = 0;
  std::size_t mixing = 0;  // frames of a refill still being mixed
  std::int64_t nextMixed = 0;
  int shortPulls = 0;
  for (std::int64_t now = 0; now < 20'000'000'000; now += 100'000) {
    if (mixing > 0 && now >= nextMixed) {
      // One player frame of 441 samples lands at a time.
      const std::size_t step = std::min<std::size_t>(mixing, 441);
      written += step;
      mixing -= step;
      nextMixed = now + static_cast<std::int64_t>(step) * mixNsPerFrame;
    }
    // A new refill is sized only once the last has landed whole: frames still being mixed are not
    // in written yet and would count as free again.
    if (mixing == 0 && now >= nextWake) {
      const std::size_t free = capacity - static_cast<std::size_t>(written - consumed);
      mixing = FramesToMix(free, minFree);
      nextMixed = now;
      nextWake = now + wakeNs;
    }
    if (now >= nextPull) {
      if (written - consumed < kPull) ++shortPulls;
      // A short pull takes only what is there, so consumed can't pass written and the unsigned
      // difference can't wrap.
      consumed += std::min<std::uint64_t>(kPull, written - consumed);
      nextPull += pullEveryNs;
    }
  }
  EXPECT_EQ(shortPulls, 0);
}

TEST(PositionLog, ReportsTheFrameHoldingTheSample) {
  PositionLog log;
  EXPECT_EQ(log.At(5000), MakeSongPosition(0, 0)) << "nothing mixed yet";
  log.Add(0, MakeSongPosition(0, 0));
  log.Add(441, MakeSongPosition(0, 1));
  log.Add(882, MakeSongPosition(0, 2));
  log.Add(1323, MakeSongPosition(1, 0));
  struct Case {
    std::uint64_t sample;
    SongPosition expected;
  };
  // An entry holds until the next one starts: sample 440 is still row 0, 441 is row 1. Past the
  // last entry its position stands.
  for (const Case& c : {Case{0, MakeSongPosition(0, 0)}, Case{440, MakeSongPosition(0, 0)},
                        Case{441, MakeSongPosition(0, 1)}, Case{1000, MakeSongPosition(0, 2)},
                        Case{1323, MakeSongPosition(1, 0)}, Case{99999, MakeSongPosition(1, 0)}}) {
    EXPECT_EQ(log.At(c.sample), c.expected) << "sample " << c.sample;
  }
  log.Clear();
  EXPECT_EQ(log.At(99999), MakeSongPosition(0, 0));
}

TEST(PositionLog, HeardNowIsBehindWhatWasMixed) {
  // The mixer is a second ahead; the output has taken 10000 frames, of which
  // the last 1024 still wait in the device.
  PositionLog log;
  for (std::uint64_t frame = 0; frame < 100; ++frame) log.Add(frame * 441, MakeSongPosition(0, static_cast<unsigned>(frame)));
  const std::uint64_t heard = HeardSample(10000, 1024, 0, 44100);
  EXPECT_EQ(heard, 8976u);
  EXPECT_EQ(log.At(heard), MakeSongPosition(0, 8976 / 441));
}

TEST(HeardSample, AdvancesWithTimeSinceThePullUpToWhatWasTaken) {
  struct Case {
    std::uint64_t consumed;
    std::uint64_t latency;
    std::int64_t elapsedNs;
    std::uint64_t expected;
  };
  // Ten milliseconds at 44100 Hz add 441 frames. A full second would overshoot and stops at the
  // 10000 taken; a latency above the total gives 0.
  for (const Case& c : {Case{10000, 1024, 0, 8976}, Case{10000, 1024, 10'000'000, 8976 + 441},
                        Case{10000, 1024, 1'000'000'000, 10000}, Case{500, 1024, 0, 0},
                        Case{10000, 0, 5'000'000, 10000}, Case{10000, 1024, -5, 8976}}) {
    EXPECT_EQ(HeardSample(c.consumed, c.latency, c.elapsedNs, 44100), c.expected)
        << c.consumed << " " << c.latency << " " << c.elapsedNs;
  }
}

TEST(ScaleSamples, ScalesTowardsSilenceInBothSampleFormats) {
  const std::int16_t loud[] = {32767, -32768, 100, -100, 0};
  std::uint8_t bytes[sizeof loud];
  std::memcpy(bytes, loud, sizeof loud);
  // The count is in samples, not bytes. Halving 32767 drops the fraction and gives 16383; in the
  // unsigned format below, silence is 128.
  ScaleSamples(bytes, 5, true, 50);
  std::int16_t half[5];
  std::memcpy(half, bytes, sizeof half);
  EXPECT_EQ(std::vector<std::int16_t>(half, half + 5), (std::vector<std::int16_t>{16383, -16384, 50, -50, 0}));
  std::uint8_t unsignedBytes[] = {255, 0, 128, 138};
  ScaleSamples(unsignedBytes, 4, false, 0);
  EXPECT_EQ(std::vector<std::uint8_t>(unsignedBytes, unsignedBytes + 4), (std::vector<std::uint8_t>{128, 128, 128, 128}));
}

}  // namespace
}  // namespace sv
