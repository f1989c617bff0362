// The persistent glow canvas: three 8-bit colour planes that lines are
// blended into and that are blurred into the frame once per frame.
#pragma once

#include <cstdint>
#include <vector>

#include "common/code_path.h"
#include "common/frame.h"

namespace sv {

// A line colour: three unsigned 8-bit components.
struct LineColour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// 320x200 bytes per plane, pixel (x, y) at y * 320 + x. Nothing ever clears
// it: whatever was drawn keeps fading under the blur.
struct GlowCanvas {
  std::vector<std::uint8_t> red;
  std::vector<std::uint8_t> green;
  std::vector<std::uint8_t> blue;

  // Three black planes.
  void Create();
  void Release();
  bool Ready() const;
};

// Blends a line from (x0, y0) in the start colour to (x1, y1) in the end
// colour into the canvas, clipped to the screen. Any coordinates are
// allowed; a canvas that was never created is left alone.
void DrawGradientLine(GlowCanvas& canvas, int x0, int y0, int x1, int y1, LineColour start, LineColour end);

// The blur's row passes eight pixels at a time, or one by one.
inline constexpr CodePath kBlurPaths[] = {CodePath::kPlain, CodePath::kSse2};
inline constexpr CodePath kBlurPath = kSse2OrPlain;

// Softens the planes in place (each inner pixel becomes the average of its
// four neighbours, in raster order) and packs them into the frame, whose
// outermost rows and columns are black. `path` must run here (PathRuns).
void BlurToFrame(GlowCanvas& canvas, FrameBuffer frame, CodePath path = kBlurPath);

}  // namespace sv
