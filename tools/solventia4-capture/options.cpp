#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <getopt.h>

#include "encoders.h"

namespace sv::capture {
namespace {

bool WholeNumber(const char* text, long long low, long long high, long long& value) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

enum LongOnly { kFps = 1000, kNoBoot, kRaw, kPng, kVideo, kScale, kWav, kStats };

}  // namespace

const char* const kUsage =
    "Usage: solventia4-capture [options]\n"
    "Renders the show offline from pvorn.qpk (and pump2.xm for the music) in the\n"
    "current folder: no window, no sound card, a clock that moves 1/fps per frame.\n"
    "Without -s or -p the whole show is captured, its song positions taken from\n"
    "the music as heard at each frame's time: frame k (counted from 0) is shown at\n"
    "k/fps s and every range test of its pass reads the row sounding at sample\n"
    "floor(k*44100/fps), the sample the --wav file has at that moment.\n"
    "\n"
    "  -s, --slot S        draw only effect slot S (0-15), or the closing fade\n"
    "                      (\"fadeout\"), once per frame; 1 frame unless -n says more;\n"
    "                      slot 10's fade-in level and the fade's level go up by one\n"
    "                      before each frame (the fade has 255 frames at most)\n"
    "  -p, --positions F   drive the timeline with the song positions listed in file F,\n"
    "                      one decimal number a line (\"-\" = standard input);\n"
    "                      every test of the pass of frame k reads line k + 1\n"
    "  -n, --frames N      stop after N frames\n"
    "      --fps F         capture clock in frames per second (default 70)\n"
    "      --no-boot       start the random sequence as a \"/n\" run does\n"
    "      --raw FILE      write each frame as 64000 little-endian RGB565 values\n"
    "                      (\"-\" = standard output)\n"
    "      --png DIR       write each frame as DIR/000001.png, DIR/000002.png, ...\n"
    "      --video FILE    encode the frames and the music with ffmpeg (.mp4: H.264 + AAC)\n"
    "      --scale N       video size N*320 by N*240 (4:3, nearest-neighbour), default 4\n"
    "      --wav FILE      write the music as heard during the captured frames\n"
    "      --stats         end with a line on standard error: frames, time taken\n"
    "                      and speed against real time\n"
    "  -h, --help          show this text\n"
    "\n"
    "A whole-show capture ends with the closing fade, or when the music starts over\n"
    "before the show's end (the show itself would then run until ESC).\n"
    "Exit status: 0 done, 1 a file is missing or cannot be written, 2 bad usage.\n";

bool ParseOptions(int argc, char** argv, Options& options, std::string& reason) {
  static const option kLong[] = {
      {"slot", required_argument, nullptr, 's'},     {"positions", required_argument, nullptr, 'p'},
      {"frames", required_argument, nullptr, 'n'},   {"fps", required_argument, nullptr, kFps},
      {"no-boot", no_argument, nullptr, kNoBoot},    {"raw", required_argument, nullptr, kRaw},
      {"png", required_argument, nullptr, kPng},     {"video", required_argument, nullptr, kVideo},
      {"scale", required_argument, nullptr, kScale}, {"wav", required_argument, nullptr, kWav},
      {"stats", no_argument, nullptr, kStats},       {"help", no_argument, nullptr, 'h'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 1;
  int c;
  long long value = 0;
  while ((c = getopt_long(argc, argv, ":s:p:n:h", kLong, nullptr)) != -1) {
    switch (c) {
      case 's':
        if (std::string(optarg) == "fadeout") {
          options.slot = kFadeOutSlot;
        } else if (WholeNumber(optarg, 0, kEffectSlots - 1, value)) {
          options.slot = static_cast<int>(value);
        } else {
          reason = "--slot takes a slot number 0-15 or \"fadeout\", not \"" + std::string(optarg) + "\"";
          return false;
        }
        break;
      case 'p':
        options.positions = optarg;
        break;
      case 'n':
        if (!WholeNumber(optarg, 0, 1000000000LL, value)) {
          reason = "--frames takes a whole number of frames, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.frames = value;
        break;
      case kFps: {
        errno = 0;
        char* end = nullptr;
        const double fps = std::strtod(optarg, &end);
        if (errno != 0 || end == optarg || *end != '\0' || !std::isfinite(fps) || fps < 1.0 || fps > 1000.0) {
          reason = "--fps takes a frame rate from 1 to 1000, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.fps = fps;
        options.fpsText = optarg;
        break;
      }
      case kNoBoot:
        options.noBoot = true;
        break;
      case kStats:
        options.stats = true;
        break;
      case kRaw:
        options.raw = optarg;
        break;
      case kPng:
        options.png = optarg;
        break;
      case kVideo:
        options.video = optarg;
        break;
      case kScale:
        if (!WholeNumber(optarg, 1, 16, value)) {
          reason = "--scale takes a whole number from 1 to 16, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.scale = static_cast<int>(value);
        break;
      case kWav:
        options.wav = optarg;
        break;
      case 'h':
        options.help = true;
        break;
      case ':':
        reason = std::string("option ") + argv[optind - 1] + " needs a value";
        return false;
      default:
        reason = std::string("unknown option ") + argv[optind - 1];
        return false;
    }
  }
  if (optind < argc) {
    reason = std::string("unexpected argument \"") + argv[optind] + "\"";
    return false;
  }
  if (!SOLVENTIA_CAPTURE_PNG && options.png) {
    reason = "--png is not available in this build";
    return false;
  }
  if (!SOLVENTIA_CAPTURE_VIDEO && options.video) {
    reason = "--video is not available in this build";
    return false;
  }
  if (options.slot && options.positions) {
    reason = "--slot and --positions cannot be used together";
    return false;
  }
  if (options.raw && options.raw == options.wav) {
    reason = "--raw and --wav name the same file";
    return false;
  }
  return true;
}

}  // namespace sv::capture
