/*
 * Checks that the chapter and cut tables agree with each other, then looks up positions on both
 * sides of chapter edges.
 */
#include <gtest/gtest.h>

#include "driver/schedule.h"

namespace sv {
namespace {

// The chapters cover every position once, in show order, and the cuts
// hold each chapter's start.
TEST(Schedule, ChaptersFollowOneAnotherAndEachStartsAtACut) {
  EXPECT_EQ(kChapters.front().Start(), 0);
  EXPECT_EQ(kChapters.back().low, kLastScheduledPosition);
  for (std::size_t i = 1; i < kChapters.size(); ++i) {
    SCOPED_TRACE(std::string(kChapters[i].name));
    // Equal bounds leave neither gap nor overlap, because a position equal to the shared bound
    // counts to the earlier chapter.
    EXPECT_EQ(kChapters[i].low, kChapters[i - 1].high);
    bool cut = false;
    // A cut at the right position that names another chapter's index does not count.
    for (const Cut& c : kCuts) cut = cut || (c.at == kChapters[i].Start() && c.chapter == static_cast<int>(i));
    EXPECT_TRUE(cut);
  }
  for (std::size_t i = 1; i < kCuts.size(); ++i) EXPECT_LT(kCuts[i - 1].at, kCuts[i].at);
}

TEST(Schedule, ChapterAtItsEdges) {
  struct Case {
    SongPosition p;
    std::string_view chapter;
  };
  // 256 still gives the Opening and 257 the Fog picture; from 4353 up to 0xFFFF the last chapter
  // holds.
  const Case cases[] = {
      {0, "Opening"},         {256, "Opening"},      {257, "Fog picture"},      {513, "Floor fade-in"},
      {593, "Title cards"},   {1024, "Title cards"}, {1025, "Spring ring"},     {3585, "Polar plasma"},
      {4096, "Sectors and zoom"}, {4352, "Sectors and zoom"}, {4353, "Closing fade"}, {0xFFFF, "Closing fade"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p);
    EXPECT_EQ(kChapters[static_cast<std::size_t>(ChapterAt(c.p))].name, c.chapter);
  }
}

}  // namespace
}  // namespace sv
