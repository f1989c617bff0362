// JPEG members of the archive turned into the two layouts the show uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "assets/archive.h"
#include "common/console.h"

namespace sv {

// Where pictures come from and where the loaders' complaints go: the
// console for the loaders' own lines, `errors` for "can't open" and for
// libjpeg's messages.
struct PictureSource {
  Archive archive;
  Console* console = nullptr;      // nullptr: say nothing
  std::FILE* errors = stderr;      // nullptr: say nothing
};

// Three separate 8-bit planes; pixel (x, y) at y * width + x of each.
struct PlanePicture {
  std::vector<std::uint8_t> red, green, blue;
  int width = 0;
  int height = 0;
  bool Empty() const { return red.empty(); }
  std::size_t PixelCount() const { return red.size(); }
};

// RGB565 pixels, row-major.
struct HicolorPicture {
  std::vector<std::uint16_t> pixels;
  int width = 0;
  int height = 0;
  bool Empty() const { return pixels.empty(); }
};

// Interleaved 8-bit RGB as decoded.
struct DecodedJpeg {
  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;
  int components = 0;
  bool Ok() const { return !rgb.empty(); }
};

// The largest decode buffer we will try to allocate; a header that asks for
// more takes the "not enough memory" path instead of exhausting the machine.
inline constexpr std::uint64_t kMaxJpegBytes = 256ull << 20;

DecodedJpeg DecodeJpegMember(const PictureSource& source, const char* member);
// The same decode from a stream standing at the JPEG's first byte.
DecodedJpeg DecodeJpegStream(std::FILE* stream, const PictureSource& source);
HicolorPicture LoadHicolorPicture(const PictureSource& source, const char* member);
PlanePicture LoadPlanePicture(const PictureSource& source, const char* member);

// Effects read their pictures at fixed sizes. A picture that failed to load
// or holds fewer pixels than the draw reads is replaced by a zero-filled one
// of the needed size, so a draw never reads outside memory.
void EnsurePlanePixels(PlanePicture& picture, int width, int height);
void EnsureHicolorPixels(HicolorPicture& picture, int width, int height);

}  // namespace sv
