// solventia4-data: writes pvorn.qpk and pump2.xm into a folder; on request
// also a contact sheet of all pictures and the desktop icon, as PNG.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "assets/archive_writer.h"
#include "assets/png_writer.h"
#include "common/files.h"
#include "music.h"
#include "pictures.h"

namespace {

constexpr int kIconSize = 128;

bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  if (!sv::WritePngRgb(path, rgb, width, height)) {
    std::fprintf(stderr, "solventia4-data: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %dx%d PNG\n", path.c_str(), width, height);
  return true;
}

int WriteData(const std::string& out);

}  // namespace

int main(int argc, char** argv) {
  std::string out = ".";
  std::string sheet, icon, pictures;
  bool data = true, data_asked = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
      data_asked = true;
    } else if (std::strcmp(argv[i], "--contact-sheet") == 0 && i + 1 < argc) {
      sheet = argv[++i];
    } else if (std::strcmp(argv[i], "--icon") == 0 && i + 1 < argc) {
      icon = argv[++i];
    } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
      pictures = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "usage: solventia4-data [--out DIR] [--contact-sheet FILE] [--icon FILE]\n"
          "Writes the show's data, pvorn.qpk and pump2.xm, into DIR (default: here).\n"
          "--contact-sheet FILE  a PNG of every picture, labelled with its member name\n"
          "--icon FILE           a %dx%d PNG of the show's mark, for a desktop entry\n"
          "--pictures DIR        every picture as drawn, one PNG each, magnified by 2\n"
          "With only these options, the data is not written.\n",
          kIconSize, kIconSize);
      return 0;
    } else {
      std::fprintf(stderr, "solventia4-data: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  if ((!sheet.empty() || !icon.empty() || !pictures.empty()) && !data_asked) data = false;

  try {
    if (!sheet.empty()) {
      int w = 0, h = 0;
      const auto rgb = sv::data::ContactSheet(sv::data::BuildPictures(), &w, &h);
      if (!WritePng(sheet, rgb, w, h)) return 1;
    }
    if (!pictures.empty()) {
      for (const auto& p : sv::data::BuildPictures()) {
        // Doubled, so that the small logos can be looked at closely.
        std::vector<std::uint8_t> big(std::size_t(p.width) * p.height * 12);
        for (int y = 0; y < p.height * 2; ++y)
          for (int x = 0; x < p.width * 2; ++x)
            for (int k = 0; k < 3; ++k)
              big[(std::size_t(y) * p.width * 2 + x) * 3 + k] = p.rgb[(std::size_t(y / 2) * p.width + x / 2) * 3 + k];
        if (!WritePng(pictures + "/" + p.name.substr(0, p.name.size() - 4) + ".png", big, p.width * 2, p.height * 2)) return 1;
      }
    }
    if (!icon.empty() && !WritePng(icon, sv::data::BuildIcon(kIconSize), kIconSize, kIconSize)) return 1;
    return data ? WriteData(out) : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "solventia4-data: %s\n", e.what());
    return 1;
  }
}

namespace {

int WriteData(const std::string& out) {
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
  // Whole or not at all: a good file from an earlier build stays otherwise.
  if (!sv::WriteWholeFile(music, module.data(), module.size(), &error)) {
    std::fprintf(stderr, "solventia4-data: %s\n", error.c_str());
    return 1;
  }
  std::printf("pump2.xm: %zu bytes\n", module.size());
  return 0;
}

}  // namespace
