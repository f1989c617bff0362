#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "driver/seek.h"
#include "driver/show.h"
#include "platform/null_platform.h"
#include "support/fixture.h"
#include "support/frame_hash.h"

namespace sv {
namespace {

// A show that runs through every chapter in a few thousand frames: each
// chapter's positions walked through in steps, so every greeting and
// overlay window is met, with the fade-in long enough to reach full level.
std::vector<SongPosition> QuickShow() {
  std::vector<SongPosition> heard;
  for (const Chapter& chapter : kChapters) {
    const int frames = chapter.kind == ChapterKind::kFadeIn        ? 300
                       : chapter.kind == ChapterKind::kClosingFade ? 300
                       : chapter.kind == ChapterKind::kEffect      ? 60
                                                                   : 30;
    const int first = chapter.Start();
    const int span = chapter.kind == ChapterKind::kClosingFade ? 100 : chapter.high - first;
    for (int i = 0; i < frames; ++i) heard.push_back(static_cast<SongPosition>(first + span * i / frames));
  }
  return heard;
}

// The show's effects and pictures set up as the program does it.
struct SetUpShow {
  Random random;
  std::unique_ptr<ShowEffects> effects = std::make_unique<ShowEffects>();
  std::unique_ptr<PictureTable> pictures = std::make_unique<PictureTable>();
  std::vector<Pixel> pixels = std::vector<Pixel>(kScreenPixels, 0);
  std::unique_ptr<ShowReplay> replay;

  explicit SetUpShow(bool boot) {
    NullConsole console;
    NullClock clock;
    if (boot) PrintBootText(console, clock, random);
    PictureSource source{Archive{(test::BuildDir() / kArchiveName).string()}, nullptr, nullptr};
    SetupEffects(*effects, random, source, console);
    LoadPictureTable(*pictures, source, console);
    replay = std::make_unique<ShowReplay>(QuickShow(), *effects, *pictures, FrameBuffer(pixels.data(), kScreenPixels));
  }
  ~SetUpShow() { effects->ReleaseAll(); }
  std::uint32_t Hash() const { return test::Fnv(pixels); }
};

// Every frame's hash, drawn the whole way from the start.
std::vector<std::uint32_t> WholeWay(bool boot) {
  SetUpShow show(boot);
  std::vector<std::uint32_t> hashes;
  while (show.replay->Step()) hashes.push_back(show.Hash());
  return hashes;
}

// The frames to seek to: the first and the last, each chapter's first
// frame and one in its middle, in an order that goes back and forth.
std::vector<std::int64_t> Targets(const ShowReplay& replay, std::int64_t frames) {
  std::vector<std::int64_t> targets = {0, frames - 1};
  for (const Chapter& chapter : kChapters) {
    const std::int64_t start = replay.FrameAtPosition(chapter.Start()).value_or(frames - kEndFadeFrames);
    targets.push_back(start);
    targets.push_back(start + 17);
    targets.push_back(start + 16);  // one frame back
  }
  targets.push_back(2);
  return targets;
}

TEST(Seek, SnapshotsRestoredIntoAnotherShowDrawTheFramesOfTheWholeWay) {
  for (const bool boot : {true, false}) {
    SCOPED_TRACE(boot ? "boot text" : "no boot text");
    const std::vector<std::uint32_t> whole = WholeWay(boot);
    ASSERT_EQ(static_cast<std::int64_t>(whole.size()), SetUpShow(boot).replay->Frames());

    // Snapshots made by one show, used by another that has drawn other
    // frames meanwhile: every state a frame depends on must be in them.
    // The same snapshots also carried as bytes, as the page's worker
    // hands them to the page.
    SetUpShow maker(boot);
    SnapshotTrack track(64);
    SnapshotTrack carried(64);
    do {
      const std::size_t before = track.Count();
      const ShowSnapshot* previous = track.Last();
      track.Offer(*maker.replay);
      if (track.Count() == before) continue;
      std::optional<ShowSnapshot> back = SnapshotFromBytes(SnapshotBytes(*track.Last(), previous), carried.Last());
      ASSERT_TRUE(back.has_value());
      ASSERT_TRUE(carried.Add(std::move(*back)));
    } while (maker.replay->Step());
    ASSERT_EQ(carried.Count(), track.Count());
    EXPECT_EQ(carried.Bytes(), track.Bytes()) << "what the snapshot before holds is shared again";
    SetUpShow seeker(boot);
    for (const auto& [from, what] : {std::pair{&track, "made here"}, std::pair{&carried, "carried as bytes"}}) {
      for (const std::int64_t k : Targets(*seeker.replay, static_cast<std::int64_t>(whole.size()))) {
        SCOPED_TRACE(std::string(what) + ", frame " + std::to_string(k));
        ReplayTo(*seeker.replay, *from, k);
        ASSERT_EQ(seeker.replay->Point().next, k);
        ASSERT_TRUE(seeker.replay->Step());
        EXPECT_EQ(seeker.Hash(), whole[static_cast<std::size_t>(k)]);
        // The next frame too: the state after the target is the whole way's.
        if (seeker.replay->Step()) { EXPECT_EQ(seeker.Hash(), whole[static_cast<std::size_t>(k + 1)]); }
      }
    }
  }
}

// Bytes that are not the snapshot after the last one taken are refused,
// and the track takes only the next one.
TEST(Seek, SnapshotBytesOutOfPlaceOrCutShortAreRefused) {
  SetUpShow maker(false);
  SnapshotTrack track(64);
  while (track.Count() < 3) {
    track.Offer(*maker.replay);
    ASSERT_TRUE(maker.replay->Step());
  }
  const ShowSnapshot* first = track.Before(0);
  const ShowSnapshot* second = track.Before(64);
  const std::vector<std::uint8_t> whole = SnapshotBytes(*first, nullptr);
  const std::vector<std::uint8_t> shared = SnapshotBytes(*second, first);
  ASSERT_LT(shared.size(), SnapshotBytes(*second, nullptr).size()) << "it leaves out what it shares";
  EXPECT_FALSE(SnapshotFromBytes(shared, nullptr)) << "sharing with a snapshot it is not given";
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5}, whole.size() / 2, whole.size() - 1}) {
    EXPECT_FALSE(SnapshotFromBytes(std::span(whole).first(cut), nullptr)) << cut << " bytes of " << whole.size();
  }
  std::vector<std::uint8_t> longer = whole;
  longer.push_back(0);
  EXPECT_FALSE(SnapshotFromBytes(longer, nullptr));

  SnapshotTrack carried(64);
  EXPECT_FALSE(carried.Add(*SnapshotFromBytes(shared, first))) << "the first must be frame 0's";
  ASSERT_TRUE(carried.Add(*SnapshotFromBytes(whole, nullptr)));
  EXPECT_FALSE(carried.Add(*SnapshotFromBytes(whole, nullptr))) << "frame 0's again";
  EXPECT_TRUE(carried.Add(*SnapshotFromBytes(shared, carried.Last())));
  EXPECT_EQ(carried.Count(), 2u);
}

TEST(Seek, FastForwardDrawsOnlyWhatTheClipShowsAndGivesTheSameFrames) {
  const std::vector<std::uint32_t> whole = WholeWay(true);
  const auto frames = static_cast<std::int64_t>(whole.size());
  SetUpShow probe(true);
  for (const std::int64_t k : Targets(*probe.replay, frames)) {
    SCOPED_TRACE(k);
    // A clip of three frames: the draws only later frames would need are
    // left out too.
    const std::int64_t end = std::min(k + 3, frames);
    SetUpShow show(true);
    show.replay->FastForward(k, end);
    ASSERT_EQ(show.replay->Point().next, k);
    for (std::int64_t j = k; j < end; ++j) {
      ASSERT_TRUE(show.replay->Step());
      EXPECT_EQ(show.Hash(), whole[static_cast<std::size_t>(j)]) << "frame " << j;
    }
  }
}

// The window's seek ahead of the snapshots made so far: a snapshot from
// somewhere before the target restored over whatever the frame held, then
// a fast-forward from there to the target, the show playing on after it.
TEST(Seek, FastForwardFromARestoredSnapshotGivesTheSameFrames) {
  const std::vector<std::uint32_t> whole = WholeWay(true);
  const auto frames = static_cast<std::int64_t>(whole.size());
  SetUpShow maker(true);
  SnapshotTrack track(64);
  do {
    track.Offer(*maker.replay);
  } while (maker.replay->Step());
  SetUpShow seeker(true);
  const std::int64_t interval = track.Interval();
  for (const std::int64_t k : Targets(*seeker.replay, frames)) {
    const std::int64_t latest = (k - interval - 1) / interval * interval;
    for (const std::int64_t from : {std::int64_t{0}, latest / interval / 2 * interval, latest}) {
      if (from < 0 || from + interval >= k) continue;
      SCOPED_TRACE("to frame " + std::to_string(k) + " from the snapshot of frame " + std::to_string(from));
      std::fill(seeker.pixels.begin(), seeker.pixels.end(), Pixel{0x5a5a});
      seeker.replay->Restore(*track.Before(from));
      seeker.replay->FastForward(k, frames);
      ASSERT_EQ(seeker.replay->Point().next, k);
      for (std::int64_t j = k; j < std::min(k + 3, frames); ++j) {
        ASSERT_TRUE(seeker.replay->Step());
        EXPECT_EQ(seeker.Hash(), whole[static_cast<std::size_t>(j)]) << "frame " << j;
      }
    }
  }
}

}  // namespace
}  // namespace sv
