// qpk: list, extract, pack and check the show's data archive.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "assets/archive_writer.h"
#include "assets/requirements.h"
#include "common/files.h"
#include "common/version.h"

namespace {

constexpr const char* kUsage =
    "usage: qpk COMMAND ARCHIVE ...\n"
    "  qpk list ARCHIVE                   one line per member: name, size, offset of its first data byte\n"
    "  qpk extract ARCHIVE NAME [-o FILE] the member's bytes (found as the show finds it) to FILE or stdout\n"
    "  qpk pack ARCHIVE FILE...           write an archive of these files, named by their base names\n"
    "  qpk check ARCHIVE                  check every member the show looks up\n"
    "  qpk COMMAND --help                 help for one command\n"
    "  qpk --version                      the version\n";

// Takes every misuse of the command line: it returns 2, so a script can tell it from an operation
// that failed, which returns 1. With a null `why`, as for a bare `qpk`, only the usage text
// appears.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "qpk: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

// Starts at index 2, past the program and the command. Each command asks this before it counts its
// arguments, so `qpk pack --help` works without an archive.
bool WantsHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

// One row of the listing. The offset is taken once the header has been read, so it points past the
// header.
struct ListedMember {
  std::string name;
  std::int32_t size;
  long offset;
};

// Walks the archive the way the show's reader does.
std::vector<ListedMember> ListMembers(std::FILE* stream) {
  std::vector<ListedMember> members;
  // feof() turns true only after a read has run into the end, not when the last member has been
  // passed, so it takes one more scan to end the walk.
  while (!std::feof(stream) && !std::ferror(stream)) {
    const sv::MemberHeader header = sv::ScanMemberHeader(stream);
    // A header without a name gives no row, but its data is still skipped so that the next scan
    // starts at the following header.
    if (header.name[0] == '\0') {
      sv::SkipMemberData(stream, header.size);
      continue;
    }
    // ftell() has to come before the skip below: afterwards the stream stands at the next header.
    members.push_back({header.name, header.size, std::ftell(stream)});
    sv::SkipMemberData(stream, header.size);
  }
  return members;
}

// Only a regular file is an archive: a folder or a device is refused with
// its reason.
std::FILE* OpenArchive(const char* path) {
  std::string why;
  std::FILE* stream = sv::OpenRegularFile(path, &why);
  if (!stream) std::fprintf(stderr, "qpk: cannot open %s: %s\n", path, why.c_str());
  return stream;
}

// True when the archive file can be read at all, so that "cannot open" and
// "no such member" are told apart.
bool Readable(const char* path) {
  // OpenArchive has already printed the reason on failure, so callers just return 1.
  std::FILE* stream = OpenArchive(path);
  if (stream) std::fclose(stream);
  return stream != nullptr;
}

// Up to `size` bytes from the stream; fewer when the file ends first.
std::vector<unsigned char> ReadUpTo(std::FILE* stream, std::int32_t size) {
  // In blocks: a header may claim far more than the file holds.
  std::vector<unsigned char> bytes;
  // A negative size counts as 0. Cast directly, -1 would become a huge unsigned count and the
  // whole rest of the file would be read.
  const std::size_t want = static_cast<std::size_t>(size > 0 ? size : 0);
  unsigned char block[65536];
  while (bytes.size() < want) {
    // The last request is cut to what is still wanted, so the next member's bytes stay out: for
    // 100000 bytes the reads ask for 65536 and then 34464.
    const std::size_t got = std::fread(block, 1, std::min(sizeof block, want - bytes.size()), stream);
    bytes.insert(bytes.end(), block, block + got);
    // A read of nothing means end of file or an error. Without this the loop would never end on a
    // short file; the caller notices by comparing the count with the size.
    if (got == 0) break;
  }
  return bytes;
}

int List(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts("usage: qpk list ARCHIVE\nPrints one line per member: its name, its size and the offset of its first data byte.");
    return 0;
  }
  if (argc != 3) return Usage("list takes one archive");
  std::FILE* stream = OpenArchive(argv[2]);
  if (!stream) return 1;
  for (const ListedMember& m : ListMembers(stream)) {
    std::printf("%-14s %10d %10ld\n", m.name.c_str(), m.size, m.offset);
  }
  // The error flag must be read before fclose(), after which the stream is gone. Rows found before
  // the error are already printed, so the status alone marks the listing as incomplete.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) {
    std::fprintf(stderr, "qpk: cannot read %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// Works in the order parse, probe the archive, protect it from being overwritten, find the member,
// read, write. The output file is not touched before the member has been read completely.
int Extract(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk extract ARCHIVE NAME [-o FILE]\nWrites the bytes of the first member called NAME (case ignored) "
        "to FILE, or to standard output.");
    return 0;
  }
  std::string output;
  std::vector<std::string> args;
  // `-o` may stand anywhere after the command, and its file name is consumed with it: `extract A
  // -o F N` leaves A and N as the two arguments. When it is repeated, the last one wins.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) return Usage("-o needs a file name");
      output = argv[++i];
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) return Usage("extract takes an archive and a member name");
  if (!Readable(args[0].c_str())) return 1;
  // Must come before the write, which would replace the whole archive with one of its members.
  if (!output.empty() && sv::SameFile(output, args[0])) {
    std::fprintf(stderr, "qpk: %s is the archive itself: not written\n", output.c_str());
    return 1;
  }
  std::int32_t size = 0;
  std::FILE* stream = sv::OpenArchiveMember(sv::Archive{args[0]}, args[1].c_str(), &size);
  if (!stream) {
    std::fprintf(stderr, "qpk: no member %s in %s\n", args[1].c_str(), args[0].c_str());
    return 1;
  }
  const std::vector<unsigned char> bytes = ReadUpTo(stream, size);
  std::fclose(stream);
  const auto copied = static_cast<std::int32_t>(bytes.size());
  // Standard output gets whatever could be read, a file only a complete member. With 500 of 800
  // bytes present, stdout receives 500 and a file none, and both cases return 1 below.
  if (output.empty()) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  } else if (copied == size) {
    // A member cut short leaves a file of the same name as it was.
    std::string error;
    if (!sv::WriteWholeFile(output, bytes.data(), bytes.size(), &error)) {
      std::fprintf(stderr, "qpk: %s\n", error.c_str());
      return 1;
    }
  }
  if (copied < size) {
    std::fprintf(stderr, "qpk: %s is cut short: %d of %d bytes%s\n", args[1].c_str(), copied, size,
                 output.empty() ? "" : ", nothing written");
    return 1;
  }
  return 0;
}

// Loads and checks all files before the archive is written. A refused file does not end the loop,
// so one run reports the problems of all of them.
int Pack(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk pack ARCHIVE FILE...\nWrites ARCHIVE from the files, in the order given, each member named by the "
        "file's base name\n(1 to 14 characters, no white space).");
    return 0;
  }
  if (argc < 4) return Usage("pack takes an archive and at least one file");
  std::vector<sv::ArchiveMember> members;
  // Runs parallel to `members`: sources[k] is the path that gave members[k]. Both must grow
  // together, or the message about duplicates names the wrong file.
  std::vector<std::string> sources;
  bool refused = false;
  for (int i = 3; i < argc; ++i) {
    const char* path = argv[i];
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string problem = sv::MemberNameProblem(name);
    if (!problem.empty()) {
      std::fprintf(stderr, "qpk: cannot store %s: %s\n", path, problem.c_str());
      refused = true;
      continue;
    }
    // The reader finds only the first member of a name (case ignored).
    bool duplicate = false;
    // Folders are not stored, so a/x.jpg and b/X.JPG clash here. Only accepted files are compared;
    // one refused earlier blocks no later file of the same name.
    for (std::size_t k = 0; k < members.size() && !duplicate; ++k) {
      if (sv::SameMemberName(members[k].name.c_str(), name.c_str())) {
        std::fprintf(stderr, "qpk: cannot store %s: %s already holds a member called %s, and the show reads only that one\n",
                     path, sources[k].c_str(), members[k].name.c_str());
        duplicate = true;
      }
    }
    if (duplicate) {
      refused = true;
      continue;
    }
    if (sv::SameFile(path, argv[2])) {
      std::fprintf(stderr, "qpk: cannot store %s: it is the archive being written\n", path);
      refused = true;
      continue;
    }
    std::string why;
    std::FILE* file = sv::OpenRegularFile(path, &why);
    if (!file) {
      std::fprintf(stderr, "qpk: cannot read %s: %s\n", path, why.c_str());
      refused = true;
      continue;
    }
    // The size is checked before anything is read.
    struct stat info{};
    // fstat() asks the open stream, so the size belongs to the file that is read next. 0x7FFFFFFF
    // is the largest value of the signed 32-bit sizes used for members.
    if (::fstat(::fileno(file), &info) != 0 || info.st_size > 0x7FFFFFFF) {
      std::fprintf(stderr, "qpk: cannot store %s: larger than 2 GiB\n", path);
      std::fclose(file);
      refused = true;
      continue;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(info.st_size));
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    // Catches a read error, a file that shrank since fstat(), and one that grew: after the
    // expected bytes, one more fgetc() must find the end. An empty file passes, with 0 bytes read
    // and the end at once.
    const bool readFailed = std::ferror(file) != 0 || got != data.size() || std::fgetc(file) != EOF;
    std::fclose(file);
    if (readFailed) {
      std::fprintf(stderr, "qpk: cannot read %s: it changed or failed while read\n", path);
      refused = true;
      continue;
    }
    members.push_back({name, std::move(data)});
    sources.emplace_back(path);
  }
  // All or nothing: one refused file is enough to leave the archive path alone.
  if (refused) {
    std::fprintf(stderr, "qpk: nothing written\n");
    return 1;
  }
  std::string error;
  if (!sv::WriteArchive(argv[2], members, &error)) {
    std::fprintf(stderr, "qpk: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

// Problems go to standard output, since they are the report asked for, and any of them makes the
// status 1.
int Check(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk check ARCHIVE\nChecks every member the show looks up: present, a three-component JPEG the show "
        "can decode,\nand of the size its place needs (the fire palette: at least 776 bytes). Prints one line per "
        "problem.");
    return 0;
  }
  if (argc != 3) return Usage("check takes one archive");
  if (!Readable(argv[2])) return 1;
  const sv::Archive archive{argv[2]};
  int problems = 0;
  for (const sv::MemberRequirement& r : sv::ShowMembers()) {
    std::int32_t size = 0;
    std::FILE* stream = sv::OpenArchiveMember(archive, r.name, &size);
    if (!stream) {
      std::printf("%s: missing (%s)\n", r.name, r.why.c_str());
      ++problems;
      // A missing member is one problem; there are no bytes to check further.
      continue;
    }
    const std::vector<unsigned char> bytes = ReadUpTo(stream, size);
    std::fclose(stream);
    // One member can have several problems, and each gets its own line and counts.
    for (const std::string& p : sv::CheckMember(r, bytes)) {
      std::printf("%s: %s\n", r.name, p.c_str());
      ++problems;
    }
  }
  if (problems) return 1;
  std::printf("%s: all %zu members the show looks up are fine\n", argv[2], sv::ShowMembers().size());
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  // Help that was asked for goes to standard output with status 0, unlike Usage, which writes to
  // stderr and returns 2.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // With further arguments `--version` matches nothing here and ends as an unknown command.
  if (command == "--version" && argc == 2) {
    std::printf("qpk %s\n", sv::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (command == "list") return List(argc, argv);
  if (command == "extract") return Extract(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "check") return Check(argc, argv);
  // The joined string lives until the end of this statement, so the pointer stays valid while
  // Usage prints it.
  return Usage(("unknown command " + command).c_str());
}
}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  // Exceptions from the library, such as a failed allocation, become a message and status 1
  // instead of ending the program abruptly.
  try {
    status = Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qpk: %s\n", e.what());
    return 1;
  }
  // A listing or report that could not be written is no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qpk: cannot write standard output: %s\n", std::strerror(errno));
    // Only a success is turned into 1; a status of 2 from Usage stays 2.
    return status == 0 ? 1 : status;
  }
  return status;
}
