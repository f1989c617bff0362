#include "assets/archive.h"

#include <algorithm>

#include "common/files.h"

namespace sv {

MemberHeader ScanMemberHeader(std::FILE* stream) {
  MemberHeader header;
  long size = 0;
  // The size is a signed 32-bit number; a ten-digit value beyond that wraps.
  if (std::fscanf(stream, "%14s %10ld", header.name, &size) == 2) {
    header.size = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
  }
  return header;
}

void SkipMemberData(std::FILE* stream, std::int32_t size) {
  // Every lookup scans the archive: seeking past a member reads none of it
  // (which in the browser's file system is a copy per read). A seek past
  // the end leaves the next header's scan to meet the end of the file.
  if (size <= 0) return;
  if (std::fseek(stream, size, SEEK_CUR) == 0) return;
  // A stream that cannot seek is read through, in blocks.
  char block[16384];
  while (size > 0) {
    const std::size_t want = static_cast<std::size_t>(size) < sizeof block ? static_cast<std::size_t>(size) : sizeof block;
    const std::size_t got = std::fread(block, 1, want, stream);
    size -= static_cast<std::int32_t>(got);
    if (got < want) break;
  }
}

std::vector<std::uint8_t> ReadMemberData(std::FILE* stream, std::int32_t size) {
  std::vector<std::uint8_t> bytes;
  const std::size_t want = static_cast<std::size_t>(size > 0 ? size : 0);
  unsigned char block[65536];
  while (bytes.size() < want) {
    const std::size_t got = std::fread(block, 1, std::min(sizeof block, want - bytes.size()), stream);
    bytes.insert(bytes.end(), block, block + got);
    if (got == 0) break;
  }
  return bytes;
}

bool SameMemberName(const char* a, const char* b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (;; ++a, ++b) {
    if (lower(static_cast<unsigned char>(*a)) != lower(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}

std::FILE* OpenArchiveMember(const Archive& archive, const char* name, std::int32_t* size) {
  // A FIFO would block the open, a device (/dev/zero) never end the scan.
  std::FILE* stream = OpenRegularFile(archive.path.c_str());
  if (!stream) return nullptr;
  while (!std::feof(stream) && !std::ferror(stream)) {
    const MemberHeader header = ScanMemberHeader(stream);
    if (header.name[0] != '\0' && SameMemberName(header.name, name)) {
      if (size) *size = header.size < 0 ? 0 : header.size;
      return stream;
    }
    SkipMemberData(stream, header.size);
  }
  std::fclose(stream);
  return nullptr;
}

std::FILE* OpenArchiveMember(const Archive& archive, const char* name) {
  return OpenArchiveMember(archive, name, nullptr);
}

}  // namespace sv
