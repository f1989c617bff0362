// Writing archives: used by the archive tool, the data builder and tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sv {

struct ArchiveMember {
  std::string name;
  std::vector<std::uint8_t> data;
};

// Why a member name cannot be stored, or empty when it can: the reader takes
// 1 to 14 characters without white space.
std::string MemberNameProblem(const std::string& name);

// The archive's bytes. The size field always takes all ten characters, so a
// member whose data starts with a digit is still found and skipped.
std::vector<std::uint8_t> ArchiveBytes(const std::vector<ArchiveMember>& members);

// Writes the archive whole or not at all: false, with a file that was there
// left as it was, when a name cannot be stored or the file cannot be
// written.
bool WriteArchive(const std::string& path, const std::vector<ArchiveMember>& members, std::string* error = nullptr);

}  // namespace sv
