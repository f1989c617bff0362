// Each effect slot's draw step, as the timeline calls it: one benchmark per
// slot, BM_SlotNN_Name. The zoom overlay's is in zoom_overlay_bench.cpp, as
// its sequence runs out.
#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace {

struct SlotBench {
  const char* name;
  sv::Slot slot;
};

constexpr SlotBench kSlotBenches[] = {
    {"BM_Slot00_Tunnel", sv::Slot::kTunnel},
    {"BM_Slot01_CirclingWindow", sv::Slot::kCirclingWindow},
    {"BM_Slot02_Ribbons", sv::Slot::kRibbons},
    {"BM_Slot03_SpringRing", sv::Slot::kSpringRing},
    {"BM_Slot04_Fire", sv::Slot::kFire},
    {"BM_Slot05_PolarPlasma", sv::Slot::kPolarPlasma},
    {"BM_Slot06_PicturePlasma", sv::Slot::kPicturePlasma},
    {"BM_Slot07_PolarTablePlasma", sv::Slot::kPolarTablePlasma},
    {"BM_Slot08_TwinPlanes", sv::Slot::kTwinPlanes},
    {"BM_Slot09_Floor", sv::Slot::kFloor},
    {"BM_Slot10_FloorFadeIn", sv::Slot::kFloorFadeIn},
    {"BM_Slot11_Sectors", sv::Slot::kSectors},
    {"BM_Slot12_PolarTextures", sv::Slot::kPolarTextures},
    {"BM_Slot13_BurstScene", sv::Slot::kBurstScene},
    {"BM_Slot14_Corridor", sv::Slot::kCorridor},
};

void DrawSlot(benchmark::State& state, sv::Slot slot) {
  auto& s = sv::bench::Show();
  // The fade-in drawn half way up, where it mixes both of its pictures.
  sv::FadeCounters counters;
  counters.fadeInLevel = 128;
  for (auto _ : state) s.effects.Draw(slot, s.Frame(), counters);
}

const bool kRegistered = [] {
  for (const SlotBench& b : kSlotBenches) benchmark::RegisterBenchmark(b.name, DrawSlot, b.slot);
  return true;
}();

}  // namespace
