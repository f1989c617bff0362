// solventia4-data: writes pvorn.qpk and pump2.xm into a folder; on request
// also a contact sheet of all pictures and the desktop icon, as PNG.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "assets/archive_writer.h"
#include "assets/png_writer.h"
#include "common/files.h"
#include "common/version.h"
#include "music.h"
#include "pictures.h"

namespace {

// Used for both sides of the icon and for the size quoted in the help text, so the two cannot
// drift apart.
constexpr int kIconSize = 128;

// Reports either outcome itself, failure on stderr and the path and size on stdout, so callers
// only have to turn false into exit code 1.
bool WritePng(const std::string& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  if (!sv::WritePngRgb(path, rgb, width, height)) {
    std::fprintf(stderr, "solventia4-data: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s: %dx%d PNG\n", path.c_str(), width, height);
  return true;
}

// Declared ahead because main calls it; the body follows main in the reopened unnamed namespace.
int WriteData(const std::string& out, const std::vector<sv::data::Picture>& pictures);

constexpr const char* kUsage =
    "usage: solventia4-data [--out DIR] [--contact-sheet FILE] [--pictures DIR] [--icon FILE]\n"
    "       solventia4-data --help | --version\n";

// The folder for an output, made with its parents when missing.
bool MakeFolder(const std::string& dir) {
  // The error_code overloads report failure through `error` instead of throwing. The bool from
  // create_directories is ignored because it is false for a folder that already exists, which is
  // fine here; the is_directory check decides instead.
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error || !std::filesystem::is_directory(dir, error)) {
    std::fprintf(stderr, "solventia4-data: cannot make the folder %s\n", dir.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exit codes: 0 when everything asked for was written, 1 when an output failed, 2 for a command
// line that makes no sense.
int main(int argc, char** argv) {
  std::string out;
  std::string sheet, icon, pictures;
  bool data = true, dataAsked = false;
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, fails the `i + 1 < argc` test and ends up in the
    // unknown-argument branch. With a value, ++i consumes it, even if it looks like an option
    // itself.
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
      dataAsked = true;
    } else if (std::strcmp(argv[i], "--contact-sheet") == 0 && i + 1 < argc) {
      sheet = argv[++i];
    } else if (std::strcmp(argv[i], "--icon") == 0 && i + 1 < argc) {
      icon = argv[++i];
    } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
      pictures = argv[++i];
    } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      std::printf(
          "Writes the show's data, pvorn.qpk and pump2.xm, into DIR (made if missing).\n"
          "--contact-sheet FILE  a PNG of every picture, labelled with its member name\n"
          "--pictures DIR        every picture as drawn, one PNG each, magnified by 2\n"
          "--icon FILE           a %dx%d PNG of the show's mark, for a desktop entry\n"
          "At least one of them is needed; the build runs it with --out and the build folder.\n",
          kIconSize, kIconSize);
      // stdout may be buffered, so a failed write can surface only at the flush; the exit code
      // then reports it.
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else if (std::strcmp(argv[i], "--version") == 0 && argc == 2) {
      // Accepted only as the sole argument; next to others it is rejected as unknown.
      std::printf("solventia4-data %s\n", sv::kVersion);
      return std::fflush(stdout) == 0 ? 0 : 1;
    } else {
      std::fprintf(stderr, "solventia4-data: unknown argument %s (try --help)\n", argv[i]);
      return 2;
    }
  }
  if (!dataAsked && sheet.empty() && icon.empty() && pictures.empty()) {
    // Writing into wherever it was started (a source tree, the home folder)
    // is never what is wanted: say where.
    std::fprintf(stderr, "solventia4-data: say what to write, e.g. --out DIR for pvorn.qpk and pump2.xm\n");
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!dataAsked) data = false;

  try {
    // Drawn once, for whichever of the outputs ask for them.
    std::vector<sv::data::Picture> drawn;
    // An empty `drawn` means not drawn yet. The explicit return type matters: without it the
    // lambda would return a copy of all pictures on each call. A run with --icon alone never gets
    // here.
    auto drawing = [&]() -> const std::vector<sv::data::Picture>& {
      if (drawn.empty()) drawn = sv::data::BuildPictures();
      return drawn;
    };
    // Outputs are written in a fixed order: sheet, pictures, icon, data. The first failure ends
    // the run and leaves the earlier ones in place.
    if (!sheet.empty()) {
      int w = 0, h = 0;
      const auto rgb = sv::data::ContactSheet(drawing(), &w, &h);
      if (!WritePng(sheet, rgb, w, h)) return 1;
    }
    if (!pictures.empty()) {
      if (!MakeFolder(pictures)) return 1;
      for (const auto& p : drawing()) {
        // Doubled, so that the small logos can be looked at closely.
        constexpr int kMagnify = 2;
        constexpr int kRgb = 3;
        const int width = p.width * kMagnify, height = p.height * kMagnify;
        std::vector<std::uint8_t> big(std::size_t(width) * height * kRgb);
        // Integer division maps each source pixel to a 2 by 2 block: output (x 5, y 3) reads
        // source (2, 1), which in a picture 10 wide starts at byte (1 * 10 + 2) * 3 = 36.
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x)
            for (int k = 0; k < kRgb; ++k)
              big[(std::size_t(y) * width + x) * kRgb + k] =
                  p.rgb[(std::size_t(y / kMagnify) * p.width + x / kMagnify) * kRgb + k];
        // Cuts at the last dot only; without a dot rfind gives npos and substr keeps the whole
        // name.
        const std::string stem = p.name.substr(0, p.name.rfind('.'));
        if (!WritePng(pictures + "/" + stem + ".png", big, width, height)) return 1;
      }
    }
    if (!icon.empty() && !WritePng(icon, sv::data::BuildIcon(kIconSize), kIconSize, kIconSize)) return 1;
    if (!data) return 0;
    if (!MakeFolder(out)) return 1;
    return WriteData(out, drawing());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "solventia4-data: %s\n", e.what());
    return 1;
  }
}

namespace {

// Returns main's exit code. The archive goes first, so if the music fails the new archive is
// already in the folder.
int WriteData(const std::string& out, const std::vector<sv::data::Picture>& pictures) {
  const auto members = sv::data::BuildArchiveMembers(pictures);
  std::string error;
  const std::string archive = out + "/pvorn.qpk";
  if (!sv::WriteArchive(archive, members, &error)) {
    std::fprintf(stderr, "solventia4-data: %s\n", error.c_str());
    return 1;
  }
  std::size_t bytes = 0;
  // Sums the members' contents, not the size of the archive file.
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
