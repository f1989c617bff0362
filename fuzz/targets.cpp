/*
 * Runs one input through the show's own code by way of a scratch file. Archive and Startup take
 * the bytes as the whole archive, while Pictures wraps them as one member of a well-formed
 * archive, so that they reach the JPEG decoder. An input whose file cannot be written is passed
 * over. Pictures also checks what the loaders return and aborts through Broken on a mismatch; the
 * other two make no checks of their own and show a problem only by crashing or hanging.
 */
#include "targets.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "assets/archive_writer.h"
#include "assets/pictures.h"
#include "driver/show.h"
#include "driver/timeline.h"
#include "platform/null_platform.h"

namespace sv::fuzz {
namespace {

// Allocated once and never deleted, so the list still exists when the exit handler walks it,
// whatever the order in which static objects are destroyed.
std::vector<std::string>& ScratchFiles() {
  static std::vector<std::string>* files = new std::vector<std::string>;
  return *files;
}

// A file of this process's own in the temporary folder, rewritten for every
// input and removed when the process ends.
std::string ScratchPath(const char* what) {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the path would start at the root folder.
  if (folder == nullptr || folder[0] == '\0') folder = "/tmp";
  std::string path = std::string(folder) + "/solventia-fuzz-" + what + "-" + std::to_string(getpid()) + ".qpk";
  if (ScratchFiles().empty()) std::atexit(RemoveScratchFiles);
  ScratchFiles().push_back(path);
  return path;
}

bool WriteBytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, file) == size);
  // fwrite may only have filled the stream's buffer, so a full disk can first show up in fclose.
  // The file is closed even after a short write.
  return std::fclose(file) == 0 && ok;
}

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

// The timeline's machine: positions by frame, no drawing, ESC at the end.
class Positions final : public NullSoundKit, public NullKeyboard, public NullDisplay {
 public:
  explicit Positions(std::vector<SongPosition> list) : list_(std::move(list)) {}
  // Frames past the end repeat the last position. The list must not be empty, or size() - 1 would
  // wrap round.
  SongPosition Position() override { return list_[std::min(frames_, list_.size() - 1)]; }
  // With 34 positions, frames 0 to 33 show one each, 34 and 35 repeat the last, and ESC reads as
  // pressed from 36 on.
  bool EscPressed() override { return frames_ >= list_.size() + 2; }
  void Present() override { ++frames_; }

 private:
  std::vector<SongPosition> list_;
  std::size_t frames_ = 0;
};

class NoDrawing final : public DrawSteps {
 public:
  void Draw(Slot, FrameBuffer, const FadeCounters&) override {}
  void DrawFadeOut(FrameBuffer, const FadeCounters&) override {}
};

}  // namespace

void RemoveScratchFiles() {
  for (const std::string& path : ScratchFiles()) std::remove(path.c_str());
}

void Archive(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchPath("archive");
  if (!WriteBytes(path, data, size)) return;
  const sv::Archive archive{path};
  // The last name has 15 characters, one more than a header scan can return, so it never matches
  // and its lookup walks the archive to the end.
  for (const char* name : {"fire.col", "A", "qrb-fog.jpg", "abcdefghijklmno"}) {
    if (std::FILE* member = OpenArchiveMember(archive, name)) {
      for (int i = 0; i < 776 && std::fgetc(member) != EOF; ++i) {
      }
      std::fclose(member);
    }
  }
}

void Pictures(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchPath("pictures");
  // The second member puts more bytes behind the picture, as in a real archive.
  if (!WriteArchive(path, {{"pic.jpg", std::vector<std::uint8_t>(data, data + size)}, {"next", {'x'}}})) return;
  NullConsole console;
  const PictureSource source{sv::Archive{path}, &console, nullptr};
  const HicolorPicture hicolor = LoadHicolorPicture(source, "pic.jpg");
  if (!hicolor.Empty() && hicolor.pixels.size() != static_cast<std::size_t>(hicolor.width) * hicolor.height) {
    Broken("a picture's pixels do not match its size");
  }
  PlanePicture planes = LoadPlanePicture(source, "pic.jpg");
  EnsurePlanePixels(planes, 256, 256);
  if (planes.PixelCount() < 65536) Broken("a picture made sure of 256x256 has fewer pixels");
}

void Startup(const std::uint8_t* data, std::size_t size) {
  static const std::string path = ScratchPath("startup");
  if (!WriteBytes(path, data, size)) return;
  NullConsole console;
  const PictureSource source{sv::Archive{path}, &console, nullptr};
  Random random;
  auto effects = std::make_unique<ShowEffects>();
  SetupEffects(*effects, random, source, console);
  auto table = std::make_unique<PictureTable>();
  LoadPictureTable(*table, source, console);

  std::vector<Pixel> pixels(kScreenPixels, 0);
  const FrameBuffer frame(pixels.data(), kScreenPixels);
  FadeCounters counters;
  counters.fadeInLevel = 1;
  counters.endFadeLevel = 1;
  for (int slot = 0; slot < kEffectSlots; ++slot) effects->Draw(static_cast<Slot>(slot), frame, counters);
  effects->DrawFadeOut(frame, counters);

  Positions machine({300, 593, 609, 611, 613, 616, 700, 1285, 1295, 1305, 1320, 1335, 1540, 1560, 1600, 1800,
                     1820, 1900, 2050, 2070, 2100, 2310, 2330, 3080, 3090, 3100, 3110, 3125, 3200, 3340, 3355,
                     3365, 3380, 4353});
  NoDrawing steps;
  FadeCounters timelineCounters;
  // One object is sound, keyboard and display at once, so each Present moves the song on by one
  // position.
  Stage stage{machine, steps, *table, timelineCounters, machine.Lock(), machine, machine};
  RunTimeline(stage);
  RunPictureMode(stage);
  effects->ReleaseAll();
}

}  // namespace sv::fuzz
