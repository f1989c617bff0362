/*
 * Draws every effect slot and then the closing fade-out inside an allocation counter, and expects
 * a count of zero. The one parameterised test runs with an archive from the build directory and
 * again with a missing one. SetupAll and the pixel buffer come before the counted calls, so their
 * allocations stay out of the count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/show_effects.h"
#include "support/alloc_counter.h"
#include "support/fixture.h"

namespace sv {
namespace {

// Every draw step runs on memory its set-up allocated: with the show's data
// and with none at all (zero-filled stand-ins).
class NoAllocation : public testing::TestWithParam<bool> {};

TEST_P(NoAllocation, InAnyDrawStep) {
  Random random;
  PictureSource pictures;
  pictures.archive.path = GetParam() ? (test::BuildDir() / "pvorn.qpk").string() : "missing.qpk";
  pictures.errors = nullptr;
  auto effects = std::make_unique<ShowEffects>();
  effects->SetupAll(SetupEnv{random, pictures});
  std::vector<Pixel> pixels(kScreenPixels, 0);
  const FrameBuffer frame(pixels.data(), kScreenPixels);
  const FadeCounters counters{128, 1};
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    // The second call catches a draw that allocates only after its first frame.
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(test::AllocationsDuring([&] { effects->Draw(static_cast<Slot>(slot), frame, counters); }), 0u)
          << "slot " << slot << " call " << call;
    }
  }
  // The fade-out is not one of Draw's slots, so it gets its own loop.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(test::AllocationsDuring([&] { effects->DrawFadeOut(frame, counters); }), 0u) << "call " << call;
  }
  effects->ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Data, NoAllocation, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "GeneratedArchive" : "MissingArchive";
                         });

}  // namespace
}  // namespace sv
