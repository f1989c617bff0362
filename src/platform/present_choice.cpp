#include "platform/present_choice.h"

#include <strings.h>

#include <string>

namespace sv {
namespace {

bool SameIgnoringCase(std::string_view text, const char* word) {
  return ::strcasecmp(std::string(text).c_str(), word) == 0;
}

}  // namespace

std::optional<PresentPath> RequestedPresentPath(std::string_view text) {
  if (SameIgnoringCase(text, "gpu")) return PresentPath::kTexture;
  if (SameIgnoringCase(text, "cpu")) return PresentPath::kSurface;
  return std::nullopt;
}

bool InvisibleVideoDriver(std::string_view driver) {
  return SameIgnoringCase(driver, "offscreen") || SameIgnoringCase(driver, "dummy");
}

bool VideoDriverAcceptable(const char* driver, std::string_view requested) {
  if (driver == nullptr) return false;
  if (!requested.empty()) return true;
  return !InvisibleVideoDriver(driver);
}

PresentPlan PlanPresentation(const PresentFacts& facts) {
  PresentPlan plan;
  // A driver that shows nothing never gets OpenGL (some 90 MB to draw where
  // no one looks); a GPU is worth asking for only where there may be one.
  if (facts.requested) {
    plan.tryGpu = *facts.requested == PresentPath::kTexture && !facts.invisibleDriver;
  } else if (!facts.invisibleDriver && !facts.addressSpaceLimited) {
    plan.tryGpu = facts.probedSoftware ? !*facts.probedSoftware : facts.mayHaveGpu;
  }
  // Without the probe's answer a bare context answers well before a
  // renderer would be ready.
  plan.askGlFirst = plan.tryGpu && !facts.requested && !facts.probedSoftware;
  // What was asked for is kept, whatever it runs on.
  plan.dropCpuRenderer = plan.tryGpu && !facts.requested;
  plan.softwareRenderer = facts.requested == PresentPath::kTexture;
  // Drivers with no window surface of their own (Wayland, KMS).
  plan.rendererWithoutSurface = !facts.requested;
  return plan;
}

bool ProbeWorthStarting(const PresentFacts& facts) {
  return !facts.requested && !facts.invisibleDriver && !facts.addressSpaceLimited && facts.mayHaveGpu;
}

SurfaceOutput PlanSurfaceOutput(const SurfaceOutputFacts& facts) {
  // Only the blank is worth a renderer: the window's own pixels cost less.
  if (facts.sync == SyncMode::kOff || !facts.paced) return SurfaceOutput::kWindowSurface;
  if (facts.rendererOnCpu) {
    // A renderer on the CPU has no blank to wait for, only a guess at one.
    return !*facts.rendererOnCpu || facts.anyRenderer ? SurfaceOutput::kStreamingTexture
                                                      : SurfaceOutput::kWindowSurface;
  }
  if (facts.anyRenderer) return SurfaceOutput::kTryRenderer;
  // Never OpenGL where nothing is shown, where its driver may end the
  // process, or where it can only be a software rasteriser.
  if (facts.invisibleDriver || facts.addressSpaceLimited) return SurfaceOutput::kWindowSurface;
  const bool gpu = facts.probedSoftware ? !*facts.probedSoftware : facts.mayHaveGpu;
  return gpu ? SurfaceOutput::kTryRenderer : SurfaceOutput::kWindowSurface;
}

}  // namespace sv
