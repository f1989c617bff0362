/*
 * Checks that a seek inside a module lands on the very tick that playing from the beginning
 * reaches. A tick map is scanned from the module once; for each sample and rate, one player walks
 * to the target tick by tick while a second, already under way, is made to seek there. Both then
 * advance in step and are compared.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/music_seek.h"
#include "platform/offline_music.h"
#include "support/fixture.h"

namespace sv {
namespace {

// Owns one libxmp context; the destructor undoes the constructor's steps in reverse order.
// Instances are used in place, since a copy would end and free the same context a second time.
struct Player {
  xmp_context context = xmp_create_context();
  Player(const std::vector<std::uint8_t>& module, int rate) {
    xmp_load_module_from_memory(context, module.data(), static_cast<long>(module.size()));
    xmp_start_player(context, rate, 0);
  }
  ~Player() {
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
  }
  struct Tick {
    int order, row, tick, bytes;
    bool operator==(const Tick&) const = default;
  };
  // Reads the tick rendered last without rendering another, so a seek's result can be looked at
  // before Next moves on.
  Tick Current() const {
    xmp_frame_info info{};
    xmp_get_frame_info(context, &info);
    return {info.pos, info.row, info.frame, info.buffer_size};
  }
  Tick Next() {
    xmp_play_frame(context);
    return Current();
  }
};

// A seek anywhere in the show's song, at the capture clock's rate and at
// another, gives the very ticks (order, row, tick, length) a playback from
// the start has there and after it, and the offset into the tick is the
// sample's.
TEST(MusicSeek, ThePlayerGoesOnTickForTickAsFromTheStart) {
  const std::vector<std::uint8_t> module = test::ReadFile((test::BuildDir() / "pump2.xm").string());
  SongTicks ticks;
  ASSERT_TRUE(ticks.Scan(module, nullptr));
  ASSERT_GT(ticks.Count(), 1000u);

  struct Case {
    const char* what;
    std::int64_t sample;
  };
  const std::int64_t end = ticks.Samples();
  const Case cases[] = {
      {"the first sample", 0},
      {"a tick's first sample", ticks.At(end / 3)->start},
      {"inside a tick", ticks.At(end / 2)->start + 300},
      {"at a frame of the show", SampleAtFrame(16 * 70 + 5, 70.0)},
      {"the last sample", end - 1},
      {"past the end", end + 44100},
  };
  for (const int rate : {kSampleRate, 48000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << " at " << rate << " Hz");
      // The result is dereferenced at once, so a sample past the end has to give a tick as well,
      // not null.
      const SongTicks::Tick target = *ticks.At(c.sample);
      Player fromStart(module, rate);
      Player::Tick expected = fromStart.Next();
      while (!(expected.order == target.order && expected.row == target.row && expected.tick == target.tick)) {
        expected = fromStart.Next();
      }
      Player seeking(module, rate);
      seeking.Next();  // a player that has played some already
      seeking.Next();
      PlayerSeek seek;
      ASSERT_TRUE(SeekPlayer(seeking.context, ticks, c.sample, rate, 4, seek));
      EXPECT_EQ(seek.position, MakeSongPosition(target.order, target.row));
      // The clamp makes "past the end" expect the same offset as the last sample. The offset is
      // then scaled to the player's rate and rounded down: from a map at 44100 Hz, 300 samples
      // become 326 frames at 48000 Hz.
      const std::int64_t into = std::min(c.sample, end - 1) - target.start;
      EXPECT_EQ(seek.skipFrames, static_cast<std::size_t>(into * rate / kSampleRate));
      ASSERT_EQ(seeking.Current(), expected);
      // SeekPlayer returns with the target tick already rendered, hence Current for the first
      // comparison and Next only from here on.
      for (int i = 0; i < 300; ++i) ASSERT_EQ(seeking.Next(), fromStart.Next()) << "tick " << i << " after";
    }
  }
}

TEST(MusicSeek, ATickMapOnlyComesFromAModule) {
  SongTicks ticks;
  std::string why;
  EXPECT_FALSE(ticks.Scan({'n', 'o', 't'}, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(ticks.At(0), nullptr);
  PlayerSeek seek;
  EXPECT_FALSE(SeekPlayer(nullptr, ticks, 0, kSampleRate, 4, seek));
}

}  // namespace
}  // namespace sv
