/*
 * Builds an archive in memory and writes it to disk in one go. WriteArchive checks every member
 * before ArchiveBytes lays out the first, so a refused member leaves the file untouched.
 */
#include "assets/archive_writer.h"

#include <cstdio>

#include "assets/archive.h"
#include "common/files.h"

namespace sv {

std::string MemberNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.size() > static_cast<std::size_t>(kMaxMemberName)) return "the name is longer than 14 characters";
  for (unsigned char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') return "the name contains white space";
    // A std::string can hold a NUL, but the %s in ArchiveBytes would cut the name there.
    if (c == '\0') return "the name contains a NUL byte";
  }
  return {};
}

std::vector<std::uint8_t> ArchiveBytes(const std::vector<ArchiveMember>& members) {
  std::vector<std::uint8_t> out;
  for (const ArchiveMember& m : members) {
    char header[64];
    // Five bytes named "A" give "A 0000000005". A 14-character name makes a header of 25
    // characters, well within the buffer.
    const int n = std::snprintf(header, sizeof header, "%s %010u", m.name.c_str(), static_cast<unsigned>(m.data.size()));
    out.insert(out.end(), header, header + n);
    out.insert(out.end(), m.data.begin(), m.data.end());
    // Not counted in the size: the reader's %14s skips it as white space before the next name.
    out.push_back('\n');
  }
  return out;
}

bool WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members, std::string* error) {
  for (const ArchiveMember& m : members) {
    const std::string problem = MemberNameProblem(m.name);
    if (!problem.empty()) {
      if (error) *error = "cannot store \"" + m.name + "\": " + problem;
      return false;
    }
    // The reader keeps sizes as signed 32-bit numbers.
    if (m.data.size() > 0x7FFFFFFFu) {
      if (error) *error = "cannot store \"" + m.name + "\": larger than 2 GiB";
      return false;
    }
  }
  const std::vector<std::uint8_t> bytes = ArchiveBytes(members);
  return WriteWholeFile(path, bytes.data(), bytes.size(), error);
}

}  // namespace sv
