#include "assets/pictures.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "assets/requirements.h"
#include "common/frame.h"

namespace sv {
namespace {

void Say(const PictureSource& source, const char* text) {
  if (source.console) source.console->Write(text);
}

// libjpeg's error manager with the fatal exit turned into a jump back.
struct JumpingErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf recovery;
  std::FILE* errors;
  PictureFault fault;
};

// What another picture format's first two bytes say it is. libjpeg only
// tells the first two bytes, which is enough for the formats people save
// under a .jpg name by mistake.
PictureFault OtherFormat(int first, int second) {
  if (first == 0x89 && second == 'P') return PictureFault::kPng;
  if (first == 'G' && second == 'I') return PictureFault::kGif;
  if (first == 'B' && second == 'M') return PictureFault::kBmp;
  if (first == 'R' && second == 'I') return PictureFault::kWebp;
  if ((first == 'I' && second == 'I') || (first == 'M' && second == 'M')) return PictureFault::kTiff;
  return PictureFault::kNone;
}

void OutputMessage(j_common_ptr info) {
  auto* manager = reinterpret_cast<JumpingErrorManager*>(info->err);
  if (info->err->msg_code == JERR_NO_SOI) {
    manager->fault = OtherFormat(info->err->msg_parm.i[0], info->err->msg_parm.i[1]);
    // The advice, said once the load has ended, replaces the bare bytes.
    if (manager->fault != PictureFault::kNone) return;
  }
  if (!manager->errors) return;
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  std::fprintf(manager->errors, "%s\n", text);
}

[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* manager = reinterpret_cast<JumpingErrorManager*>(info->err);
  (*info->err->output_message)(info);
  // libjpeg does not expect error_exit to return, so control goes back to the setjmp in
  // DecodeStream, which cleans up.
  std::longjmp(manager->recovery, 1);
}

// Called by libjpeg as it reads, scan by scan and row by row: ends a load
// that has too many scans or that a stop signal no longer wants.
struct LoadWatch {
  // First for the same reason as in JumpingErrorManager: WatchLoad casts info->progress back to
  // the whole struct.
  jpeg_progress_mgr standard;
  JumpingErrorManager* manager;
  const PictureSource* source;
  volatile bool stopped;
};

void WatchLoad(j_common_ptr info) {
  auto* watch = reinterpret_cast<LoadWatch*>(info->progress);
  if (watch->source->stopped && watch->source->stopped()) {
    watch->stopped = true;
    // Leaves without a message; the flag is how DecodeStream tells a stop from a failure.
    std::longjmp(watch->manager->recovery, 1);
  }
  const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
  // A progressive file may hold a great many small scans, each costing a pass over the picture, so
  // a small file could otherwise keep the decoder busy for very long.
  if (scan > kMaxJpegScans) {
    if (watch->manager->errors) {
      std::fprintf(watch->manager->errors, "more than %d scans in one picture\n", kMaxJpegScans);
    }
    std::longjmp(watch->manager->recovery, 1);
  }
}

// The libjpeg part, kept free of C++ objects so that the jump back from the
// library skips no destructors. Returns a malloc'd buffer or nullptr;
// *stopped tells a load that a stop ended.
unsigned char* DecodeStream(std::FILE* stream, const PictureSource& source, int* width,
                            int* height, int* components, bool* stopped, bool* warned, PictureFault* fault) {
  jpeg_decompress_struct info;
  JumpingErrorManager manager;
  LoadWatch watch{};
  unsigned char* volatile buffer = nullptr;
  JSAMPROW* volatile rows = nullptr;

  info.err = jpeg_std_error(&manager.standard);
  manager.standard.error_exit = ErrorExit;
  manager.standard.output_message = OutputMessage;
  manager.errors = source.errors;
  manager.fault = PictureFault::kNone;
  watch.standard.progress_monitor = WatchLoad;
  watch.manager = &manager;
  watch.source = &source;
  watch.stopped = false;
  if (setjmp(manager.recovery)) {
    *stopped = watch.stopped;
    *fault = manager.fault;
    jpeg_destroy_decompress(&info);
    std::free(rows);
    std::free(buffer);
    return nullptr;
  }

  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kMaxJpegWorkMemory;
  info.progress = &watch.standard;
  jpeg_stdio_src(&info, stream);
  jpeg_read_header(&info, TRUE);
  // Refused before libjpeg allocates for the picture's size.
  const std::uint64_t claimed = static_cast<std::uint64_t>(info.image_width) * info.image_height *
                                static_cast<std::uint64_t>(info.num_components > 3 ? info.num_components : 3);
  if (info.image_width > kMaxJpegSide || info.image_height > kMaxJpegSide || claimed > kMaxJpegBytes) {
    if (source.errors) {
      std::fprintf(source.errors, "a %ux%u picture is larger than %llux%llu\n", info.image_width,
                   info.image_height, static_cast<unsigned long long>(kMaxJpegSide),
                   static_cast<unsigned long long>(kMaxJpegSide));
    }
    Say(source, "Not enough memory to load jpeg image.\r\n");
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  // libjpeg would refuse the conversion with a message that helps no one.
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    *fault = PictureFault::kCmyk;
    jpeg_destroy_decompress(&info);
    return nullptr;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);

  const std::uint64_t w = info.output_width;
  const std::uint64_t h = info.output_height;
  const std::uint64_t c = static_cast<std::uint64_t>(info.output_components);
  const std::uint64_t bytes = w * h * c;
  if (h != 0 && bytes <= kMaxJpegBytes) {
    rows = static_cast<JSAMPROW*>(std::malloc(h * sizeof(JSAMPROW)));
    buffer = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  }
  if (!rows || !buffer) {
    Say(source, "Not enough memory to load jpeg image.\r\n");
    jpeg_destroy_decompress(&info);
    std::free(rows);
    std::free(buffer);
    return nullptr;
  }
  for (std::uint64_t i = 0; i < h; ++i) rows[i] = buffer + i * w * c;

  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  *components = static_cast<int>(c);
  // libjpeg-turbo would quietly expand a greyscale picture to RGB; the show
  // only takes pictures that are three-component at the source.
  if (c != 3 || info.num_components != 3) {
    Say(source, "Grayscale images are not supported.\r\n");
    *fault = PictureFault::kGreyscale;
    jpeg_destroy_decompress(&info);
    std::free(rows);
    std::free(buffer);
    return nullptr;
  }

  while (info.output_scanline < info.output_height) {
    jpeg_read_scanlines(&info, &rows[info.output_scanline], 1);
  }
  jpeg_finish_decompress(&info);
  *warned = info.err->num_warnings != 0;
  jpeg_destroy_decompress(&info);
  std::free(rows);
  return buffer;
}

struct OtherFormatName {
  PictureFault fault;
  const char* name;
  const char* extension;  // for the example's source file
};
constexpr OtherFormatName kOtherFormats[] = {
    {PictureFault::kPng, "PNG", "png"},   {PictureFault::kGif, "GIF", "gif"},
    {PictureFault::kBmp, "BMP", "bmp"},   {PictureFault::kWebp, "WebP", "webp"},
    {PictureFault::kTiff, "TIFF", "tif"},
};

}  // namespace

std::string PictureFaultAdvice(PictureFault fault, const std::string& name) {
  // ImageMagick's convert, as Debian packages it; any editor that saves a
  // baseline colour JPEG does as well.
  const std::string example = "convert it, for example with: convert ";
  for (const OtherFormatName& other : kOtherFormats) {
    if (other.fault == fault) {
      return std::string("is a ") + other.name + " picture, not a JPEG: " + example + "picture." + other.extension +
             " -quality 95 -type TrueColor " + name;
    }
  }
  if (fault == PictureFault::kCmyk) {
    return "is a CMYK JPEG (made for print): the show needs an RGB colour JPEG: " + example + name +
           " -colorspace sRGB -type TrueColor -quality 95 rgb-" + name;
  }
  if (fault == PictureFault::kGreyscale) {
    return "is a greyscale JPEG: the show needs a colour (three-component) JPEG, even for a grey picture: " + example +
           name + " -type TrueColor -quality 95 colour-" + name;
  }
  return {};
}

DecodedJpeg DecodeJpegStream(std::FILE* stream, const PictureSource& source, const char* name) {
  DecodedJpeg result;
  int width = 0, height = 0, components = 0;
  bool stopped = false;
  bool warned = false;
  PictureFault fault = PictureFault::kNone;
  // Freed even when the copy below cannot get its memory.
  const std::unique_ptr<unsigned char, void (*)(void*)> buffer(
      DecodeStream(stream, source, &width, &height, &components, &stopped, &warned, &fault), &std::free);
  result.stopped = stopped;
  result.warned = warned;
  result.fault = fault;
  if (fault != PictureFault::kNone && source.errors) {
    // The console line names no picture; the error stream says which, and
    // what to do about it.
    const std::string who = name ? name : "the picture";
    const char* also = fault == PictureFault::kGreyscale ? "Grayscale images are not supported; it " : "";
    std::fprintf(source.errors, "%s: %s%s\n", who.c_str(), also, PictureFaultAdvice(fault, who).c_str());
  }
  if (!buffer) return result;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * components;
  result.rgb.assign(buffer.get(), buffer.get() + bytes);
  result.width = width;
  result.height = height;
  result.components = components;
  return result;
}

DecodedJpeg DecodeJpegMember(const PictureSource& source, const char* member) {
  // Closed however the decode ends, a failed allocation included.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(OpenArchiveMember(source.archive, member), &std::fclose);
  if (!stream) {
    if (source.errors) std::fprintf(source.errors, "can't open %s\n", member);
    return {};
  }
  // The stream stands at the member's first byte and its size is not passed on: the decoder finds
  // the end from the JPEG data itself, not from the archive header.
  return DecodeJpegStream(stream.get(), source, member);
}

namespace {

// The member decoded for a loader; a failure says so on the console, unless
// a stop ended the load.
DecodedJpeg DecodeForLoad(const PictureSource& source, const char* member) {
  std::optional<DecodedJpeg> ahead = source.ahead ? source.ahead->Take(member) : std::nullopt;
  DecodedJpeg decoded = ahead ? std::move(*ahead) : DecodeJpegMember(source, member);
  if (!decoded.Ok() && !decoded.stopped) Say(source, "Error reading jpeg-file\r\n");
  // A picture that decodes but will not show as meant: the error stream
  // says what the show does with it and what to do.
  const MemberRequirement* requirement = decoded.Ok() && source.errors ? FindShowMember(member) : nullptr;
  if (requirement) {
    for (const std::string& problem : {SizeProblem(*requirement, decoded.width, decoded.height),
                                       KeyProblem(*requirement, decoded.rgb, decoded.width, decoded.height)}) {
      if (!problem.empty()) std::fprintf(source.errors, "%s: %s\n", member, problem.c_str());
    }
  }
  return decoded;
}

}  // namespace

HicolorPicture LoadHicolorPicture(const PictureSource& source, const char* member) {
  HicolorPicture picture;
  const DecodedJpeg decoded = DecodeForLoad(source, member);
  if (!decoded.Ok()) return picture;
  const std::size_t count = static_cast<std::size_t>(decoded.width) * decoded.height;
  picture.pixels.resize(count);
  const std::uint8_t* p = decoded.rgb.data();
  // The source advances three bytes, red, green and blue, for each packed pixel.
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    picture.pixels[i] = PackRgb565(p[0], p[1], p[2]);
  }
  picture.width = decoded.width;
  picture.height = decoded.height;
  return picture;
}

PlanePicture LoadPlanePicture(const PictureSource& source, const char* member) {
  PlanePicture picture;
  const DecodedJpeg decoded = DecodeForLoad(source, member);
  if (!decoded.Ok()) return picture;
  const std::size_t count = static_cast<std::size_t>(decoded.width) * decoded.height;
  picture.red.resize(count);
  picture.green.resize(count);
  picture.blue.resize(count);
  const std::uint8_t* p = decoded.rgb.data();
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    picture.red[i] = p[0];
    picture.green[i] = p[1];
    picture.blue[i] = p[2];
  }
  picture.width = decoded.width;
  picture.height = decoded.height;
  return picture;
}

void EnsurePlanePixels(PlanePicture& picture, int width, int height) {
  const std::size_t needed = static_cast<std::size_t>(width) * height;
  // Only the number of pixels counts, not the shape: for 256x256 a 512x128 picture has the needed
  // 65536 and keeps its own width and height. One of 200x200 has 40000 and is replaced whole by
  // black, with nothing of it kept.
  if (picture.PixelCount() >= needed && picture.green.size() >= needed && picture.blue.size() >= needed) return;
  picture.red.assign(needed, 0);
  picture.green.assign(needed, 0);
  picture.blue.assign(needed, 0);
  picture.width = width;
  picture.height = height;
}

void EnsureHicolorPixels(HicolorPicture& picture, int width, int height) {
  const std::size_t needed = static_cast<std::size_t>(width) * height;
  // An empty picture from a failed load has 0 pixels, so it also becomes black here; for 320x200
  // that means 64000 zero pixels.
  if (picture.pixels.size() >= needed) return;
  picture.pixels.assign(needed, 0);
  picture.width = width;
  picture.height = height;
}

PlanePicture LoadPlanePicture(const PictureSource& source, const EffectMember& member) {
  PlanePicture picture = LoadPlanePicture(source, member.name);
  // An atLeast member comes back just as it was loaded, even when empty or too small, so its
  // caller has to check the size before drawing.
  if (!member.atLeast) EnsurePlanePixels(picture, member.width, member.height);
  return picture;
}

HicolorPicture LoadHicolorPicture(const PictureSource& source, const EffectMember& member) {
  HicolorPicture picture = LoadHicolorPicture(source, member.name);
  // The same rule as for planes: only members without atLeast are sure to have enough pixels.
  if (!member.atLeast) EnsureHicolorPixels(picture, member.width, member.height);
  return picture;
}

}  // namespace sv
