// Every picture of the show and the fire palette, drawn by our own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "assets/archive_writer.h"

namespace sv::data {

// How a picture is stored.
enum class Keying {
  kOpaque,     // every pixel shows
  kBlackKey,   // pure black is see-through: the background is exact black
  kGreyKey,    // as kBlackKey, and grey only (three equal channels)
};

// One picture as drawn, before JPEG encoding: interleaved 8-bit RGB.
struct Picture {
  std::string name;
  int width = 0;
  int height = 0;
  Keying keying = Keying::kOpaque;
  // Shown pixel for pixel in the RGB565 frame, and so dithered for it.
  bool dithered = false;
  std::vector<std::uint8_t> rgb;
};

// All pictures, in the order they are stored in the archive.
std::vector<Picture> BuildPictures();

// "fire.col": an 8-byte header and 256 entries of blue, green, red, running
// from black through red and orange to white.
std::vector<std::uint8_t> BuildFirePalette();

// The JPEG bytes of one picture.
std::vector<std::uint8_t> EncodePicture(const Picture& picture);

// All archive members, in the order they are stored: the pictures as
// drawn by BuildPictures, then the fire palette.
std::vector<ArchiveMember> BuildArchiveMembers(const std::vector<Picture>& pictures);
inline std::vector<ArchiveMember> BuildArchiveMembers() { return BuildArchiveMembers(BuildPictures()); }

// One sheet of all pictures, each labelled with its member name, as RGB.
std::vector<std::uint8_t> ContactSheet(const std::vector<Picture>& pictures, int* width, int* height);

// A square icon of the show's mark, `size` x `size` RGB.
std::vector<std::uint8_t> BuildIcon(int size);

}  // namespace sv::data
