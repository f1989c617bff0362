// Every archive member the show looks up, and what each must be for its
// picture to show as intended. Used by the archive tool's check and by the
// data builder's tests.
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
  const char* why;  // where it is shown, for the messages
};

const std::vector<MemberRequirement>& ShowMembers();

// Problems with one member's bytes as the show would read them: empty when
// the member is fine.
std::vector<std::string> CheckMember(const MemberRequirement& requirement, const std::vector<unsigned char>& bytes);

}  // namespace sv
