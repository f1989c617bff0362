// The viewer's inspector: a few lines of text about the frame being shown
// (song position, effect slot, frame rate, the draw's time), drawn over the
// picture in window pixels with a small built-in font.
#pragma once

#include <string>
#include <vector>

#include "platform/frame_pacing.h"
#include "platform/present_overlay.h"

namespace sv {

// A stretch of the show as the inspector lists it: its name and the first
// song position it shows.
struct InspectorChapter {
  std::string name;
  SongPosition start = 0;
};

struct InspectorFacts {
  SongPosition position = 0;
  double seconds = -1;      // the song's time heard; negative when not known
  std::vector<int> slots;   // drawn for the frame shown, in order; -1 the closing fade
  double framesPerSecond = 0;
  double drawMs = 0;        // the time the draw steps took for it
  int volume = 100;
  bool paused = false;
  std::vector<InspectorChapter> chapters;  // in show order
};

// The lines shown, upper case: "POS 10/40 2600", "SLOT 11+15", "FPS 70.0",
// "DRAW 0.76 MS", "VOL 100%", while paused "PAUSED", the song's time
// "TIME 1:41.7", then the chapters, "> TUNNEL" the one the position is in.
std::vector<std::string> InspectorLines(const InspectorFacts& facts);

// Where the lines go: the picture's top-left corner, in letters scaled to
// the picture's size.
WindowArea InspectorArea(const std::vector<std::string>& lines, const PictureLayout& shown, int windowW, int windowH);
// Draws them on a dimmed box filling `area` (0xAARRGGBB pixels).
void DrawInspector(const std::vector<std::string>& lines, const PixelRows& canvas, const PictureLayout& shown);

}  // namespace sv
