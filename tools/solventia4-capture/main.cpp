// solventia4-capture: the show rendered offline and deterministically, frame
// by frame, for videos and for checking frames.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <xmp.h>

#include "assets/requirements.h"
#include "capture_platform.h"
#include "common/version.h"
#include "driver/show.h"
#include "driver/seek.h"
#include "driver/timeline.h"
#include "encoders.h"
#include "options.h"
#include "platform/offline_music.h"
#include "output_files.h"
#include "png_folder.h"
#include "progress.h"
#include "retime.h"
#if SOLVENTIA_CAPTURE_PNG
#include <png.h>
#endif
#if SOLVENTIA_CAPTURE_VIDEO
#include "video.h"
#endif

#ifndef SV_INSTALLED_DATA_FROM_BIN
// Relative to the folder of the running program: /usr/bin leads to /usr/share/solventia4. A build
// may define another path.
#define SV_INSTALLED_DATA_FROM_BIN "../share/solventia4"
#endif

namespace sv::capture {
namespace {

constexpr int kUsageStatus = 2;

// Returns the status it is given, so that a caller can report and leave in one statement.
int Fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "solventia4-capture: %s\n", message.c_str());
  return status;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why) {
  std::FILE* file = OpenInput(path, why);
  if (!file) return false;
  bytes.clear();
  const bool read = ReadRestOfStream(file, bytes);
  // errno is read before fclose(), which may change it.
  if (!read) why = std::strerror(errno);
  std::fclose(file);
  return read;
}

// One decimal position a line; blank lines are skipped.
bool ReadPositions(const std::string& name, std::vector<SongPosition>& out, std::string& error) {
  // Stays unopened when the name is "-". It is declared out here because `in` may point to it
  // until the function returns.
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    struct stat info;
    if (::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      error = "the positions file " + name + " is a folder";
      return false;
    }
    file.open(name, std::ios::binary);
    if (!file) {
      error = "cannot open the positions file " + name;
      return false;
    }
    in = &file;
  }
  std::string line;
  // Blank lines are counted too, so the number in a message is the line an editor shows.
  for (long number = 1; std::getline(*in, line); ++number) {
    // Dropping '\r' lets files with CRLF line ends read like any others.
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    const std::string text = line.substr(first, last - first + 1);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The digit test refuses what strtol() would take, such as "+5" or "-1", and also "12 13". A
    // number too large for a long comes back as the largest long and fails the range test.
    if (text.find_first_not_of("0123456789") != std::string::npos || *end != '\0' || value > 65535) {
      error = name + " line " + std::to_string(number) + ": \"" + text + "\" is not a song position (0-65535)";
      return false;
    }
    out.push_back(static_cast<SongPosition>(value));
  }
  // At the normal end getline() sets the fail and end flags together. Failure without the end
  // flag, or a bad stream, is a read error, and the positions read so far are not used.
  if (in->bad() || (!in->eof() && in->fail())) {
    error = "cannot read the positions from " + name;
    return false;
  }
  if (out.empty()) {
    error = (name == "-" ? std::string("standard input") : name) + " holds no song positions";
    return false;
  }
  return true;
}

// --wav and the video's sound: the header goes first with the length the
// capture will have, and the sound follows frame by frame.
class WavFile {
 public:
  bool Open(const std::string& path, std::uint64_t expectedBytes, std::string& why) {
    // Remembered so that Commit can tell whether the header written here turned out right.
    expected_ = expectedBytes;
    if (!OpenOutput(file_, path, why)) return false;
    std::uint8_t header[kWavHeaderBytes];
    WavHeader(expectedBytes, kSampleRate, header);
    if (!file_.Write(header, sizeof header)) {
      why = "cannot write " + path;
      return false;
    }
    return true;
  }
  bool Add(const std::vector<std::uint8_t>& bytes) {
    written_ += bytes.size();
    return file_.Write(bytes.data(), bytes.size());
  }
  bool Commit(std::string& why) {
    // At 10 frames a second a frame has 17640 bytes of sound. If 10 frames were planned and 5
    // came, the header says 176400 while 88200 were written. Rewriting the 44 bytes at offset 0
    // leaves the sound behind them as it is.
    if (written_ != expected_) {
      // A capture cut short: the header is mended where the file allows.
      std::uint8_t header[kWavHeaderBytes];
      WavHeader(written_, kSampleRate, header);
      if (!file_.WriteAt(0, header, sizeof header)) {
        why = "cannot write " + file_.Path();
        return false;
      }
    }
    return file_.Commit(&why);
  }

 private:
  OutputFile file_;
  std::uint64_t expected_ = 0, written_ = 0;
};

// Where frames go, all at once; nothing keeps its real name until Finish()
// has seen every part complete.
class Outputs {
 public:
  Outputs(const Options& options, OfflineMusic& music, std::int64_t skip)
      : options_(options), music_(music), skip_(skip) {}

#if SOLVENTIA_CAPTURE_VIDEO
  // How the video is encoded, worked out before the outputs open.
  void SetVideo(const VideoSettings& settings) { videoSettings_ = settings; }
#endif

  bool Open(std::uint64_t soundBytes, std::string& error) {
    if (options_.raw && !OpenOutput(raw_, *options_.raw, error)) return false;
    if (options_.wav && !wav_.Open(*options_.wav, soundBytes, error)) return false;
    if (options_.png) {
      png_ = std::make_unique<PngFolder>(*options_.png, options_.threads ? *options_.threads : DefaultPngWorkers(),
                                         options_.pngLevel);
    }
#if SOLVENTIA_CAPTURE_VIDEO
    if (options_.video) {
      format_ = *VideoFormatFor(*options_.video);  // checked before the first frame
      std::string why;
      if (!videoOut_.Make(*options_.video, "", why)) {
        error = why;
        return false;
      }
      if (!video_.Start(videoOut_.Path(), format_, videoSettings_, why)) {
        error = "--video: " + why;
        return false;
      }
    }
#endif
    if (options_.videoFps) {
      retimer_.emplace(options_.fps, *options_.videoFps, options_.blend, [this](const OutputFrame& frame) { Put(frame); });
    }
    sound_ = options_.wav || options_.video;
    return true;
  }

  // Every presented frame; those before the clip are only counted.
  void Take(const Pixel* pixels) {
    const std::int64_t index = drawn_++;
    if (index < skip_ || failed_) return;
    ++written_;
    if (options_.raw) {
      RawFrameBytes(pixels, bytes_);
      if (!raw_.Write(bytes_.data(), bytes_.size())) Failed("cannot write " + Shown(options_.raw));
    }
    // The sound first: ffmpeg may want it before it takes more frames.
    if (sound_) {
      pcm_.clear();
      music_.TakePcm(SampleAtFrame(index, options_.fps), SampleAtFrame(index + 1, options_.fps), pcm_);
      bytes_.clear();
      PcmBytes(pcm_.data(), pcm_.size(), bytes_);
      if (options_.wav && !wav_.Add(bytes_)) Failed("cannot write " + Shown(options_.wav));
#if SOLVENTIA_CAPTURE_VIDEO
      if (options_.video && !video_.WriteSound(bytes_)) Failed("ffmpeg stopped taking the sound");
#endif
    }
    if (retimer_) {
      retimer_->Take(pixels);
    } else {
      Put(OutputFrame{pixels, nullptr});
    }
  }

  bool Finish(std::string& error) {
    std::string why;
    if (retimer_ && !failed_) retimer_->Finish();
    if (png_ && !png_->Finish()) Failed(png_->Error());
#if SOLVENTIA_CAPTURE_VIDEO
    if (options_.video && !video_.Finish() && !failed_) Failed("ffmpeg could not write " + Shown(options_.video));
#endif
    if (StopRequested()) Failed("stopped");
    // Only now, with every part complete, do the files get their names.
    if (!failed_ && options_.raw && !raw_.Commit(&why)) Failed(why);
    if (!failed_ && options_.wav && !wav_.Commit(why)) Failed(why);
#if SOLVENTIA_CAPTURE_VIDEO
    if (!failed_ && options_.video && !videoOut_.RenameTo(*options_.video, why)) Failed(why);
#endif
    error = error_;
    return !failed_;
  }

  // For a capture that was stopped or failed, including one whose Open did not get through.
  void Abort() {
#if SOLVENTIA_CAPTURE_VIDEO
    if (options_.video) video_.Abort();
#endif
  }

  // The frames before `frame` were drawn elsewhere, never presented here.
  void StartAt(std::int64_t frame) { drawn_ = frame; }

  std::int64_t Drawn() const { return drawn_; }
  std::int64_t Written() const { return written_; }
  bool Broken() const { return failed_; }

 private:
  // One frame for the PNG files and the video.
  void Put(const OutputFrame& frame) {
    if (png_ && !(frame.pixels ? png_->Take(frame.pixels) : png_->TakeRgb(frame.rgb))) Failed(png_->Error());
#if SOLVENTIA_CAPTURE_VIDEO
    if (options_.video && !(frame.pixels ? video_.Write(frame.pixels) : video_.WriteRgb(frame.rgb))) {
      Failed("ffmpeg stopped taking frames");
    }
#endif
  }
  void Failed(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
  }
  static std::string Shown(const std::optional<std::string>& path) { return path ? *path : std::string(); }

  const Options& options_;
  OfflineMusic& music_;
  std::int64_t skip_;
  OutputFile raw_;
  WavFile wav_;
  std::unique_ptr<PngFolder> png_;
#if SOLVENTIA_CAPTURE_VIDEO
  VideoFormat format_{};
  VideoSettings videoSettings_;
  TempName videoOut_;
  VideoPipe video_;
#endif
  std::optional<Retimer> retimer_;
  bool sound_ = false;
  // Scratch buffers, kept as members so that their memory is reused from frame to frame.
  std::vector<std::uint8_t> bytes_;
  std::vector<std::int16_t> pcm_;
  // `drawn_` counts all presented frames, `written_` those handed to the outputs: with a skip of
  // 100, 150 presented frames make 50 written.
  std::int64_t drawn_ = 0, written_ = 0;
  bool failed_ = false;
  std::string error_;
};

// The show's start-up without its texts, waits, sound or display: the same
// random numbers reach the same set-up steps in the same order.
struct StartedShow {
  Random random;
  std::unique_ptr<ShowEffects> effects = std::make_unique<ShowEffects>();
  std::unique_ptr<PictureTable> pictures = std::make_unique<PictureTable>();

  explicit StartedShow(bool noBoot) {
    NullConsole console;
    NullClock clock;
    // Takes the same `random` as SetupEffects, so it has to stay ahead of that call for the
    // numbers to be drawn in the show's order.
    if (!noBoot) PrintBootText(console, clock, random);
    // No path is passed in, which is why Capture must have changed to the data folder before a
    // StartedShow is built.
    const PictureSource source{Archive{}, nullptr, nullptr};
    SetupEffects(*effects, random, source, console);
    LoadPictureTable(*pictures, source, console);
  }
  // The body of a destructor runs before the members go, so `effects` still exists here.
  ~StartedShow() { effects->ReleaseAll(); }
};

// Which frames a capture draws and which of them it writes.
struct FramePlan {
  std::optional<std::int64_t> shown;  // frames the show presents, when it ends by itself
  std::int64_t first = 0;             // the first frame written
  std::optional<std::int64_t> end;    // the frame the capture stops before
  std::optional<std::int64_t> fade;   // the first frame of the closing fade
  std::optional<std::int64_t> toWrite;  // how many frames are written, when known
  std::uint64_t soundBytes = 0;         // the WAV data the written frames hear
  std::vector<SongPosition> heard;      // a whole show's: the position each frame hears
};

// The frames of the show and where a clip lies in them, from the song
// positions frame k hears (`heard(k)`, nothing past the show's end).
template <typename Heard>
bool PlanClip(const Options& options, std::optional<std::int64_t> shown, Heard heard, FramePlan& plan,
              std::string& why) {
  plan.shown = shown;
  auto find = [&](const ClipPoint& point) -> std::optional<std::int64_t> {
    if (!point.isPosition) return FrameAtTime(point.seconds, options.fps);
    for (std::int64_t k = 0; !shown || k < *shown; ++k) {
      const std::optional<SongPosition> p = heard(k);
      if (!p) break;
      if (*p >= point.position) return k;
    }
    return std::nullopt;
  };
  if (options.from) {
    const auto first = find(*options.from);
    if (!first || (shown && *first >= *shown)) {
      why = "--from " + options.from->text + " is past the end of the show";
      return false;
    }
    plan.first = *first;
  }
  if (options.to) {
    const auto end = find(*options.to);
    if (end) plan.end = *end;  // past the show's end: up to the end
    if (plan.end && *plan.end <= plan.first) {
      // Both ends may fall on one frame, the --to end later than the
      // --from end but before the next frame's time: nothing comes before
      // anything then, the clip is only too short for the frame rate.
      const ClipPoint start = options.from ? *options.from : ClipPoint{};
      const ClipPoint& stop = *options.to;
      const bool stopBeforeStart =
          *plan.end < plan.first ||
          (start.isPosition == stop.isPosition &&
           (stop.isPosition ? stop.position <= start.position : stop.seconds <= start.seconds));
      if (stopBeforeStart) {
        why = "--to " + stop.text + " comes before --from " + (options.from ? start.text : "0");
      } else {
        why = "no frame lies between --from " + (options.from ? start.text : "0") + " and --to " + stop.text +
              " at --fps " + options.fpsText + ": the clip would be empty";
      }
      return false;
    }
  }
  if (shown && (!plan.end || *plan.end > *shown)) plan.end = shown;
  return true;
}

// The data folder: --data, else the current folder when it has the
// archive, else the installed data beside this program.
std::string FindDataFolder(const Options& options) {
  // Taken as given; Capture checks that it is a folder.
  if (options.data) return *options.data;
  struct stat info;
  if (::stat(kArchiveName, &info) == 0) return ".";
  char self[4096];
  // readlink() adds no terminating zero, so one byte of the buffer is kept free for it.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    const std::filesystem::path installed =
        std::filesystem::path(self).parent_path() / SV_INSTALLED_DATA_FROM_BIN;
    // The installed folder counts only when it holds the archive. Otherwise the current folder is
    // returned, and the error about the archive then names that one.
    if (::stat((installed / kArchiveName).c_str(), &info) == 0) return installed.lexically_normal().string();
  }
  return ".";
}

std::string Absolute(const std::string& path) {
  // "-" stands for a standard stream and must not become a file name in the current folder.
  if (path == "-") return path;
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute.string();
}

// What the capture reads, found and checked before anything is written.
struct Inputs {
  std::string dataFolder;
  std::string archivePath, musicPath;
  bool wholeShow = false;
  bool needsSound = false;
  bool needsMusic = false;
  std::vector<std::uint8_t> module;
  OfflineMusic scan;  // checks the module now, and plans a whole show later
  std::vector<SongPosition> lines;  // --positions
};

// Each step below returns 0 to go on, or the exit status once it has said
// why not.

// The data folder, the archive, the module and the positions file.
int CheckInputs(const Options& options, Inputs& in) {
  in.dataFolder = FindDataFolder(options);
  const std::string& dataFolder = in.dataFolder;
  const std::string where = dataFolder == "." ? std::string("the current folder") : dataFolder;
  auto inData = [&](const char* name) { return DataFilePath(dataFolder == "." ? std::string() : dataFolder, name); };
  if (dataFolder != ".") {
    struct stat info;
    if (::stat(dataFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Fail("the data folder " + dataFolder + " is not a folder");
    }
  }
  std::string why;
  in.archivePath = inData(kArchiveName);
  in.musicPath = inData(kMusicFile);
  if (!ReadableRegularFile(in.archivePath, why)) return Fail(std::string("cannot read ") + kArchiveName + " in " + where + ": " + why);
  // The show's loaders are quiet here; a picture it cannot show as meant is
  // still worth a word before minutes of encoding.
  for (const std::string& problem : CheckArchive(in.archivePath)) {
    std::fprintf(stderr, "solventia4-capture: warning: %s: %s\n", kArchiveName, problem.c_str());
  }
  in.wholeShow = !options.slot && !options.positions;
  in.needsSound = options.wav || options.video;
  in.needsMusic = in.wholeShow || in.needsSound || options.chapters;
  if (in.needsMusic) {
    if (!ReadWholeFile(in.musicPath, in.module, why)) return Fail(std::string("cannot read ") + kMusicFile + " in " + where + ": " + why);
    if (!in.scan.Load(in.module, &why)) return Fail(std::string(kMusicFile) + ": " + why);
  }
  if (options.positions && !ReadPositions(*options.positions, in.lines, why)) {
    if (StopRequested()) return 1;
    return Fail(why);
  }
  return 0;
}

// Every destination, before the first frame: no two the same, none an
// input, each one writable. Then the data folder becomes the current one,
// as the show expects, with the user's paths made absolute first.
// How the video is encoded, worked out with the destinations: the settings
// the command line asks for and the encoder threads that fit.
struct Encoding {
#if SOLVENTIA_CAPTURE_VIDEO
  VideoSettings video;
#endif
};

int CheckDestinations(Options& options, const Inputs& in, [[maybe_unused]] Encoding& encoding) {
  std::string why;
  struct Named {
    const char* option;
    const std::optional<std::string>* path;
  };
  const Named outputs[] = {{"--raw", &options.raw}, {"--wav", &options.wav}, {"--video", &options.video},
                           {"--png", &options.png}};
  for (std::size_t i = 0; i < std::size(outputs); ++i) {
    if (!*outputs[i].path || **outputs[i].path == "-") continue;
    const std::string& path = **outputs[i].path;
    for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
      if (*outputs[j].path && SameDestination(path, **outputs[j].path)) {
        return Fail(std::string(outputs[i].option) + " and " + outputs[j].option + " name the same file",
                    kUsageStatus);
      }
    }
    const std::string* positionsPath = options.positions ? &*options.positions : nullptr;
    for (const std::string* input : {&in.archivePath, &in.musicPath, positionsPath}) {
      if (input && *input != "-" && SameDestination(path, *input)) {
        return Fail(std::string(outputs[i].option) + " " + path + " is an input of the capture", kUsageStatus);
      }
    }
  }
  if (options.wav && *options.wav == "-") return Fail("--wav needs a file, not standard output", kUsageStatus);
  if (options.video && *options.video == "-") return Fail("--video needs a file, not standard output", kUsageStatus);
  {
    std::vector<NamedPath> named;
    for (const Named& output : outputs) {
      if (*output.path && **output.path != "-") named.push_back({output.option, **output.path});
    }
    std::vector<std::string> inputs = {in.archivePath, in.musicPath};
    if (options.positions) inputs.push_back(*options.positions);
    const auto clash = StandardStreamClash(options.raw && *options.raw == "-", named, inputs);
    if (clash) return clash->empty() ? kUsageStatus : Fail(*clash, kUsageStatus);
  }
  for (const Named& output : {outputs[0], outputs[1], outputs[2]}) {
    if (*output.path && **output.path != "-" && !CanCreateFile(**output.path, why)) {
      return Fail(std::string(output.option) + ": " + why);
    }
  }
#if SOLVENTIA_CAPTURE_VIDEO
  VideoSettings& videoSettings = encoding.video;
  videoSettings.scale = options.scale;
  videoSettings.fps = options.videoFps ? std::to_string(*options.videoFps) : options.fpsText;
  videoSettings.preset = options.preset;
  videoSettings.crf = options.crf;
  videoSettings.bitrate = options.bitrate;
  videoSettings.forSharing = options.forSharing;
  if (options.video) {
    const auto format = VideoFormatFor(*options.video);
    if (!format) return Fail("--video makes .mp4, .mkv or .webm files, not " + *options.video, kUsageStatus);
    if (options.preset && !format->takesPreset) return Fail("--preset is for H.264 (.mp4, .mkv)", kUsageStatus);
    if (options.crf && format->takesPreset && *options.crf > 51) return Fail("--crf goes up to 51 for H.264", kUsageStatus);
    if (options.forSharing && std::string(format->muxer) != "mp4") return Fail("--for-sharing makes an .mp4", kUsageStatus);
    if (!FfmpegCanMake(*format, why)) return Fail(why);
    std::string note;
    if (!PlanEncoderMemory(*format, videoSettings, AddressSpaceCap(), AvailableMemory(), DefaultPngWorkers(), note,
                           why)) {
      return Fail(why);
    }
    if (!note.empty()) std::fprintf(stderr, "solventia4-capture: %s\n", note.c_str());
  } else if (options.preset) {
    return Fail("--preset goes with --video", kUsageStatus);
  }
#endif
  if (options.png) {
    std::error_code failed;
    std::filesystem::create_directories(*options.png, failed);
    if (failed || !std::filesystem::is_directory(*options.png, failed)) return Fail("cannot make the folder " + *options.png);
    if (::access(options.png->c_str(), W_OK | X_OK) != 0) {
      return Fail("cannot write into " + *options.png + ": " + std::strerror(errno));
    }
  }
  if (in.dataFolder != ".") {
    for (auto* path : {&options.raw, &options.png, &options.video, &options.wav, &options.positions}) {
      if (*path) **path = Absolute(**path);
    }
    if (::chdir(in.dataFolder.c_str()) != 0) {
      return Fail("the data folder " + in.dataFolder + " cannot be used: " + std::strerror(errno));
    }
  }
  return 0;
}

// Which frames are drawn and which are written, and how much sound they
// hear.
int PlanFrames(const Options& options, Inputs& in, FramePlan& plan) {
  std::string why;
  auto listed = [](const std::vector<SongPosition>& list) {
    return [&list](std::int64_t k) -> std::optional<SongPosition> {
      return k < static_cast<std::int64_t>(list.size()) ? std::optional(list[static_cast<std::size_t>(k)])
                                                         : std::nullopt;
    };
  };
  bool planned = false;
  if (in.wholeShow) {
    // The positions each frame will hear, ahead of the show: it ends when
    // they pass the schedule (then the fade frames) or the music loops.
    ShowFrames show = PlanShowFrames(in.scan, options.fps);
    plan.fade = show.fade;
    const std::optional<std::int64_t> shownFrames = static_cast<std::int64_t>(show.heard.size());
    planned = PlanClip(options, shownFrames, listed(show.heard), plan, why);
    plan.heard = std::move(show.heard);
  } else if (options.positions) {
    const std::vector<SongPosition>& lines = in.lines;
    std::int64_t scheduled = 0;
    while (scheduled < static_cast<std::int64_t>(lines.size()) &&
           lines[static_cast<std::size_t>(scheduled)] <= kLastScheduledPosition) {
      ++scheduled;
    }
    const std::int64_t shownFrames =
        scheduled < static_cast<std::int64_t>(lines.size()) ? scheduled + kEndFadeFrames : scheduled;
    if (shownFrames != scheduled) plan.fade = scheduled;
    planned = PlanClip(options, shownFrames, listed(lines), plan, why);
  } else {
    std::optional<std::int64_t> shownFrames;
    if (options.slot == kFadeOutSlot) shownFrames = kEndFadeFrames;
    planned = PlanClip(options, shownFrames, [](std::int64_t) { return std::optional<SongPosition>(); }, plan, why);
    // A slot draws one frame unless told how many.
    if (!options.frames && !options.to) plan.end = std::min(plan.end.value_or(plan.first + 1), plan.first + 1);
  }
  if (!planned) return Fail(why, kUsageStatus);
  if (plan.end) plan.toWrite = *plan.end - plan.first;
  if (options.frames) plan.toWrite = std::min(plan.toWrite.value_or(*options.frames), *options.frames);
  if (in.needsSound && plan.toWrite) {
    plan.soundBytes = static_cast<std::uint64_t>(SampleAtFrame(plan.first + *plan.toWrite, options.fps) -
                                                 SampleAtFrame(plan.first, options.fps)) *
                      4;
    if (plan.soundBytes > kWavMaxDataBytes) {
      return Fail("the sound of " + std::to_string(*plan.toWrite) +
                      " frames is more than a WAV file can hold (4 GiB, 6 h 45 min): capture less",
                  kUsageStatus);
    }
  } else if (in.needsSound) {
    return Fail("the sound needs a capture of known length: give -n or --to", kUsageStatus);
  }
  return 0;
}

// Draws the planned frames and hands the written ones to the outputs.
int RunFrames(const Options& options, const Inputs& in, const FramePlan& plan,
              [[maybe_unused]] const Encoding& encoding) {
  const std::optional<std::int64_t>& toWrite = plan.toWrite;
  OfflineMusic music;
  Outputs out(options, music, plan.first);
#if SOLVENTIA_CAPTURE_VIDEO
  out.SetVideo(encoding.video);
#endif
  std::string error;
  if (!out.Open(plan.soundBytes, error)) {
    out.Abort();
    return Fail(error);
  }

  Progress progress(options.fps, toWrite, plan.first, options.stats);
  std::optional<SongPosition> shownPosition;
  // The closing fade follows no song position.
  auto heardPosition = [&] {
    return plan.fade && out.Drawn() > *plan.fade ? std::nullopt : shownPosition;
  };
  auto enough = [&] {
    return (plan.end && out.Drawn() >= *plan.end) || (toWrite && out.Written() >= *toWrite) || out.Broken() ||
           StopRequested();
  };
  CaptureDisplay display([&](const Pixel* pixels) {
    out.Take(pixels);
    progress.Update(out.Drawn(), out.Written(), heardPosition());
  });

  if (in.needsMusic && !in.wholeShow) {
    music.Load(in.module, nullptr);
    music.Start();
  }

  if (in.wholeShow && plan.first > 0) {
    // A clip: the show set up as the program does it, the frames before the
    // clip made again on the capture clock (leaving out what none of the
    // clip's frames can show), then the timeline from the clip's first
    // frame on, over the music heard from the start.
    StartedShow show(options.noBoot);
    ShowReplay replay(plan.heard, *show.effects, *show.pictures, display.Frame());
    replay.FastForward(plan.first, plan.end.value_or(replay.Frames()));
    display.StartAt(replay.Point().next);
    out.StartAt(replay.Point().next);
    MusicSound sound(music, display, options.fps, in.needsSound);
    music.Load(in.module, nullptr);
    sound.Play();
    CaptureKeyboard keyboard([&] {
      shownPosition = sound.Last();
      return enough() || sound.Looped();
    });
    ReplayPoint& point = replay.Point();
    Stage stage{sound, *show.effects, *show.pictures, point.counters, display.Frame(), keyboard, display};
    if (point.ending) {
      RunEndSequence(stage);
    } else {
      RunTimeline(stage, point.timeline);
    }
  } else if (in.wholeShow) {
    MusicSound sound(music, display, options.fps, in.needsSound);
    CaptureKeyboard keyboard([&] {
      shownPosition = sound.Last();
      return enough() || sound.Looped();
    });
    NullConsole console;
    NullClock clock;
    Platform platform{console, display, keyboard, sound, clock};
    const char* args[] = {"solventia4", options.noBoot ? "/n" : nullptr, nullptr};
    ShowHooks quiet;
    quiet.loaderErrors = nullptr;
    RunShow(options.noBoot ? 2 : 1, args, platform, quiet);
  } else if (options.positions) {
    StartedShow show(options.noBoot);
    ListedSound sound(in.lines, display);
    CaptureKeyboard keyboard([&] {
      shownPosition = sound.Last();
      return enough() || sound.UsedUp();
    });
    FadeCounters counters;
    Stage stage{sound, *show.effects, *show.pictures, counters, display.Frame(), keyboard, display};
    RunTimeline(stage);
  } else {
    StartedShow show(options.noBoot);
    FadeCounters counters;
    const int slot = *options.slot;
    while (!enough()) {
      if (slot == kFadeOutSlot) {
        if (!DrawEndFadeFrame(*show.effects, display.Frame(), counters)) break;
      } else {
        if (static_cast<Slot>(slot) == Slot::kFloorFadeIn) RaiseFadeIn(counters);
        show.effects->Draw(static_cast<Slot>(slot), display.Frame(), counters);
      }
      display.Present();
    }
  }

  progress.Done(out.Drawn(), out.Written(), heardPosition());
  if (StopRequested()) {
    out.Abort();
    return 1;
  }
  if (!out.Finish(error)) {
    out.Abort();
    return Fail(error);
  }
  if (options.positions && out.Written() == 0) return Fail("no frame was written: the clip lies past the positions");
  return 0;
}

// The chapters, one a line: number, first position, the time of the first
// frame that shows it on the capture clock, and the name.
int ListChapters(const Options& options, Inputs& in) {
  in.scan.Start(false);
  std::int64_t frame = 0;
  for (const Chapter& chapter : kChapters) {
    const SongPosition start = chapter.Start();
    while (in.scan.At(SampleAtFrame(frame, options.fps)).position < start) {
      if (in.scan.At(SampleAtFrame(frame, options.fps)).looped) return Fail("the music starts over before the show's end");
      ++frame;
    }
    std::printf("%2d  %2d:%-3d  %7.2f s  %.*s\n", static_cast<int>(&chapter - kChapters.data()), OrderOf(start),
                RowOf(start), static_cast<double>(frame) / options.fps, static_cast<int>(chapter.name.size()),
                chapter.name.data());
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int Capture(Options options) {
  Inputs inputs;
  Encoding encoding;
  FramePlan plan;
  if (const int status = CheckInputs(options, inputs)) return status;
  if (options.chapters) return ListChapters(options, inputs);
  if (const int status = CheckDestinations(options, inputs, encoding)) return status;
  if (const int status = PlanFrames(options, inputs, plan)) return status;
  if (StopRequested()) return 1;
  return RunFrames(options, inputs, plan, encoding);
}

}  // namespace
}  // namespace sv::capture

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  sv::capture::Options options;
  std::string why;
  if (!sv::capture::ParseOptions(argc, argv, options, why)) {
    std::fprintf(stderr, "solventia4-capture: %s (see --help)\n", why.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sv::capture::kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
#if SOLVENTIA_CAPTURE_PNG
    std::printf("solventia4-capture %s (libxmp %s, libpng %s)\n", sv::kVersion, xmp_version,
                PNG_LIBPNG_VER_STRING);
#else
    std::printf("solventia4-capture %s (libxmp %s)\n", sv::kVersion, xmp_version);
#endif
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  sv::capture::CatchStopSignals();
  int status = 1;
  try {
    status = sv::capture::Capture(options);
  } catch (const std::bad_alloc&) {
    status = sv::capture::Fail("not enough memory");
  } catch (const std::exception& e) {
    status = sv::capture::Fail(e.what());
  }
  // Everything temporary is gone by now: a stop ends as the signal would.
  if (sv::capture::StopRequested()) {
    std::fputs("solventia4-capture: stopped; its temporary files are removed\n", stderr);
    sv::capture::EndByStopSignal();
  }
  return status;
}
