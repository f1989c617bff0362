/*
 * Turns the command line into an Options value, or into a one-line reason why it cannot be used,
 * and holds the help text. ParseOptions works in two passes: a getopt_long loop checks and stores
 * the options one at a time, then a run of tests after the loop judges combinations, so the order
 * of options on the line does not matter to those tests. The helpers before it check single values
 * and write their numeric results only on success. Nothing is printed here and no file is opened;
 * the caller gets the text and decides.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <getopt.h>

#include "encoders.h"

namespace sv::capture {
namespace {

// Accepts text that is a decimal number from end to end and lies within low to high, both
// included. On failure value is left alone. strtoll itself skips leading blanks and takes a sign,
// so " +7" passes as 7; a caller that wants bare digits has to test for them, as ParseClipPoint
// does.
bool WholeNumber(const char* text, long long low, long long high, long long& value) {
  if (!text || !*text) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 10);
  // For text with no number in it, such as "abc", strtoll leaves end at the start, so the
  // end-of-string test refuses that as well as trailing characters like "12x". The empty string
  // would pass that test, which is why it is turned away first.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// --scale and --threads: a whole number from `low` to `high`.
bool RangedOption(const char* option, const char* text, int low, int high, int& value, std::string& why) {
  // Parsed in a long long and narrowed after the range test; low and high are ints, so the cast
  // cannot lose anything.
  long long v = 0;
  if (!WholeNumber(text, low, high, v)) {
    why = std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not \"" + text + "\"";
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// Values getopt_long returns for options without a short letter. They start at 1000 to stay clear
// of character codes, since the same switch also handles 's', 'p', 'n', 'h' and the ':' result.
enum LongOnly {
  kFps = 1000, kNoBoot, kRaw, kPng, kVideo, kScale, kPreset, kWav, kFrom, kTo, kData, kThreads, kStats, kVersion,
  kListChapters, kVideoFps, kBlend, kCrf, kBitrate, kForSharing, kPngLevel
};

// ORDER:ROW (each 0-255) or a time in seconds from the first frame.
bool ParseClipPoint(const char* text, ClipPoint& point) {
  // Starts from a fresh point, so isPosition stays false and position 0 when the text turns out to
  // be a time. A failed parse can leave the point partly filled, so callers should drop it.
  point = ClipPoint{};
  point.text = text;
  const char* colon = std::strchr(text, ':');
  // A colon alone decides which form is meant; text with one is never tried as a time.
  if (colon) {
    long long order = 0, row = 0;
    // The order part is copied out because WholeNumber insists that the string ends where the
    // number does. The row part already runs to the end of the text, so "2:16:3" fails on "16:3".
    const std::string orderText(text, colon);
    if (!WholeNumber(orderText.c_str(), 0, 255, order) || !WholeNumber(colon + 1, 0, 255, row)) return false;
    // Refuses the blanks and signs that WholeNumber lets through, such as "+2:16" or "2: 16".
    if (orderText.find_first_not_of("0123456789") != std::string::npos ||
        std::string(colon + 1).find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    point.isPosition = true;
    // Packs order and row so that plain comparison follows song order: "2:16" becomes 2 * 256 + 16
    // = 528, and "3:0" becomes 768, which is later although its row is smaller. This relies on the
    // row staying below 256.
    point.position = static_cast<SongPosition>(order * 256 + row);
    return true;
  }
  // Limiting the characters to digits and dots keeps out what strtod would also read: signs,
  // exponents, hexadecimal, "inf" and "nan". The empty string has no wrong character to find, so
  // it needs its own test.
  if (!*text || std::string(text).find_first_not_of("0123456789.") != std::string::npos) return false;
  errno = 0;
  char* end = nullptr;
  const double seconds = std::strtod(text, &end);
  // Text made of allowed characters can still be malformed: for "1.2.3" strtod stops at the second
  // dot, and for "." it reads nothing, so in both cases end is not at the terminator.
  if (errno != 0 || *end != '\0' || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7) return false;
  point.seconds = seconds;
  return true;
}

// The match is exact and case-sensitive. std::find compares the table's C strings with a
// std::string, so contents are compared, not pointers.
bool KnownPreset(const std::string& name) {
  static const char* const kPresets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                         "medium",    "slow",      "slower",   "veryslow", "placebo"};
  return std::find(std::begin(kPresets), std::end(kPresets), name) != std::end(kPresets);
}

// A bit rate as ffmpeg's -b:v takes it: a number, optionally with k or M.
bool KnownBitrate(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  if (digits == 0 || digits > 9 || text.find_first_not_of('0') == digits) return false;
  // Whatever follows the leading digits must be one known unit or nothing. "2500k" splits into
  // 2500 and "k"; "8.5M" leaves ".5M" and is refused, so fractions are not accepted.
  const std::string unit = text.substr(digits);
  return unit.empty() || unit == "k" || unit == "K" || unit == "M";
}

}  // namespace

// Limits and defaults are typed out here by hand, so a change to a range in ParseOptions or to a
// default in Options has to be repeated in this text. A new long option needs a LongOnly value, a
// row in kLong, a case in the switch and an entry here.
const char* const kUsage =
    "Usage: solventia4-capture [options]\n"
    "Renders the show offline from pvorn.qpk (and pump2.xm for the music): no\n"
    "window, no sound card, a clock that moves 1/fps per frame. The data is read\n"
    "from --data DIR, else from the current folder, else from the installed data.\n"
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
    "  -n, --frames N      stop after writing N frames\n"
    "      --from P        start the clip at P: a song position ORDER:ROW (the first\n"
    "                      frame that hears it or a later one) or a time in seconds;\n"
    "                      the frames before it are drawn but not written, and the\n"
    "                      sound starts there too\n"
    "      --to P          end the clip before the first frame at P (same forms)\n"
    "      --fps F         capture clock in frames per second (default 70)\n"
    "      --no-boot       start the random sequence as a \"/n\" run does\n"
    "      --raw FILE      write each frame as 64000 little-endian RGB565 values\n"
    "                      (\"-\" = standard output)\n"
    "      --png DIR       write each frame as DIR/000001.png, DIR/000002.png, ...\n"
    "      --png-level L   zlib level of the PNG files, 0 (quickest) to 9 (smallest);\n"
    "                      default 6\n"
    "      --threads N     PNG encoders working beside the drawing (default: one per\n"
    "                      core this process may use; 0 = encode on the drawing thread)\n"
    "      --video FILE    encode the frames and the music with ffmpeg: .mp4 or .mkv\n"
    "                      (H.264 + AAC) or .webm (VP9 + Opus)\n"
    "      --scale N       video size N*320 by N*240 (4:3, nearest-neighbour), default 4\n"
    "      --preset NAME   x264 preset for .mp4 and .mkv (ultrafast ... veryslow,\n"
    "                      default medium); veryfast is about twice as quick\n"
    "      --crf N         constant quality of the video: 0 (best) to 51 for H.264,\n"
    "                      0 to 63 for VP9; default 18 (H.264) and 30 (VP9)\n"
    "      --bitrate RATE  an average bit rate instead, e.g. 8M or 2500k\n"
    "      --video-fps N   --video and --png at N frames per second (1-70, default\n"
    "                      70): frame k shows the newest frame drawn by k/N s, as a\n"
    "                      screen refreshing N times a second would; the sound is\n"
    "                      unchanged\n"
    "      --blend         with --video-fps: mix the frames drawn during each output\n"
    "                      frame's time instead, by their share of it, in linear light\n"
    "      --for-sharing   the upload the large video sites recommend: .mp4, 60\n"
    "                      frames per second, 2880x2160, H.264 High at 60 Mb/s, AAC\n"
    "                      at 384 kb/s, the index at the front (--scale, --video-fps,\n"
    "                      --crf and --bitrate still count)\n"
    "      --wav FILE      write the music as heard during the written frames\n"
    "      --data DIR      read pvorn.qpk and pump2.xm from DIR\n"
    "      --stats         end with a line on standard error: frames, time taken\n"
    "                      and speed against real time\n"
    "      --chapters      list the show's chapters (where each starts, as ORDER:ROW and\n"
    "                      in seconds, and what it shows) instead of capturing\n"
    "  -h, --help          show this text\n"
    "      --version       show the version\n"
    "\n"
    "A whole-show capture ends with the closing fade, or when the music starts over\n"
    "before the show's end (the show itself would then run until ESC). Files are\n"
    "written under temporary names in their own folders and get their names when\n"
    "complete; on a failure or a stop signal the temporary files are removed and\n"
    "files that were there before are left as they were.\n"
    "Exit status: 0 done, 1 a file is missing or cannot be written, 2 bad usage;\n"
    "ended by SIGINT, SIGTERM or SIGHUP it removes its temporary files and dies of\n"
    "that signal.\n"
#if !SOLVENTIA_CAPTURE_PNG || !SOLVENTIA_CAPTURE_VIDEO
    "This build (WebAssembly, for node) has no --png and no --video.\n"
#endif
    ;

// Fields whose options are absent keep the value they came in with, so options should arrive
// default-constructed. When an option is repeated, the last one wins. On false, options seen
// before the bad one are already stored, so the result should not be used; why is written only on
// failure. The help and version options merely set a flag: scanning and the later checks still
// run.
bool ParseOptions(int argc, char** argv, Options& options, std::string& why) {
  // The null third field makes getopt_long return the fourth one, which the switch tests. The
  // all-zero row marks the end of the table and has to stay last.
  static const option kLong[] = {
      {"slot", required_argument, nullptr, 's'},     {"positions", required_argument, nullptr, 'p'},
      {"frames", required_argument, nullptr, 'n'},   {"fps", required_argument, nullptr, kFps},
      {"no-boot", no_argument, nullptr, kNoBoot},    {"raw", required_argument, nullptr, kRaw},
      {"png", required_argument, nullptr, kPng},     {"video", required_argument, nullptr, kVideo},
      {"scale", required_argument, nullptr, kScale}, {"wav", required_argument, nullptr, kWav},
      {"stats", no_argument, nullptr, kStats},       {"help", no_argument, nullptr, 'h'},
      {"preset", required_argument, nullptr, kPreset}, {"from", required_argument, nullptr, kFrom},
      {"to", required_argument, nullptr, kTo},       {"data", required_argument, nullptr, kData},
      {"threads", required_argument, nullptr, kThreads}, {"version", no_argument, nullptr, kVersion},
      {"chapters", no_argument, nullptr, kListChapters},
      {"video-fps", required_argument, nullptr, kVideoFps}, {"blend", no_argument, nullptr, kBlend},
      {"crf", required_argument, nullptr, kCrf},     {"bitrate", required_argument, nullptr, kBitrate},
      {"for-sharing", no_argument, nullptr, kForSharing}, {"png-level", required_argument, nullptr, kPngLevel},
      {nullptr, 0, nullptr, 0},
  };
  // Stops getopt_long from printing its own messages; errors go to the caller through why instead.
  opterr = 0;
  // optind is a global of the library; 1 starts the scan just after the program name.
  optind = 1;
  int c;
  long long value = 0;
  // options.scale is a plain int with a default, so its value cannot tell whether --scale was
  // given. --for-sharing needs to know: an explicit --scale 4 must survive although it equals the
  // default.
  bool scaleGiven = false;
  // The leading colon in the short option string makes a missing value come back as ':' instead of
  // '?', which gives it a message of its own below.
  while ((c = getopt_long(argc, argv, ":s:p:n:h", kLong, nullptr)) != -1) {
    switch (c) {
      case 's':
        if (std::string(optarg) == "fadeout") {
          // The closing fade shares the field with the numbered slots; its value is negative, so
          // it cannot clash with 0 to kEffectSlots - 1.
          options.slot = kFadeOutSlot;
        } else if (WholeNumber(optarg, 0, kEffectSlots - 1, value)) {
          options.slot = static_cast<int>(value);
        } else {
          why = "--slot takes a slot number 0-15 or \"fadeout\", not \"" + std::string(optarg) + "\"";
          return false;
        }
        break;
      case 'p':
        options.positions = optarg;
        break;
      case 'n':
        if (!WholeNumber(optarg, 0, 1000000000LL, value)) {
          why = "--frames takes a whole number of frames, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.frames = value;
        break;
      case kFps: {
        errno = 0;
        char* end = nullptr;
        const double fps = std::strtod(optarg, &end);
        // The end == optarg test catches an empty value, where end is already at the terminator.
        // The isfinite test is needed for "nan", which strtod accepts and which would slip past
        // both range comparisons, as they are false for it.
        if (errno != 0 || end == optarg || *end != '\0' || !std::isfinite(fps) || fps < 1.0 || fps > 1000.0) {
          why = "--fps takes a frame rate from 1 to 1000, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.fps = fps;
        // The rate is kept as typed beside its parsed value; the two describe the same rate and
        // have to change together.
        options.fpsText = optarg;
        break;
      }
      case kNoBoot:
        options.noBoot = true;
        break;
      case kStats:
        options.stats = true;
        break;
      case kListChapters:
        options.chapters = true;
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
        // Can write straight into options because RangedOption leaves its target untouched on
        // failure.
        if (!RangedOption("--scale", optarg, 1, 16, options.scale, why)) return false;
        scaleGiven = true;
        break;
      case kWav:
        options.wav = optarg;
        break;
      case 'h':
        options.help = true;
        break;
      case kVersion:
        options.version = true;
        break;
      case kPreset:
        if (!KnownPreset(optarg)) {
          why = "--preset takes an x264 preset (ultrafast, superfast, veryfast, faster, fast, medium, slow, "
                   "slower, veryslow, placebo), not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.preset = optarg;
        break;
      case kFrom:
      case kTo: {
        // Both ends share this case. The point is parsed into a local and copied to the chosen
        // field only when it is valid.
        ClipPoint point;
        if (!ParseClipPoint(optarg, point)) {
          why = std::string(c == kFrom ? "--from" : "--to") +
                   " takes a song position ORDER:ROW or a time in seconds, not \"" + optarg + "\"";
          return false;
        }
        (c == kFrom ? options.from : options.to) = point;
        break;
      }
      case kData:
        options.data = optarg;
        break;
      case kThreads: {
        // options.threads is an optional, so it is filled through a local int. Leaving it unset is
        // different from 0: unset means the default count, while 0 asks for encoding on the
        // drawing thread.
        int threads = 0;
        if (!RangedOption("--threads", optarg, 0, 256, threads, why)) return false;
        options.threads = threads;
        break;
      }
      case kVideoFps: {
        int fps = 0;
        if (!RangedOption("--video-fps", optarg, 1, 70, fps, why)) return false;
        options.videoFps = fps;
        break;
      }
      case kBlend:
        options.blend = true;
        break;
      case kCrf: {
        int crf = 0;
        // Takes the wider VP9 range from the usage text; the video's file name is not consulted
        // here and may come later on the line.
        if (!RangedOption("--crf", optarg, 0, 63, crf, why)) return false;
        options.crf = crf;
        break;
      }
      case kBitrate:
        if (!KnownBitrate(optarg)) {
          why = "--bitrate takes a bit rate such as 8M, 2500k or 800000, not \"" + std::string(optarg) + "\"";
          return false;
        }
        options.bitrate = optarg;
        break;
      case kForSharing:
        options.forSharing = true;
        break;
      case kPngLevel:
        if (!RangedOption("--png-level", optarg, 0, 9, options.pngLevel, why)) return false;
        break;
      case ':':
        // A value can only be missing when the option is the last argument, and getopt_long has by
        // then stepped past it, so the option sits at optind - 1.
        why = std::string("option ") + argv[optind - 1] + " needs a value";
        return false;
      default:
        why = std::string("unknown option ") + argv[optind - 1];
        return false;
    }
  }
  // The tool takes no plain arguments, so any word left over after the options is an error,
  // including one that follows "--".
  if (optind < argc) {
    why = std::string("unexpected argument \"") + argv[optind] + "\"";
    return false;
  }
  // The build macros are used here as ordinary expressions as well as in #if above, so they must
  // be defined to a value such as 0 or 1, not merely defined.
  if (!SOLVENTIA_CAPTURE_PNG && options.png) {
    why = "--png is not available in this build";
    return false;
  }
  if (!SOLVENTIA_CAPTURE_VIDEO && options.video) {
    why = "--video is not available in this build";
    return false;
  }
  // Has to come before the next check, which picks the option name for its message by testing crf
  // alone and so counts on at most one of the two being set.
  if (options.crf && options.bitrate) {
    why = "--crf and --bitrate cannot be used together";
    return false;
  }
  if ((options.crf || options.bitrate) && !options.video) {
    why = std::string(options.crf ? "--crf" : "--bitrate") + " goes with --video";
    return false;
  }
  if (options.forSharing && !options.video) {
    why = "--for-sharing goes with --video";
    return false;
  }
  if (options.videoFps && !options.video && !options.png) {
    why = "--video-fps goes with --video or --png";
    return false;
  }
  if (options.blend && !options.video && !options.png) {
    why = "--blend goes with --video or --png";
    return false;
  }
  // Runs after the check that --video is present, so the rate filled in here always has an output
  // to apply to. Scale 9 gives 9 * 320 by 9 * 240, the 2880x2160 of the usage text. videoFps needs
  // no flag like scaleGiven because an unset optional already shows that it was not given.
  if (options.forSharing) {
    // What is given on the command line still counts.
    if (!scaleGiven) options.scale = kSharingScale;
    if (!options.videoFps) options.videoFps = kSharingFps;
  }
  if (options.slot && options.positions) {
    why = "--slot and --positions cannot be used together";
    return false;
  }
  // Times are still allowed with --slot; just the ORDER:ROW form is refused, at either end of the
  // clip.
  if (options.slot && ((options.from && options.from->isPosition) || (options.to && options.to->isPosition))) {
    why = "--slot has no song positions: give --from and --to in seconds";
    return false;
  }
  // Compares the ends only when both have the same form; a position against a time passes
  // unchecked, since nothing here knows when a position is heard. Equal ends are refused because
  // the clip stops before the first frame at --to and would be empty: from 2:16 (528) to 2:16
  // fails, to 2:17 (529) passes.
  if (options.from && options.to && options.from->isPosition == options.to->isPosition &&
      (options.from->isPosition ? options.to->position <= options.from->position
                                : options.to->seconds <= options.from->seconds)) {
    why = "--to must come after --from";
    return false;
  }
  return true;
}

}  // namespace sv::capture
