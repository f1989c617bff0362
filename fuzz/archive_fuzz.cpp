// Any bytes as the archive: lookups must end, and never read outside.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "assets/archive.h"

namespace {
std::string ArchivePath() {
  // The process id keeps fuzzers running side by side from overwriting each other's archive.
  static const std::string path = "/tmp/fuzz-archive-" + std::to_string(getpid()) + ".qpk";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(ArchivePath().c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  // Closing flushes the bytes to disk, so the lookups below see the whole input.
  std::fclose(file);
  const sv::Archive archive{ArchivePath()};
  for (const char* name : {"fire.col", "A", "qrb-fog.jpg", "abcdefghijklmno"}) {
    if (std::FILE* member = sv::OpenArchiveMember(archive, name)) {
      // Reads at most 776 bytes and stops early at the end, so a huge member cannot stall the run.
      for (int i = 0; i < 776 && std::fgetc(member) != EOF; ++i) {
      }
      std::fclose(member);
    }
  }
  return 0;
}
