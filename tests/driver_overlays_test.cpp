/*
 * Checks how pictures are copied into the 320x200 frame: opaque pictures at a placement, numbered
 * overlays keyed on black, and full-screen copies. Each check draws into a fresh GuardedFrame,
 * whose background and guard colours differ from the solid colours drawn, then compares whole
 * rectangles or single pixels. Solid pictures show which area was covered; pictures with numbered
 * pixels show which source pixel landed where.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/overlays.h"
#include "support/driver_doubles.h"

namespace sv {
namespace {

using test::SolidPicture;

constexpr Pixel kBackground = 0x5555;
constexpr Pixel kGuard = 0x7777;
// 4096 pixels are 12 rows of 320 and 256 more, so a write that overshoots by up to twelve rows
// still lands in the store, where GuardsIntact can see it.
constexpr std::size_t kGuardPixels = 4096;

// A frame with guard zones on both sides, to catch writes outside it.
class GuardedFrame {
 public:
  // The store starts as all guard, then the middle 64000 pixels become background, which leaves
  // 4096 guard pixels at either end.
  GuardedFrame() : store_(kScreenPixels + 2 * kGuardPixels, kGuard) {
    std::fill_n(store_.begin() + kGuardPixels, kScreenPixels, kBackground);
  }
  // The view points into store_, so the GuardedFrame must outlive it.
  FrameBuffer Frame() { return FrameBuffer(store_.data() + kGuardPixels, kScreenPixels); }
  // No range check: x = 320 reads column 0 of the next row, so callers keep to 0..319 and 0..199.
  Pixel At(int x, int y) const { return store_[kGuardPixels + static_cast<std::size_t>(y) * kScreenWidth + x]; }
  bool GuardsIntact() const {
    // One index walks both zones, the front one upwards from the first pixel and the back one
    // downwards from the last.
    for (std::size_t i = 0; i < kGuardPixels; ++i) {
      if (store_[i] != kGuard || store_[store_.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
  // Every pixel is `value` inside columns x0..x1, rows y0..y1 and untouched elsewhere.
  ::testing::AssertionResult HoldsRect(int x0, int y0, int x1, int y1, Pixel value) const {
    // The bounds are inclusive, so x0 > x1 makes an empty rectangle: HoldsRect(1, 1, 0, 0, 0)
    // demands a frame that is all background, whatever the value.
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        const bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
        const Pixel expected = inside ? value : kBackground;
        if (At(x, y) != expected) {
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << At(x, y) << ", not "
                                               << expected;
        }
      }
    }
    if (!GuardsIntact()) return ::testing::AssertionFailure() << "written outside the frame";
    return ::testing::AssertionSuccess();
  }

 private:
  std::vector<Pixel> store_;
};

TEST(PlacePicture, CoversExactlyItsPlacementsRectangle) {
  struct Case {
    const char* name;
    int w, h;
    Placement placement;
    int x0, y0, x1, y1;  // expected cover, clipped to the frame
  };
  // Right-aligned cases start at 320 - w: a picture 100 wide covers columns 220 to 319, and 25
  // rows from row 60 end at row 84. A picture 400 wide would start at -80, so its cover is cut to
  // begin at column 0.
  const Case cases[] = {
      {"band 3, 100 wide", 100, 25, GreetingBand(3), 220, 60, 319, 84},
      {"band 0", 40, 15, GreetingBand(0), 280, 0, 319, 14},
      {"band 9 taller than its space is cut at the bottom", 40, 30, GreetingBand(9), 280, 180, 319, 199},
      {"greet13 40x30 bottom-right", 40, 30, kBottomRight, 280, 170, 319, 199},
      {"top-left", 50, 20, kTopLeft, 0, 0, 49, 19},
      {"left edge from row 100", 30, 10, kLeftFromRow100, 0, 100, 29, 109},
      {"right edge from row 110", 30, 10, kRightFromRow110, 290, 110, 319, 119},
      {"right edge from row 50", 30, 10, kRightFromRow50, 290, 50, 319, 59},
      {"wider than the frame keeps its right part", 400, 10, GreetingBand(1), 0, 20, 319, 29},
      {"taller than the frame in the corner", 10, 300, kBottomRight, 310, 0, 319, 199},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedFrame frame;
    PlacePicture(frame.Frame(), SolidPicture(c.w, c.h, 0x0000), c.placement);  // black is copied too
    EXPECT_TRUE(frame.HoldsRect(c.x0, c.y0, c.x1, c.y1, 0x0000));
  }
}

TEST(PlacePicture, KeepsPictureLayoutAndDrawsNothingForAnEmptyPicture) {
  HicolorPicture gradient = SolidPicture(7, 3, 0);
  // Pixels are numbered from 1 in row order, so each value names its source: column 0 of row 2
  // holds 2 * 7 + 0 + 1 = 15 and must appear at x = 320 - 7 = 313, y = 52.
  for (std::size_t i = 0; i < gradient.pixels.size(); ++i) gradient.pixels[i] = static_cast<Pixel>(i + 1);
  GuardedFrame frame;
  PlacePicture(frame.Frame(), gradient, kRightFromRow50);
  EXPECT_EQ(frame.At(313, 50), 1);
  EXPECT_EQ(frame.At(319, 50), 7);
  EXPECT_EQ(frame.At(313, 52), 15);

  GuardedFrame untouched;
  PlacePicture(untouched.Frame(), HicolorPicture{}, kBottomRight);
  EXPECT_TRUE(untouched.HoldsRect(1, 1, 0, 0, 0));
  // Sizes that promise more pixels than the picture holds: only what is there.
  HicolorPicture shortPicture = SolidPicture(10, 2, 0x0042);
  // Only the height changes; the vector still holds 10 * 2 = 20 pixels, so the cover must end
  // after row 1.
  shortPicture.height = 50;
  GuardedFrame clipped;
  PlacePicture(clipped.Frame(), shortPicture, kTopLeft);
  EXPECT_TRUE(clipped.HoldsRect(0, 0, 9, 1, 0x0042));
}

// k counts from 0, so k = 6 fills the slot of 7.jpg; the other slots stay default-constructed.
PictureTable TableWithOverlay(int k, const HicolorPicture& picture) {
  PictureTable table;
  table[static_cast<std::size_t>(kOverlay1 + k)] = picture;
  return table;
}

TEST(PlaceKeyedOverlay, StaysOffTheLastColumnAndRow) {
  struct Case {
    const char* name;
    int k, w, h;
    int x0, y0, x1, y1;
  };
  // An overlay moves only when it would pass column 318 or row 198. At x = 200 a width of 150 is
  // pulled to 319 - 150 = 169, while 109 ends at 308 and stays. A 400x250 picture goes to a
  // negative origin, and the frame shows the part from (0, 0) to (318, 198).
  const Case cases[] = {
      {"1.jpg fits where it is", 0, 20, 10, 10, 10, 29, 19},
      {"7.jpg 150 wide moves to x = 169", 6, 150, 10, 169, 10, 318, 19},
      {"7.jpg 109 wide just fits", 6, 109, 10, 200, 10, 308, 19},
      {"7.jpg 120 wide ends at 318", 6, 120, 10, 199, 10, 318, 19},
      {"6.jpg 100 high moves to y = 99", 5, 20, 100, 10, 99, 29, 198},
      {"11.jpg wider and taller than the frame", 10, 400, 250, 0, 0, 318, 198},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedFrame frame;
    PlaceKeyedOverlay(frame.Frame(), TableWithOverlay(c.k, SolidPicture(c.w, c.h, 0x1234)), c.k);
    EXPECT_TRUE(frame.HoldsRect(c.x0, c.y0, c.x1, c.y1, 0x1234));
  }
}

TEST(PlaceKeyedOverlay, PureBlackIsSeeThroughAndTheDarkestBlueIsDrawn) {
  HicolorPicture picture = SolidPicture(4, 1, 0x0000);
  // 0x0001 is one step of blue in RGB565, the nearest value to the key; the test for black must be
  // exact, or this pixel would vanish.
  picture.pixels[1] = 0x0001;
  picture.pixels[3] = 0xFFFF;
  GuardedFrame frame;
  PlaceKeyedOverlay(frame.Frame(), TableWithOverlay(0, picture), 0);
  EXPECT_EQ(frame.At(10, 10), kBackground);
  EXPECT_EQ(frame.At(11, 10), 0x0001);
  EXPECT_EQ(frame.At(12, 10), kBackground);
  EXPECT_EQ(frame.At(13, 10), 0xFFFF);
}

TEST(PlaceKeyedOverlay, AnOverlayPushedPastTheTopLeftShowsItsMatchingPart) {
  // 400x250 at (200, 90) is pulled to (-81, -51): frame (0, 0) shows picture (81, 51).
  HicolorPicture picture = SolidPicture(400, 250, 0);
  for (int r = 0; r < 250; ++r) {
    // Values wrap at 65536: the last pixel, 100000, is stored as 34464, hence the same cast in the
    // check below. The pixel at row 163, column 335 wraps to 0 and so counts as see-through, which
    // rules out expecting every covered pixel to change.
    for (int c = 0; c < 400; ++c) picture.pixels[static_cast<std::size_t>(r) * 400 + c] = static_cast<Pixel>(r * 400 + c + 1);
  }
  GuardedFrame frame;
  PlaceKeyedOverlay(frame.Frame(), TableWithOverlay(10, picture), 10);
  EXPECT_EQ(frame.At(0, 0), 51 * 400 + 81 + 1);
  EXPECT_EQ(frame.At(318, 198), static_cast<Pixel>(249 * 400 + 399 + 1));
  EXPECT_EQ(frame.At(319, 0), kBackground);
  EXPECT_TRUE(frame.GuardsIntact());
}

TEST(ShowFullScreenPicture, ReplacesTheFrameWithWhatThePictureHas) {
  GuardedFrame full;
  ShowFullScreenPicture(full.Frame(), SolidPicture(320, 200, 0x0000));
  EXPECT_TRUE(full.HoldsRect(0, 0, 319, 199, 0x0000));

  GuardedFrame larger;  // only the first 64000 pixels
  ShowFullScreenPicture(larger.Frame(), SolidPicture(320, 300, 0x0808));
  EXPECT_TRUE(larger.HoldsRect(0, 0, 319, 199, 0x0808));

  GuardedFrame partial;  // 1000 pixels: the first three rows and a bit
  // The copy runs on in frame order and ignores the picture's own width: 1000 = 3 * 320 + 40, so
  // the last pixel written is (39, 3).
  ShowFullScreenPicture(partial.Frame(), SolidPicture(1000, 1, 0x0101));
  EXPECT_EQ(partial.At(319, 2), 0x0101);
  EXPECT_EQ(partial.At(39, 3), 0x0101);
  EXPECT_EQ(partial.At(40, 3), kBackground);

  GuardedFrame empty;
  ShowFullScreenPicture(empty.Frame(), HicolorPicture{});
  EXPECT_TRUE(empty.HoldsRect(1, 1, 0, 0, 0));
}

}  // namespace
}  // namespace sv
