// Every archive member the show looks up, and what each must be for its
// picture to show as intended, made from the definitions the show itself
// loads and places by (members.h, picture_table.h). Used by the archive
// tool's check and listing, the loaders' advice, the data builder's tests
// and the robustness tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv {

// What the show does with a picture of another size than its place needs.
enum class WhenSmaller {
  kDrawnBlack,     // replaced by a black picture of the needed size
  kCopiedSheared,  // its pixels copied into the frame 320 to a row
  kNotDrawn,
  kFine,  // any size down to 1x1 is placed as it is
};

// Which pixels a keyed picture leaves see-through.
enum class Key {
  kNone,
  kBlack565,  // pixels whose RGB565 value is 0: red and blue below 8, green below 4
  kRedZero,   // pixels whose red is 0 (the show keeps only the red of these)
};

struct MemberRequirement {
  const char* name;
  bool jpeg;  // false: raw bytes (the fire palette)
  // JPEG: the accepted width and height ranges. Raw data: the least size in
  // bytes, in minWidth.
  int minWidth, maxWidth;
  int minHeight, maxHeight;
  std::string why;  // where it is shown, for the messages
  WhenSmaller smaller = WhenSmaller::kFine;
  Key key = Key::kNone;
  bool pulledIn = false;  // a larger picture is moved in from its place first
};

const std::vector<MemberRequirement>& ShowMembers();
// The requirement of the show's member called `name` (case ignored), or
// nullptr for a member the show does not look up.
const MemberRequirement* FindShowMember(const char* name);

// Problems with one member's bytes as the show would read them: empty when
// the member is fine. Each says what is wrong and what to do.
std::vector<std::string> CheckMember(const MemberRequirement& requirement, const std::vector<unsigned char>& bytes);

// Every problem of the archive's members the show looks up, one line each
// ("fdt.jpg: is a PNG picture, not a JPEG: ..."), in the show's order.
std::vector<std::string> CheckArchive(const std::string& path);

// What a picture of width x height does in the member's place and which size
// to use instead, or empty when it fits.
std::string SizeProblem(const MemberRequirement& requirement, int width, int height);
// For a keyed member: empty, or why its background will not be see-through,
// from the decoded interleaved RGB.
std::string KeyProblem(const MemberRequirement& requirement, const std::vector<std::uint8_t>& rgb, int width,
                       int height);

// The size the show reads, as a person reads it: "256x256", "at least
// 640x400", "up to 320x200", "776 bytes or more".
std::string ReadSizeText(const MemberRequirement& requirement);

}  // namespace sv
