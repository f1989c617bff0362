// How frames reach the window, chosen from what is known about the machine
// before anything is opened: a pure choice, so that every case can be
// tested without a display.
#pragma once

#include <optional>
#include <string_view>

#include "platform/settings.h"

namespace sv {

// Through a GPU: the frame goes up as a texture and SDL's renderer enlarges
// it. Through the window's surface: the frame is enlarged here (see
// enlarge.h) and only copied to the window, which costs far less wherever
// the "GPU" is a software rasteriser.
enum class PresentPath { kTexture, kSurface };

// The path SOLVENTIA_PRESENT asks for: "gpu" or "cpu" (any case); nothing
// for anything else, which leaves the choice to the display.
std::optional<PresentPath> RequestedPresentPath(std::string_view text);

// SDL's drivers that show nothing ("offscreen", "dummy", any case).
bool InvisibleVideoDriver(std::string_view driver);

// Whether the video driver SDL settled on may serve the show: one that
// shows a window, or any at all when the user named one (`requested`, the
// value of SDL_VIDEODRIVER, empty when unset).
bool VideoDriverAcceptable(const char* driver, std::string_view requested);

struct PresentFacts {
  std::optional<PresentPath> requested;  // SOLVENTIA_PRESENT
  bool invisibleDriver = false;          // the driver shows nothing
  bool addressSpaceLimited = false;      // ulimit -v
  bool mayHaveGpu = false;               // a GPU device node exists
  std::optional<bool> probedSoftware;    // the early probe's answer, when there was one
};

// What Open tries, in order.
struct PresentPlan {
  bool tryGpu = false;                  // an OpenGL window and a GPU renderer first
  bool askGlFirst = false;              // a bare context tells what OpenGL runs on before a renderer is made
  bool dropCpuRenderer = false;         // a renderer that turns out to draw on the CPU gives way to the surface
  bool softwareRenderer = false;        // no GPU renderer came: SDL's own software one
  bool rendererWithoutSurface = false;  // a driver with no window surface gets a renderer after all

  bool operator==(const PresentPlan&) const = default;
};

PresentPlan PlanPresentation(const PresentFacts& facts);

// Whether asking OpenGL early, in a child, is worth it: only where Open
// would ask at all.
bool ProbeWorthStarting(const PresentFacts& facts);

// How the surface path's picture, enlarged here, goes out to the window.
enum class SurfaceOutput {
  kWindowSurface,     // the window's own pixels: no blank to wait for
  kTryRenderer,       // make SDL's renderer first and see what it runs on
  kStreamingTexture,  // a streaming texture on that renderer, which waits for the blank
};

struct SurfaceOutputFacts {
  SyncMode sync = SyncMode::kAuto;
  bool paced = true;                   // a frame clock runs (not SOLVENTIA_HZ=0)
  bool invisibleDriver = false;        // the driver shows nothing
  bool addressSpaceLimited = false;    // ulimit -v
  bool mayHaveGpu = false;             // a GPU device node exists
  std::optional<bool> probedSoftware;  // the early probe's answer, when there was one
  std::optional<bool> rendererOnCpu;   // once a renderer was made: whether it draws on the CPU
  bool anyRenderer = false;            // Settings::surfaceOnAnyRenderer
};

// Before a renderer was made: the window's surface or kTryRenderer; after
// (rendererOnCpu known): the window's surface or the streaming texture.
SurfaceOutput PlanSurfaceOutput(const SurfaceOutputFacts& facts);

}  // namespace sv
