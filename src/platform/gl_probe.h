// What OpenGL runs on here: a GPU, or the CPU (a software rasteriser),
// asked without keeping OpenGL loaded where it would only be dropped.
#pragma once

#include <optional>

struct SDL_Window;
struct SDL_Renderer;

namespace sv {

// Whether OpenGL runs on the CPU here, asked in a child process so that
// the asker neither waits for OpenGL to start nor loads it. Start it while
// the process has no other threads.
class GlProbe {
 public:
  GlProbe() = default;
  ~GlProbe();  // an unanswered probe is ended
  GlProbe(const GlProbe&) = delete;
  GlProbe& operator=(const GlProbe&) = delete;

  void Start();
  // True for a software rasteriser (or a probe that crashed in the
  // driver), false for a GPU; nothing when not started or no answer came
  // within a few seconds. Waits for the answer; once only.
  std::optional<bool> Take();

 private:
  int pid_ = -1;
  int answer_ = -1;
};

// Whether OpenGL's renderer string names a rasteriser that runs on the CPU
// (Mesa's llvmpipe, softpipe, swrast and the like).
bool SoftwareGlRenderer(const char* glRenderer);

// Without any GPU device node, OpenGL can only be a software rasteriser.
bool MayHaveGpu();

// What a bare OpenGL context on `window` (made with SDL_WINDOW_OPENGL)
// runs on: true for the CPU; false when no context can be made.
bool GlRunsOnTheCpu(SDL_Window* window);

// Whether SDL's renderer draws with the CPU: its own software renderer, or
// OpenGL on a software rasteriser.
bool RendersOnTheCpu(SDL_Renderer* renderer);

// Whether the renderer is one of SDL's OpenGL ones (glFinish applies).
bool OpenGlFamily(SDL_Renderer* renderer);

}  // namespace sv
