// The data archive: a plain sequence of members, each a text header
// ("name size") followed by exactly size bytes. No index: every lookup scans
// from the start.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sv {

inline constexpr const char* kArchiveName = "pvorn.qpk";

// A member name is at most this long; the header scan stops there.
inline constexpr int kMaxMemberName = 14;

struct Archive {
  std::string path = kArchiveName;
};

// Opens the archive anew (only a regular file) and returns a binary stream standing at the first
// data byte of the first member called `name` (ASCII case ignored), or
// nullptr. The caller closes the stream.
std::FILE* OpenArchiveMember(const Archive& archive, const char* name);
// The same lookup, also telling the member's size (0 for a negative one),
// for readers that must not run on into the next member.
std::FILE* OpenArchiveMember(const Archive& archive, const char* name, std::int32_t* size);

// One header as the scan reads it; shared by the reader and the archive tool
// so that both agree on what a member is.
struct MemberHeader {
  char name[16] = {};
  std::int32_t size = 0;
};

// Scans the next header ("%14s %10ld"). A header that cannot be scanned
// leaves the name empty (and the size 0), so it matches nothing.
MemberHeader ScanMemberHeader(std::FILE* stream);

// Skips `size` bytes, by seeking where the stream can (past the end of
// file is then fine: the next read meets it), else by reading up to it.
void SkipMemberData(std::FILE* stream, std::int32_t size);
// Reads up to `size` bytes; fewer when the file ends first (a header may
// claim far more than the file holds, so nothing is allocated up front).
std::vector<std::uint8_t> ReadMemberData(std::FILE* stream, std::int32_t size);

// ASCII-only case-insensitive equality, whatever the locale.
bool SameMemberName(const char* a, const char* b);

}  // namespace sv
