/*
 * Times the driver's picture overlays on the shared show's frame. Each benchmark fetches the
 * picture table before its loop, so archive reading and decoding stay out of the timing. The frame
 * is not cleared between iterations.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "assets/picture_table.h"
#include "bench_support.h"
#include "driver/overlays.h"

namespace {

// The driver's pictures from the generated archive, loaded once.
const sv::PictureTable& Pictures() {
  // Loaded on the first call and kept until the process ends. Entry i comes from
  // kPictureMembers[i], so the picture constants used below index both alike.
  static const sv::PictureTable* table = [] {
    auto& s = sv::bench::Show();
    auto* t = new sv::PictureTable;
    for (int i = 0; i < sv::kPictureCount; ++i) (*t)[i] = sv::LoadHicolorPicture(s.pictures, sv::kPictureMembers[i]);
    return t;
  }();
  return *table;
}

}  // namespace

static void BM_Overlay_ShowFullScreenPicture(benchmark::State& state) {
  auto& s = sv::bench::Show();
  const auto& pictures = Pictures();
  for (auto _ : state) sv::ShowFullScreenPicture(s.Frame(), pictures[sv::kPlimsic]);
}
BENCHMARK(BM_Overlay_ShowFullScreenPicture);

// The ten greeting bands of the stack over slot 14, all at once.
static void BM_Overlay_PlacePictureGreetings(benchmark::State& state) {
  auto& s = sv::bench::Show();
  const auto& pictures = Pictures();
  for (auto _ : state) {
    for (int band = 0; band < 10; ++band) {
      // Relies on the ten greeting pictures following one another in the table: band 0 takes
      // kGreet01 and band 9 takes kGreet01 + 9. The reported time covers all ten.
      sv::PlacePicture(s.Frame(), pictures[sv::kGreet01 + band], sv::GreetingBand(band));
    }
  }
}
BENCHMARK(BM_Overlay_PlacePictureGreetings);

static void BM_Overlay_PlacePicture(benchmark::State& state) {
  auto& s = sv::bench::Show();
  const auto& pictures = Pictures();
  for (auto _ : state) sv::PlacePicture(s.Frame(), pictures[sv::kStreep], sv::kBottomRight);
}
BENCHMARK(BM_Overlay_PlacePicture);

// All eleven numbered overlays, keyed on black.
static void BM_Overlay_PlaceKeyedOverlays(benchmark::State& state) {
  auto& s = sv::bench::Show();
  const auto& pictures = Pictures();
  for (auto _ : state) {
    // One iteration places the whole set, so the time is not per overlay.
    for (int k = 0; k < sv::kOverlayCount; ++k) sv::PlaceKeyedOverlay(s.Frame(), pictures, k);
  }
}
BENCHMARK(BM_Overlay_PlaceKeyedOverlays);
