#include <benchmark/benchmark.h>

#include <memory>

#include "assets/picture_table.h"
#include "bench_support.h"

// Everything the show prepares before its first frame: the set-up steps in
// their order and the driver's own pictures, then the release.
static void BM_Startup(benchmark::State& state) {
  for (auto _ : state) {
    sv::NullConsole console;
    sv::PictureSource pictures;
    pictures.archive.path = SOLVENTIA_BUILD_DIR "/pvorn.qpk";
    pictures.console = &console;
    pictures.errors = nullptr;
    sv::Random random;
    for (int i = 0; i < 155; ++i) sv::RandomBelow(random, 100);  // the boot text's draws
    auto effects = std::make_unique<sv::ShowEffects>();
    effects->SetupAll(sv::SetupEnv{random, pictures});
    auto table = std::make_unique<sv::PictureTable>();
    for (int i = 0; i < sv::kPictureCount; ++i) (*table)[i] = sv::LoadHicolorPicture(pictures, sv::kPictureMembers[i]);
    benchmark::DoNotOptimize(table->data());
    effects->ReleaseAll();
  }
}
BENCHMARK(BM_Startup)->Unit(benchmark::kMillisecond);
