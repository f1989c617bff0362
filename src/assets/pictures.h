// JPEG members of the archive turned into the two layouts the show uses.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/archive.h"
#include "assets/members.h"
#include "common/console.h"

namespace sv {

class DecodedAhead;

// Where pictures come from and where the loaders' complaints go: the
// console for the loaders' own lines, `errors` for "can't open" and for
// libjpeg's messages.
struct PictureSource {
  PictureSource() = default;
  PictureSource(Archive from, Console* sayTo, std::FILE* errorsTo, std::function<bool()> stopWhen = {})
      : archive(std::move(from)), console(sayTo), errors(errorsTo), stopped(std::move(stopWhen)) {}

  Archive archive;
  Console* console = nullptr;      // nullptr: say nothing
  std::FILE* errors = stderr;      // nullptr: say nothing
  // Asked while a picture decodes; true ends the load at once, quietly (a
  // stop signal must not wait for a slow picture). Empty: never.
  std::function<bool()> stopped;
  // Pictures decoded before the loaders ask for them; nullptr: none.
  DecodedAhead* ahead = nullptr;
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

// Why a picture could not be used, where the cause is one a person can fix
// by converting the file.
enum class PictureFault {
  kNone,
  kPng,  // another format saved under a JPEG name
  kGif,
  kBmp,
  kWebp,
  kTiff,
  kCmyk,       // a JPEG for print
  kGreyscale,  // a one-component JPEG
};

// What is wrong and what to do, for a person: "is a PNG picture, not a
// JPEG: convert it, for example with: ...". `name` goes into the example.
std::string PictureFaultAdvice(PictureFault fault, const std::string& name);

// Interleaved 8-bit RGB as decoded.
struct DecodedJpeg {
  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;
  int components = 0;
  bool stopped = false;  // ended by PictureSource::stopped, not by the data
  bool warned = false;   // libjpeg complained about the data (a cut-off file, say)
  PictureFault fault = PictureFault::kNone;  // when it failed for a known cause
  bool Ok() const { return !rgb.empty(); }
};

// The largest picture we decode. No picture of the show needs more than
// 640x400; modded data gets ample room. A header that asks for more takes
// the "not enough memory" path before libjpeg allocates anything for it
// (a progressive picture's coefficients are allocated up front).
inline constexpr std::uint64_t kMaxJpegSide = 4096;
inline constexpr std::uint64_t kMaxJpegBytes = kMaxJpegSide * kMaxJpegSide * 3;
// What libjpeg itself may hold for one picture (its coefficient and row
// buffers), and the most scans a progressive picture may have: a few
// thousand empty scans would otherwise cost seconds each picture.
inline constexpr long kMaxJpegWorkMemory = 256l << 20;
inline constexpr int kMaxJpegScans = 256;

// Decodes made somewhere else before a loader wants them (the show starts
// them on other threads while its set-up steps work). Only a decode that
// nobody had to say anything about is handed over, so that whatever a
// loader says about a picture it still says itself, in its own order.
class DecodedAhead {
 public:
  virtual ~DecodedAhead() = default;
  // The member's decode, waiting for one under way; nullopt: the loader
  // decodes the member itself.
  virtual std::optional<DecodedJpeg> Take(const char* member) = 0;
};

DecodedJpeg DecodeJpegMember(const PictureSource& source, const char* member);
// The same decode from a stream standing at the JPEG's first byte.
// `name`, when given, is the member's, for the error stream.
DecodedJpeg DecodeJpegStream(std::FILE* stream, const PictureSource& source, const char* name = nullptr);
HicolorPicture LoadHicolorPicture(const PictureSource& source, const char* member);
PlanePicture LoadPlanePicture(const PictureSource& source, const char* member);

// Effects read their pictures at fixed sizes. A picture that failed to load
// or holds fewer pixels than the draw reads is replaced by a zero-filled one
// of the needed size, so a draw never reads outside memory.
void EnsurePlanePixels(PlanePicture& picture, int width, int height);
void EnsureHicolorPixels(HicolorPicture& picture, int width, int height);

// An effect's member loaded and, unless it may be larger, made the size its
// draw reads.
PlanePicture LoadPlanePicture(const PictureSource& source, const EffectMember& member);
HicolorPicture LoadHicolorPicture(const PictureSource& source, const EffectMember& member);

}  // namespace sv
