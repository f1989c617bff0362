// solventia4-data: writes pvorn.qpk and pump2.xm into a folder.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "assets/archive_writer.h"
#include "music.h"
#include "pictures.h"

int main(int argc, char** argv) {
  std::string out = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf("usage: solventia4-data [--out DIR]\nWrites the show's data, pvorn.qpk and pump2.xm, into DIR.\n");
      return 0;
    } else {
      std::fprintf(stderr, "solventia4-data: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }

  const auto members = sv::data::BuildArchiveMembers();
  std::string error;
  const std::string archive = out + "/pvorn.qpk";
  if (!sv::WriteArchive(archive, members, &error)) {
    std::fprintf(stderr, "solventia4-data: %s\n", error.c_str());
    return 1;
  }
  std::size_t bytes = 0;
  for (const auto& m : members) bytes += m.data.size();
  std::printf("pvorn.qpk: %zu members, %zu bytes of data\n", members.size(), bytes);

  const auto module = sv::data::BuildMusicModule();
  const std::string music = out + "/pump2.xm";
  std::ofstream file(music, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  if (!file) {
    std::fprintf(stderr, "solventia4-data: cannot write %s\n", music.c_str());
    return 1;
  }
  std::printf("pump2.xm: %zu bytes\n", module.size());
  return 0;
}
