// qpk: list, extract, unpack, pack, replace and check the show's data archive.
#include <strings.h>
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
#include "assets/pictures.h"
#include "assets/requirements.h"
#include "common/files.h"
#include "common/version.h"

namespace {

// Turns a command line into one operation on an archive and an exit status: 0 for success, 1 for a
// failure, 2 for bad usage. Run picks a handler by the first word; the handler answers a help
// request, checks its operands, and only then opens anything. List, Unpack and Replace walk the
// archive through ListMembers, while Extract asks the library's own lookup for one member. Pack
// and Replace read new files through AddFile and gather the whole result in memory before
// WriteArchive is called. Messages go to stderr, results to stdout, and main checks stdout last.
constexpr const char* kUsage =
    "usage: qpk COMMAND ARCHIVE ...\n"
    "  qpk list [--long] ARCHIVE          one line per member: name, size, offset of its first data byte\n"
    "                                     (--long: its picture size, the size the show reads, keyed, its role)\n"
    "  qpk extract ARCHIVE NAME [-o FILE] the member's bytes (found as the show finds it) to FILE or stdout\n"
    "  qpk unpack ARCHIVE DIR [--force]   every member into DIR as a file of its name\n"
    "  qpk pack ARCHIVE FILE...           write an archive of these files, named by their base names\n"
    "  qpk pack ARCHIVE DIR               write an archive of the files in DIR, the show's members first\n"
    "  qpk replace ARCHIVE NAME FILE [-o NEW]  the archive with member NAME's bytes taken from FILE\n"
    "  qpk check ARCHIVE                  check every member the show looks up, saying what to do\n"
    "  qpk COMMAND --help                 help for one command\n"
    "  qpk --version                      the version\n";

// Returns 2 so that handlers can write `return Usage(...)`, which keeps bad usage apart from the 1
// of a failed operation. A null `why` prints the usage text alone.
int Usage(const char* why) {
  if (why) std::fprintf(stderr, "qpk: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

// Starts at 2, past the program name and the command. A help word counts at any position, so each
// handler asks this before it counts operands.
bool WantsHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}

// Declared ahead because ReadArchive calls it before its definition.
std::FILE* OpenArchive(const char* path);

// The words after the command, with "-o FILE" and the command's one switch
// (--long, --force) taken out where it has them.
struct CommandArgs {
  // Operands in the order given; an unknown option lands here too, so the handler's count of words
  // is what turns it down.
  std::vector<std::string> words;
  std::string output;
  bool flag = false;
  // Points to a string literal, so nothing owns or frees it. Only a command that takes -o can have
  // it set, which is why List and Unpack do not look at it.
  const char* error = nullptr;  // bad usage
};

// `extract a.qpk x.jpg -o out` gives the words {a.qpk, x.jpg} and the output "out". A caller that
// passes `flag` must pass `shortFlag` as well, since strcmp may not be given a null pointer; with
// no `flag` neither is looked at.
CommandArgs ParseCommandArgs(int argc, char** argv, bool takesOutput, const char* flag = nullptr,
                             const char* shortFlag = nullptr) {
  CommandArgs parsed;
  for (int i = 2; i < argc; ++i) {
    if (takesOutput && std::strcmp(argv[i], "-o") == 0) {
      if (i + 1 >= argc) parsed.error = "-o needs a file name";
      // The extra ++i consumes the file name, which would otherwise be counted as an operand. With
      // several -o the last one wins.
      if (i + 1 < argc) parsed.output = argv[++i];
    } else if (flag && (std::strcmp(argv[i], flag) == 0 || std::strcmp(argv[i], shortFlag) == 0)) {
      parsed.flag = true;
    } else {
      parsed.words.push_back(argv[i]);
    }
  }
  return parsed;
}

struct ListedMember {
  std::string name;
  // The size the header claims, not the number of bytes that were there; CutShort compares the
  // two.
  std::int32_t size;
  long offset;
  std::vector<std::uint8_t> data;  // only when asked for; fewer bytes than `size` when cut short
};

// Walks the archive the way the show's reader does, keeping each member's
// bytes when `withData`.
std::vector<ListedMember> ListMembers(std::FILE* stream, bool withData = false) {
  std::vector<ListedMember> members;
  // feof turns true only once a read has run into the end, so a pass that finds no member can
  // follow the last one. The empty-name test below keeps such a pass out of the list.
  while (!std::feof(stream) && !std::ferror(stream)) {
    const sv::MemberHeader header = sv::ScanMemberHeader(stream);
    if (header.name[0] == '\0') {
      // The data of a nameless header is still stepped over, or the next scan would start in the
      // middle of it.
      sv::SkipMemberData(stream, header.size);
      continue;
    }
    // ftell has to come before the data is read or skipped: here the stream stands on the member's
    // first data byte.
    members.push_back({header.name, header.size, std::ftell(stream), {}});
    if (withData) {
      // Both branches leave the stream behind the data, where the next header is looked for.
      members.back().data = sv::ReadMemberData(stream, header.size);
    } else {
      sv::SkipMemberData(stream, header.size);
    }
  }
  return members;
}

// Meaningful only for members listed with their data; without it, every member of positive size
// would look cut short. A negative size counts as 0, because the cast would turn -1 into the
// largest size_t and no data could reach that.
bool CutShort(const ListedMember& m) { return m.data.size() < static_cast<std::size_t>(m.size > 0 ? m.size : 0); }

// Every member with its bytes, or a message and false.
bool ReadArchive(const char* path, std::vector<ListedMember>& members) {
  std::FILE* stream = OpenArchive(path);
  if (!stream) return false;
  // A member that ends early is not a failure here; callers that need whole members ask CutShort.
  // After a read error `members` may hold part of the archive, so it is to be used only when this
  // returns true.
  members = ListMembers(stream, true);
  // Asked before fclose, after which the stream may not be touched.
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (failed) std::fprintf(stderr, "qpk: cannot read %s\n", path);
  return !failed;
}

// Only a regular file is an archive: a folder or a device is refused with
// its reason.
std::FILE* OpenArchive(const char* path) {
  // The caller closes the stream. On null the message is already printed, so callers just return
  // their failure status.
  std::string why;
  std::FILE* stream = sv::OpenRegularFile(path, &why);
  if (!stream) std::fprintf(stderr, "qpk: cannot open %s: %s\n", path, why.c_str());
  return stream;
}

// True when the archive file can be read at all, so that "cannot open" and
// "no such member" are told apart.
bool Readable(const char* path) {
  std::FILE* stream = OpenArchive(path);
  if (stream) std::fclose(stream);
  return stream != nullptr;
}

// A member's picture size as the show decodes it, or what stops it.
std::string PictureSize(const std::vector<std::uint8_t>& bytes) {
  // The const_cast is sound because mode "rb" never writes to the buffer. The stream reads
  // straight from `bytes`, which must outlive it. An empty buffer may be refused by fmemopen;
  // PrintLong does not pass one.
  std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb");
  if (!stream) return "-";
  const sv::DecodedJpeg decoded = sv::DecodeJpegStream(stream, sv::PictureSource{sv::Archive{}, nullptr, nullptr});
  std::fclose(stream);
  if (decoded.Ok()) return std::to_string(decoded.width) + "x" + std::to_string(decoded.height);
  // A failed decode with no particular fault recorded prints "undecodable", one with a fault
  // "wrong-kind".
  return decoded.fault == sv::PictureFault::kNone ? "undecodable" : "wrong-kind";
}

void PrintLong(const ListedMember& m) {
  const sv::MemberRequirement* r = sv::FindShowMember(m.name.c_str());
  // A member the show knows follows its requirement, whatever its name ends in; others go by a
  // ".jpg" ending in either case. The test for more than 4 characters keeps the subtraction from
  // running below zero: "a.jpg" has 5 and passes, ".jpg" has 4 and does not.
  const bool picture = r ? r->jpeg : m.name.size() > 4 && strcasecmp(m.name.c_str() + m.name.size() - 4, ".jpg") == 0;
  const std::string has = m.data.empty() ? "-" : picture ? PictureSize(m.data) : "-";
  const std::string reads = r ? sv::ReadSizeText(*r) : "-";
  const char* keyed = r && r->key != sv::Key::kNone ? "keyed" : "-";
  const std::string role = r ? r->why : "not looked up by the show";
  std::printf("%-14s %10d  %-11s %-18s %-5s  %s\n", m.name.c_str(), m.size, has.c_str(), reads.c_str(), keyed,
              role.c_str());
}

int List(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk list [--long] ARCHIVE\nPrints one line per member: its name, its size and the offset of its "
        "first data byte.\nWith --long: its name, its size, its picture's width x height, the size the show reads "
        "of it,\nwhether it is keyed (pixels of black see-through) and where the show uses it.");
    return 0;
  }
  const CommandArgs parsed = ParseCommandArgs(argc, argv, false, "--long", "-l");
  const bool longForm = parsed.flag;
  if (parsed.words.size() != 1) return Usage("list takes one archive");
  const char* archive = parsed.words[0].c_str();
  std::FILE* stream = OpenArchive(archive);
  if (!stream) return 1;
  // The bytes are loaded only for the long form, which decodes pictures; the short form needs just
  // the headers.
  const std::vector<ListedMember> members = ListMembers(stream, longForm);
  const bool failed = std::ferror(stream) != 0;
  std::fclose(stream);
  if (longForm) {
    // The column widths repeat those in PrintLong; change both together.
    std::printf("%-14s %10s  %-11s %-18s %-5s  %s\n", "name", "bytes", "picture", "the show reads", "keyed", "role");
  }
  for (const ListedMember& m : members) {
    if (longForm) {
      PrintLong(m);
    } else {
      std::printf("%-14s %10d %10ld\n", m.name.c_str(), m.size, m.offset);
    }
  }
  // Reported after the listing, so the members read before the error are still shown, but the
  // status is 1.
  if (failed) {
    std::fprintf(stderr, "qpk: cannot read %s\n", archive);
    return 1;
  }
  return 0;
}

int Extract(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk extract ARCHIVE NAME [-o FILE]\nWrites the bytes of the first member called NAME (case ignored) "
        "to FILE, or to standard output.");
    return 0;
  }
  const CommandArgs parsed = ParseCommandArgs(argc, argv, true);
  if (parsed.error) return Usage(parsed.error);
  const std::string& output = parsed.output;
  const std::vector<std::string>& args = parsed.words;
  if (args.size() != 2) return Usage("extract takes an archive and a member name");
  if (!Readable(args[0].c_str())) return 1;
  // Checked before anything is written, as the output would otherwise replace the archive it was
  // taken from.
  if (!output.empty() && sv::SameFile(output, args[0])) {
    std::fprintf(stderr, "qpk: %s is the archive itself: not written\n", output.c_str());
    return 1;
  }
  std::int32_t size = 0;
  // On success the stream is at the member's data and `size` holds its stored size, which the
  // count of bytes really read is compared with below.
  std::FILE* stream = sv::OpenArchiveMember(sv::Archive{args[0]}, args[1].c_str(), &size);
  if (!stream) {
    std::fprintf(stderr, "qpk: no member %s in %s\n", args[1].c_str(), args[0].c_str());
    return 1;
  }
  const std::vector<unsigned char> bytes = sv::ReadMemberData(stream, size);
  std::fclose(stream);
  const auto copied = static_cast<std::int32_t>(bytes.size());
  if (output.empty()) {
    // Standard output gets whatever bytes there were, even of a member cut short; the status 1
    // below tells the caller. A write error is not tested here but caught by the flush in main.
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

// One file read as the member `name`, checked as the reader needs it; false
// with its message when it cannot be stored.
bool AddFile(const std::string& path, const std::string& name, const char* archive,
             std::vector<sv::ArchiveMember>& members, std::vector<std::string>& sources) {
  // The tests that need no file contents come first, so a bad or repeated name is refused before
  // the file is opened.
  const std::string problem = sv::MemberNameProblem(name);
  if (!problem.empty()) {
    std::fprintf(stderr, "qpk: cannot store %s: %s\n", path.c_str(), problem.c_str());
    return false;
  }
  // The reader finds only the first member of a name (case ignored).
  for (std::size_t k = 0; k < members.size(); ++k) {
    // `sources` runs parallel to `members`: sources[k] is the path members[k] came from, which
    // lets the message name the file that took the name first. Replace passes empty lists, so
    // nothing can clash there.
    if (sv::SameMemberName(members[k].name.c_str(), name.c_str())) {
      std::fprintf(stderr, "qpk: cannot store %s: %s already holds a member called %s, and the show reads only that one\n",
                   path.c_str(), sources[k].c_str(), members[k].name.c_str());
      return false;
    }
  }
  // Replace passes an empty archive path and compares its output with the input file itself.
  if (sv::SameFile(path, archive)) {
    std::fprintf(stderr, "qpk: cannot store %s: it is the archive being written\n", path.c_str());
    return false;
  }
  std::string why;
  std::FILE* file = sv::OpenRegularFile(path.c_str(), &why);
  if (!file) {
    std::fprintf(stderr, "qpk: cannot read %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  // The size is checked before anything is read.
  struct stat info{};
  // 0x7FFFFFFF is 2147483647, the largest value of the 32-bit signed size used for members; a file
  // of exactly 2 GiB is one byte too many. fstat asks about the open file, not the path, so the
  // file measured is the one read.
  if (::fstat(::fileno(file), &info) != 0 || info.st_size > 0x7FFFFFFF) {
    std::fprintf(stderr, "qpk: cannot store %s: larger than 2 GiB\n", path.c_str());
    std::fclose(file);
    return false;
  }
  std::vector<std::uint8_t> data(static_cast<std::size_t>(info.st_size));
  const std::size_t got = std::fread(data.data(), 1, data.size(), file);
  // Three ways to go wrong: a read error, fewer bytes than measured (the file shrank), or one more
  // after them (it grew). Only the extra fgetc can notice the last, since fread stops at the
  // measured size.
  const bool readFailed = std::ferror(file) != 0 || got != data.size() || std::fgetc(file) != EOF;
  std::fclose(file);
  if (readFailed) {
    std::fprintf(stderr, "qpk: cannot read %s: it changed or failed while read\n", path.c_str());
    return false;
  }
  // Both lists grow together and only on success, which keeps their indexes matched.
  members.push_back({name, std::move(data)});
  sources.push_back(path);
  return true;
}

// The files of a folder in the order an archive of the show keeps them: the
// members the show looks up in its own order, then the rest by name. Names
// starting with "." (editors' and our own temporary files) are left out.
std::vector<std::string> FolderMembers(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Subfolders are not filtered out here; AddFile refuses them later as not regular files, and
    // then the whole pack is refused.
    if (name[0] != '.') names.push_back(name);
  }
  // directory_iterator promises no order, so sorting is what makes the same folder give the same
  // archive each time.
  std::sort(names.begin(), names.end());
  std::vector<std::string> ordered;
  for (const sv::MemberRequirement& r : sv::ShowMembers()) {
    for (auto it = names.begin(); it != names.end(); ++it) {
      if (sv::SameMemberName(it->c_str(), r.name)) {
        ordered.push_back(*it);
        // erase invalidates `it`, so the name is copied out first and the loop left at once. If
        // two files differ only in case, the first in sort order is taken here and the other stays
        // among the rest, where AddFile refuses it as a repeat.
        names.erase(it);
        break;
      }
    }
  }
  // Only names the show does not look up, or repeats, are left by now, still sorted.
  ordered.insert(ordered.end(), names.begin(), names.end());
  return ordered;
}

int Pack(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk pack ARCHIVE FILE...\n       qpk pack ARCHIVE DIR\nWrites ARCHIVE from the files, in the order "
        "given, each member named by the file's base name\n(1 to 14 characters, no white space). A folder alone "
        "stands for every file in it\n(but those starting with \".\"): the members the show looks up first, in its "
        "order, then the\nothers by name, so that an unpacked archive of the show packs again to the same bytes.");
    return 0;
  }
  if (argc < 4) return Usage("pack takes an archive and at least one file");
  std::vector<std::pair<std::string, std::string>> inputs;  // path, member name
  std::error_code ec;
  // A folder is expanded only when it is the sole input; among several inputs it is handled as a
  // file and refused. The error_code form yields false for a path that does not exist, so AddFile
  // gets to report it.
  if (argc == 4 && std::filesystem::is_directory(argv[3], ec)) {
    for (const std::string& name : FolderMembers(argv[3])) {
      inputs.emplace_back((std::filesystem::path(argv[3]) / name).string(), name);
    }
    if (inputs.empty()) {
      std::fprintf(stderr, "qpk: %s holds no files: nothing written\n", argv[3]);
      return 1;
    }
  } else {
    for (int i = 3; i < argc; ++i) inputs.emplace_back(argv[i], std::filesystem::path(argv[i]).filename().string());
  }
  std::vector<sv::ArchiveMember> members;
  std::vector<std::string> sources;
  bool refused = false;
  // AddFile stands left of the || so that it runs for every input even after a refusal, and one
  // run reports all the problems. Swapping the operands would stop at the first.
  for (const auto& [path, name] : inputs) refused = !AddFile(path, name, argv[2], members, sources) || refused;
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

// A stored name that is safe as a file name in the folder: no folder part,
// not "." or "..", nothing a terminal would take as a command.
bool SafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Read as unsigned char so that bytes from 0x80 up, as in UTF-8 names, compare as 128 to 255. As
  // signed chars they would be negative and fail the test for control characters.
  for (const unsigned char c : name) {
    if (c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

int Unpack(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk unpack ARCHIVE DIR [--force]\nWrites every member into DIR (made if missing) as a file of the "
        "member's name.\nA folder that is not empty is refused unless --force, which writes over files of the\n"
        "same names and leaves the others. Of two members of one name (case ignored) only the first,\nthe one the "
        "show reads, is written. `qpk pack NEW.qpk DIR` packs the folder again.");
    return 0;
  }
  const CommandArgs parsed = ParseCommandArgs(argc, argv, false, "--force", "-f");
  const bool force = parsed.flag;
  if (parsed.words.size() != 2) return Usage("unpack takes an archive and a folder");
  // These point into parsed.words, which must stay unchanged while they are used.
  const char* args[] = {parsed.words[0].c_str(), parsed.words[1].c_str()};
  std::vector<ListedMember> members;
  // The archive is read to its end before the folder is looked at, so an unreadable one creates no
  // folder.
  if (!ReadArchive(args[0], members)) return 1;
  const std::filesystem::path folder = args[1];
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "qpk: %s is not a folder: nothing written\n", args[1]);
    return 1;
  }
  if (!force && std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec)) {
    std::fprintf(stderr, "qpk: %s is not empty: nothing written (--force writes over files of the members' names)\n",
                 args[1]);
    return 1;
  }
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "qpk: cannot make %s: %s\n", args[1], ec.message().c_str());
    return 1;
  }
  // From here on a member that cannot be written sets the status to 1 and the loop goes on, so the
  // others are still unpacked.
  int status = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ListedMember& m = members[i];
    bool earlier = false;
    // Compares with every earlier stored member, written or not. If the first of a name is cut
    // short, a whole second one is still left out, because the show would read the first. A repeat
    // does not change the status.
    for (std::size_t k = 0; k < i && !earlier; ++k) earlier = sv::SameMemberName(members[k].name.c_str(), m.name.c_str());
    if (earlier) {
      std::fprintf(stderr, "qpk: %s: a second member of this name, which the show never reads: not written\n",
                   m.name.c_str());
      continue;
    }
    if (!SafeFileName(m.name)) {
      // The name itself is not printed, since it may hold control characters.
      std::fprintf(stderr, "qpk: a member's name is not a file name in %s: not written\n", args[1]);
      status = 1;
      continue;
    }
    if (CutShort(m)) {
      std::fprintf(stderr, "qpk: %s is cut short: %zu of %d bytes, not written\n", m.name.c_str(), m.data.size(),
                   m.size);
      status = 1;
      continue;
    }
    const std::string path = (folder / m.name).string();
    // Possible when DIR is the folder the archive lies in and a member bears the archive's file
    // name.
    if (sv::SameFile(path, args[0])) {
      std::fprintf(stderr, "qpk: %s is the archive itself: not written\n", path.c_str());
      status = 1;
      continue;
    }
    std::string error;
    if (!sv::WriteWholeFile(path, m.data.data(), m.data.size(), &error)) {
      std::fprintf(stderr, "qpk: %s\n", error.c_str());
      status = 1;
    }
  }
  return status;
}

int Replace(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::puts(
        "usage: qpk replace ARCHIVE NAME FILE [-o NEW]\nWrites the archive again with the bytes of its first member "
        "called NAME (case ignored)\ntaken from FILE; every other member stays as it was, in its place. The archive "
        "is\nwritten whole or not at all, over itself or to NEW. A picture the show cannot use as it is\nis still "
        "stored, with a warning that says what to do.");
    return 0;
  }
  const CommandArgs parsed = ParseCommandArgs(argc, argv, true);
  if (parsed.error) return Usage(parsed.error);
  // A copy, not a reference, because it falls back to the archive's own path when no -o is given.
  std::string output = parsed.output;
  const std::vector<std::string>& args = parsed.words;
  if (args.size() != 3) return Usage("replace takes an archive, a member name and a file");
  const std::string& archive = args[0];
  if (output.empty()) output = archive;
  std::vector<ListedMember> stored;
  if (!ReadArchive(archive.c_str(), stored)) return 1;
  // stored.size() stands for "not found" and also keeps the loop running; the first match changes
  // it and ends the search, so a later member of the same name is left alone.
  std::size_t which = stored.size();
  for (std::size_t i = 0; i < stored.size() && which == stored.size(); ++i) {
    if (sv::SameMemberName(stored[i].name.c_str(), args[1].c_str())) which = i;
  }
  if (which == stored.size()) {
    std::fprintf(stderr, "qpk: no member %s in %s: nothing written (qpk pack makes an archive with new members)\n",
                 args[1].c_str(), archive.c_str());
    return 1;
  }
  std::vector<sv::ArchiveMember> members;
  for (const ListedMember& m : stored) {
    // Applies to every member, even the one about to be replaced: rewriting a short member would
    // give it a header that matches the missing data and hide the loss.
    if (CutShort(m)) {
      std::fprintf(stderr, "qpk: %s in %s is cut short: nothing written\n", m.name.c_str(), archive.c_str());
      return 1;
    }
    members.push_back({m.name, m.data});
  }
  // With -o, the new archive must not land on the file that supplies the bytes.
  if (output != archive && sv::SameFile(output, args[2])) {
    std::fprintf(stderr, "qpk: %s is the file being stored: not written\n", output.c_str());
    return 1;
  }
  std::vector<sv::ArchiveMember> replacement;
  std::vector<std::string> sources;
  // The stored name is passed, not the one typed, so `replace a.qpk ZM_S4.JPG f` finds "zm_s4.jpg"
  // and its spelling stays.
  if (!AddFile(args[2], stored[which].name, "", replacement, sources)) {
    std::fprintf(stderr, "qpk: nothing written\n");
    return 1;
  }
  // Only the data is swapped, so the member keeps its name and its place in the order.
  members[which].data = std::move(replacement.front().data);
  if (const sv::MemberRequirement* r = sv::FindShowMember(members[which].name.c_str())) {
    // Problems found here are warnings only: the archive is still written and the status can still
    // be 0.
    for (const std::string& problem : sv::CheckMember(*r, members[which].data)) {
      std::fprintf(stderr, "qpk: warning: %s: %s\n", members[which].name.c_str(), problem.c_str());
    }
  }
  std::string error;
  if (!sv::WriteArchive(output, members, &error)) {
    std::fprintf(stderr, "qpk: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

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
  const std::vector<std::string> problems = sv::CheckArchive(argv[2]);
  // The problems are the result of this command, so they go to stdout; the status 1 below is what
  // a script can test.
  for (const std::string& line : problems) std::printf("%s\n", line.c_str());
  if (!problems.empty()) return 1;
  std::printf("%s: all %zu members the show looks up are fine\n", argv[2], sv::ShowMembers().size());
  return 0;
}

int Run(int argc, char** argv) {
  if (argc < 2) return Usage(nullptr);
  const std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // With further words this does not match and ends as an unknown command.
  if (command == "--version" && argc == 2) {
    std::printf("qpk %s\n", sv::kVersion);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (command == "list") return List(argc, argv);
  if (command == "extract") return Extract(argc, argv);
  if (command == "pack") return Pack(argc, argv);
  if (command == "unpack") return Unpack(argc, argv);
  if (command == "replace") return Replace(argc, argv);
  if (command == "check") return Check(argc, argv);
  // The joined string lives until the end of this full expression, so its c_str() is valid
  // throughout the call.
  return Usage(("unknown command " + command).c_str());
}
}  // namespace

int main(int argc, char** argv) {
  int status = 1;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& e) {
    // Reached, for instance, when FolderMembers cannot read a folder, as its directory_iterator
    // throws, or when memory runs out on a large archive.
    std::fprintf(stderr, "qpk: %s\n", e.what());
    return 1;
  }
  // A listing or report that could not be written is no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qpk: cannot write standard output: %s\n", std::strerror(errno));
    // A status that already tells of a failure is kept, so a 2 for bad usage does not become 1.
    return status == 0 ? 1 : status;
  }
  return status;
}
