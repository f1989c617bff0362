// Any bytes as a picture member: the loaders report failures and never
// crash, overflow a size or read outside their buffers.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "assets/archive_writer.h"
#include "assets/pictures.h"

namespace {
std::string ArchivePath() {
  static const std::string path = "/tmp/fuzz-pictures-" + std::to_string(getpid()) + ".qpk";
  return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!sv::WriteArchive(ArchivePath(), {{"pic.jpg", std::vector<std::uint8_t>(data, data + size)}, {"next", {'x'}}})) {
    return 0;
  }
  sv::NullConsole console;
  const sv::PictureSource source{sv::Archive{ArchivePath()}, &console, nullptr};
  sv::HicolorPicture hicolor = sv::LoadHicolorPicture(source, "pic.jpg");
  if (!hicolor.Empty() && hicolor.pixels.size() != static_cast<std::size_t>(hicolor.width) * hicolor.height) {
    __builtin_trap();
  }
  sv::PlanePicture planes = sv::LoadPlanePicture(source, "pic.jpg");
  sv::EnsurePlanePixels(planes, 256, 256);
  if (planes.PixelCount() < 65536) __builtin_trap();
  return 0;
}
