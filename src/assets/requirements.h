// Every archive member the show looks up, and what each must be for its
// picture to show as intended, made from the definitions the show itself
// loads and places by (members.h, picture_table.h). Used by the archive
// tool's check, the data builder's tests and the robustness tests.
#pragma once

#include <string>
#include <vector>

namespace sv {

struct MemberRequirement {
  const char* name;
  bool jpeg;  // false: raw bytes (the fire palette)
  // JPEG: the accepted width and height ranges. Raw data: the least size in
  // bytes, in minWidth.
  int minWidth, maxWidth;
  int minHeight, maxHeight;
  std::string why;  // where it is shown, for the messages
};

const std::vector<MemberRequirement>& ShowMembers();

// Problems with one member's bytes as the show would read them: empty when
// the member is fine.
std::vector<std::string> CheckMember(const MemberRequirement& requirement, const std::vector<unsigned char>& bytes);

}  // namespace sv
