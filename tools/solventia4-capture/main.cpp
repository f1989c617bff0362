// solventia4-capture: the show rendered offline and deterministically, frame
// by frame, for videos and for checking frames.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <stdlib.h>
#include <unistd.h>

#include "capture_platform.h"
#include "driver/show.h"
#include "driver/timeline.h"
#include "encoders.h"
#include "offline_music.h"
#include "options.h"

namespace sv::capture {
namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "solventia4-capture: %s\n", message.c_str());
  return 1;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}

// One decimal position a line; blank lines are skipped.
bool ReadPositions(const std::string& name, std::vector<SongPosition>& out, std::string& error) {
  std::ifstream file;
  std::istream* in = &std::cin;
  if (name != "-") {
    file.open(name, std::ios::binary);
    if (!file) {
      error = "cannot open the positions file " + name;
      return false;
    }
    in = &file;
  }
  std::string line;
  for (long number = 1; std::getline(*in, line); ++number) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) continue;
    const auto last = line.find_last_not_of(" \t\r");
    const std::string text = line.substr(first, last - first + 1);
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.find_first_not_of("0123456789") != std::string::npos || *end != '\0' || value > 65535) {
      error = name + " line " + std::to_string(number) + ": \"" + text + "\" is not a song position (0-65535)";
      return false;
    }
    out.push_back(static_cast<SongPosition>(value));
  }
  return true;
}

// A line on standard error, redrawn in place, when it is a terminal.
class Progress {
 public:
  Progress(double fps, std::int64_t total, bool stats)
      : enabled_(::isatty(STDERR_FILENO) == 1), stats_(stats), fps_(fps), total_(total) {
    begun_ = start_ = last_ = std::chrono::steady_clock::now();
  }
  void Update(std::int64_t frames, SongPosition position, bool force = false) {
    if (!enabled_ && !stats_) return;
    const auto now = std::chrono::steady_clock::now();
    // Speed counts from the first frame: start-up is not part of the show.
    if (!started_) {
      started_ = true;
      start_ = now;
      firstFrame_ = frames;
    }
    if (!enabled_ || (!force && now - last_ < std::chrono::milliseconds(100))) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double speed = seconds > 0 ? (static_cast<double>(frames - firstFrame_) / fps_) / seconds : 0.0;
    std::string bar;
    if (total_ > 0) {
      const int filled = static_cast<int>(30 * std::min<std::int64_t>(frames, total_) / total_);
      bar.assign(32, '.');
      bar.front() = '[';
      bar.back() = ']';
      for (int i = 0; i < filled; ++i) bar[static_cast<std::size_t>(i) + 1] = '#';
      bar.push_back(' ');
    }
    char count[48];
    if (total_ > 0) {
      std::snprintf(count, sizeof count, "%lld/%lld", static_cast<long long>(frames), static_cast<long long>(total_));
    } else {
      std::snprintf(count, sizeof count, "%lld", static_cast<long long>(frames));
    }
    std::fprintf(stderr, "\r%sframe %s  order %u row %u  %.2fx real time   ", bar.c_str(), count,
                 static_cast<unsigned>(position >> 8), static_cast<unsigned>(position & 0xFFu), speed);
  }
  void Done(std::int64_t frames, SongPosition position) {
    if (enabled_) {
      Update(frames, position, true);
      std::fputc('\n', stderr);
    }
    if (!stats_) return;
    // The whole run, start-up included, and the frames alone.
    const auto now = std::chrono::steady_clock::now();
    const double whole = std::chrono::duration<double>(now - begun_).count();
    const double drawing = started_ ? std::chrono::duration<double>(now - start_).count() : 0.0;
    const double shown = static_cast<double>(frames) / fps_;
    const double drawn = static_cast<double>(frames - firstFrame_) / fps_;
    std::fprintf(stderr,
                 "solventia4-capture: %lld frames, %.2f s of show in %.2f s: %.1fx real time "
                 "(%.1fx from the first frame)\n",
                 static_cast<long long>(frames), shown, whole, whole > 0 ? shown / whole : 0.0,
                 drawing > 0 ? drawn / drawing : 0.0);
  }

 private:
  bool enabled_;
  bool stats_;
  double fps_;
  std::int64_t total_;
  std::chrono::steady_clock::time_point begun_, start_, last_;
  bool started_ = false;
  std::int64_t firstFrame_ = 0;
};

// Where frames go, all at once.
class Outputs {
 public:
  explicit Outputs(const Options& options) : options_(options) {}
  ~Outputs() {
    if (raw_ && raw_ != stdout) std::fclose(raw_);
    if (!tempDir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(tempDir_, ignored);
    }
  }

  bool Open(std::string& error) {
    if (options_.raw) {
      raw_ = *options_.raw == "-" ? stdout : std::fopen(options_.raw->c_str(), "wb");
      if (!raw_) {
        error = "cannot write " + *options_.raw;
        return false;
      }
    }
    if (options_.png) {
      std::error_code failed;
      std::filesystem::create_directories(*options_.png, failed);
      if (failed || !std::filesystem::is_directory(*options_.png)) {
        error = "cannot make the folder " + *options_.png;
        return false;
      }
    }
    if (options_.video) {
      std::string pattern = (std::filesystem::temp_directory_path() / "solventia4-capture-XXXXXX").string();
      if (!::mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder for the video";
        return false;
      }
      tempDir_ = pattern;
      std::string why;
      if (!video_.Start(TempVideo(), options_.scale, options_.fpsText, &why)) {
        error = "--video: " + why;
        return false;
      }
    }
    return true;
  }

  void Take(const Pixel* pixels) {
    ++frames_;
    if (failed_) return;
    if (raw_ && !WriteRawFrame(raw_, pixels)) Failed("cannot write " + *options_.raw);
    if (options_.png && !WritePngFrame(*options_.png, frames_, pixels)) Failed("cannot write into " + *options_.png);
    if (options_.video && !video_.Write(pixels)) Failed("ffmpeg stopped taking frames");
  }

  // Closes everything; the sound is what was heard during the frames.
  bool Finish(const std::vector<std::int16_t>& sound, std::string& error) {
    if (raw_) {
      const bool ok = raw_ == stdout ? std::fflush(stdout) == 0 : std::fclose(raw_) == 0;
      raw_ = nullptr;
      if (!ok) Failed("cannot write " + *options_.raw);
    }
    if (options_.wav && !WriteWav(*options_.wav, sound, kSampleRate)) Failed("cannot write " + *options_.wav);
    if (options_.video) {
      if (!video_.Finish()) Failed("ffmpeg could not encode the frames");
      const std::string wav = (std::filesystem::path(tempDir_) / "sound.wav").string();
      if (!failed_ && !WriteWav(wav, sound, kSampleRate)) Failed("cannot write the temporary sound file");
      if (!failed_ && !MuxVideo(TempVideo(), wav, *options_.video)) Failed("ffmpeg could not write " + *options_.video);
    }
    error = error_;
    return !failed_;
  }

  std::int64_t Frames() const { return frames_; }
  bool Broken() const { return failed_; }

 private:
  void Failed(const std::string& why) {
    if (!failed_) error_ = why;
    failed_ = true;
  }
  std::string TempVideo() const { return (std::filesystem::path(tempDir_) / "frames.mp4").string(); }

  const Options& options_;
  std::FILE* raw_ = nullptr;
  VideoPipe video_;
  std::string tempDir_;
  std::int64_t frames_ = 0;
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
    NoWaitClock clock;
    if (!noBoot) PrintBootText(console, clock, random);
    const PictureSource source{Archive{}, nullptr, nullptr};
    SetupEffects(*effects, random, source, console);
    LoadPictureTable(*pictures, source, console);
  }
  ~StartedShow() { effects->ReleaseAll(); }
};

int Capture(const Options& options) {
  if (!std::filesystem::is_regular_file(kArchiveName)) {
    return Fail(std::string("cannot open ") + kArchiveName + " in the current folder");
  }
  const bool wholeShow = !options.slot && !options.positions;
  const bool needsSound = options.wav || options.video;
  const bool needsMusic = wholeShow || needsSound;
  if (options.video && !FoundInPath("ffmpeg")) return Fail("--video needs ffmpeg, and there is no ffmpeg on PATH");

  std::vector<std::uint8_t> module;
  if (needsMusic) {
    if (!ReadWholeFile(kMusicFile, module)) return Fail(std::string("cannot open ") + kMusicFile + " in the current folder");
    OfflineMusic probe;
    std::string why;
    if (!probe.Load(module, &why)) return Fail(std::string(kMusicFile) + ": " + why);
  }
  std::vector<SongPosition> lines;
  if (options.positions) {
    std::string why;
    if (!ReadPositions(*options.positions, lines, why)) return Fail(why);
  }

  Outputs outputs(options);
  std::string error;
  if (!outputs.Open(error)) return Fail(error);

  const std::int64_t limit = options.frames ? *options.frames : (options.slot ? 1 : -1);
  std::int64_t total = limit;
  if (options.slot == kFadeOutSlot) total = std::min<std::int64_t>(limit, kEndFadeFrames);
  Progress progress(options.fps, total, options.stats);
  SongPosition shownPosition = 0;
  auto enough = [&] { return (limit >= 0 && outputs.Frames() >= limit) || outputs.Broken(); };
  CaptureDisplay display([&](const Pixel* pixels) {
    outputs.Take(pixels);
    progress.Update(outputs.Frames(), shownPosition);
  });

  OfflineMusic music;
  if (needsMusic && !wholeShow) {
    music.Load(module, nullptr);
    music.Start();
  }

  if (wholeShow) {
    MusicSound sound(music, display, options.fps, needsSound);
    CaptureKeyboard keyboard([&] {
      shownPosition = sound.Last();
      return enough() || sound.Looped();
    });
    NullConsole console;
    NoWaitClock clock;
    Platform platform{console, display, keyboard, sound, clock};
    const char* args[] = {"solventia4", options.noBoot ? "/n" : nullptr, nullptr};
    ShowHooks quiet;
    quiet.loaderErrors = nullptr;
    RunShow(options.noBoot ? 2 : 1, args, platform, quiet);
  } else if (options.positions) {
    StartedShow show(options.noBoot);
    ListedSound sound(lines, display);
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
        if (counters.endFadeLevel >= kEndFadeFrames) break;
        ++counters.endFadeLevel;
        show.effects->DrawFadeOut(display.Frame(), counters);
      } else {
        if (static_cast<Slot>(slot) == Slot::kFloorFadeIn && counters.fadeInLevel < 255) ++counters.fadeInLevel;
        show.effects->Draw(static_cast<Slot>(slot), display.Frame(), counters);
      }
      display.Present();
    }
  }

  progress.Done(outputs.Frames(), shownPosition);
  std::vector<std::int16_t> sound;
  if (needsSound) sound = music.Pcm(SampleAtFrame(outputs.Frames(), options.fps));
  if (!outputs.Finish(sound, error)) return Fail(error);
  return 0;
}

}  // namespace
}  // namespace sv::capture

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  sv::capture::Options options;
  std::string reason;
  if (!sv::capture::ParseOptions(argc, argv, options, reason)) {
    std::fprintf(stderr, "solventia4-capture: %s (see --help)\n", reason.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(sv::capture::kUsage, stdout);
    return 0;
  }
  try {
    return sv::capture::Capture(options);
  } catch (const std::bad_alloc&) {
    return sv::capture::Fail("not enough memory");
  }
}
