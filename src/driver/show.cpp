#include "driver/show.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

#include "common/files.h"
#include "driver/timeline.h"
#include "platform/null_platform.h"

namespace sv {
namespace {

// ASCII-only, so that no locale changes what the switches mean.
bool SameSwitch(const char* argument, const char* name) {
  for (;; ++argument, ++name) {
    unsigned char a = static_cast<unsigned char>(*argument);
    unsigned char b = static_cast<unsigned char>(*name);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (a != b) return false;
    if (a == 0) return true;
  }
}

constexpr std::string_view kNotice = "A PLIMSIC production in the year two thousand twenty-six";
constexpr std::string_view kClosingNotice = "The VornMachine demo system by PLIMSIC, 2026";

}  // namespace

RunMode ParseRunMode(int argc, const char* const* argv) {
  if (argc != 2 || !argv || !argv[1]) return RunMode::kNormal;
  if (SameSwitch(argv[1], "/n")) return RunMode::kNoBoot;
  if (SameSwitch(argv[1], "/h")) return RunMode::kPictureMode;
  return RunMode::kNormal;
}

void PrintBanner(Console& console) {
  console.Write("\r\n");
  console.Write(kNotice);
  console.Write("\r\n\n\n\n");
  console.Write(":: P :: L :: I :: M :: S :: I :: C :: :: V :: O :: R :: N ::\r\n");
  console.Write("                    s o l v e n t i a  4\r\n\n\n\n");
}

void PrintBootText(Console& console, Clock& clock, Random& random) {
  for (const BootLine& line : kBootLines) {
    console.Write(line.text);
    for (int i = 0; i < line.dots; ++i) {
      console.Write(".");
      clock.SleepMs(RandomBelow(random, 100));
    }
    console.Write("done\r\n");
  }
}

Random SetupRandom(RunMode mode) {
  Random random;
  NullConsole console;
  NullClock clock;
  if (mode != RunMode::kNoBoot) PrintBootText(console, clock, random);
  return random;
}

void SetupEffects(ShowEffects& effects, Random& random, const PictureSource& pictures, Console& console) {
  console.Write("Initalizing queue(s)");
  effects.SetupAll(SetupEnv{random, pictures}, [&console] { console.Write("."); });
}

void LoadPictureTable(PictureTable& table, const PictureSource& pictures, Console& console) {
  console.Write("\r\nLoading VureZorirar");
  for (int i = 0; i < kPictureCount; ++i) {
    table[static_cast<std::size_t>(i)] = LoadHicolorPicture(pictures, kPictureMembers[static_cast<std::size_t>(i)]);
    console.Write(".");
  }
}

void PrintClosingTexts(Console& console, RunMode mode) {
  console.Write(kClosingNotice);
  console.Write("\r\n");
  console.Write("\r\nNever mind the VornMachine, just mind its impact on you...\r\n");
  if (mode == RunMode::kPictureMode) {
    console.Write("\r\nGlowy (Brandt Kesselwig) says: U just experienced Solvendeus 4 :)\r\n");
  }
}

std::string DataFilePath(const std::string& folder, const char* name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

int RunShow(int argc, const char* const* argv, Platform& platform) {
  return RunShow(argc, argv, platform, ShowHooks{});
}

namespace {

// What a run has brought up so far. Each resource has one step that puts
// it away and does nothing when it is not up, so that every way out of the
// run (the tests pin each one's order) calls the steps in its own order.
class Started {
 public:
  Started(Display& display, SoundKit& sound) : display_(display), sound_(sound) {}

  void SoundUp() { soundUp_ = true; }
  void ModuleLoaded() { module_ = true; }
  void Playing() { playing_ = true; }
  // After Display::Open, whatever it gave: a failed open is closed too.
  void DisplayOpened(bool opened) { displayState_ = opened ? kOpen : kOpenFailed; }

  // The display: unlocked (when it opened) and closed.
  void CloseDisplay() {
    if (displayState_ == kOpen) display_.Unlock();
    if (displayState_ != kClosed) display_.Close();
    displayState_ = kClosed;
  }
  // The music: stopped when it plays, and freed.
  void FreeMusic() {
    if (playing_) sound_.Stop();
    if (module_) sound_.FreeModule();
    playing_ = module_ = false;
  }
  // The sound device.
  void CloseSound() {
    if (soundUp_) sound_.Close();
    soundUp_ = false;
  }

 private:
  enum DisplayState { kClosed, kOpenFailed, kOpen };
  Display& display_;
  SoundKit& sound_;
  bool soundUp_ = false;
  bool module_ = false;
  bool playing_ = false;
  DisplayState displayState_ = kClosed;
};

// The reason a data file cannot be read, on the error stream: the console
// keeps the show's own lines.
void SayNotRead(const char* path, const std::string& why, std::FILE* errors) {
  if (errors) std::fprintf(errors, "%s: %s, not read\n", path, why.c_str());
}

// The same for a data file only read later, part by part.
void SayWhyNotReadable(const char* path, std::FILE* errors) {
  std::string why;
  if (std::FILE* stream = OpenRegularFile(path, &why)) {
    std::fclose(stream);
    return;
  }
  SayNotRead(path, why, errors);
}

// The body of a run; RunShow catches a failed allocation around it.
void Run(int argc, const char* const* argv, Platform& platform, const ShowHooks& hooks, Started& started) {
  Console& console = platform.console;
  Display& display = platform.display;
  SoundKit& sound = platform.sound;

  auto effects = std::make_unique<ShowEffects>();
  const RunMode mode = ParseRunMode(argc, argv);
  Random random;

  const std::string archivePath = DataFilePath(hooks.dataFolder, kArchiveName);
  const std::string musicPath = DataFilePath(hooks.dataFolder, kMusicFile);
  // Started first, so that the decodes also run while the sound starts;
  // put away once the last picture is loaded.
  std::unique_ptr<DecodedAhead> ahead = hooks.decodeAhead ? hooks.decodeAhead(Archive{archivePath}) : nullptr;
  // While the first pictures decode: the first set-up steps would only
  // wait for them.
  display.Prepare();

  PrintBanner(console);
  if (mode != RunMode::kNoBoot) PrintBootText(console, platform.clock, random);

  SoundConfig config;
  config.bufferLength = 65536;  // one second
  config.minFree = 61440;       // refill once 15/16 s are free
  if (!sound.Init(config)) {
    console.Write("could not init\r\n");
    return;
  }
  started.SoundUp();

  PictureSource pictures{Archive{archivePath}, &console, hooks.loaderErrors, hooks.stopRequested};
  pictures.ahead = ahead.get();
  SayWhyNotReadable(archivePath.c_str(), hooks.loaderErrors);
  const Random setupRandom = random;
  SetupEffects(*effects, random, pictures, console);
  if (hooks.afterSetup) hooks.afterSetup(random);

  auto table = std::make_unique<PictureTable>();
  LoadPictureTable(*table, pictures, console);
  pictures.ahead = nullptr;
  ahead.reset();

  // Made now, so that its work in the background starts with the show.
  std::unique_ptr<TimelineSeeks> seeker;
  if (platform.seeks != nullptr && hooks.makeSeeker && mode != RunMode::kPictureMode) {
    seeker = hooks.makeSeeker(SeekerParts{*platform.seeks, setupRandom, pictures.archive, musicPath, *table, *effects});
  }

  console.Write("\r\nLoading xmfile\r\n");
  // Closed on every way out, a failed allocation in the loader included.
  std::string whyNotOpened;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> music(OpenRegularFile(musicPath.c_str(), &whyNotOpened),
                                                        &std::fclose);
  if (!music) {
    SayNotRead(musicPath.c_str(), whyNotOpened, hooks.loaderErrors);
    console.Write("could not open\r\n");
    started.CloseSound();
    return;
  }
  const bool loaded = sound.LoadModule(music.get());
  if (!loaded) console.Write("could not load\r\n");
  music.reset();
  if (!loaded) {
    started.CloseSound();
    return;
  }
  started.ModuleLoaded();

  console.Write("Uploading samples\r\n");
  if (!sound.UploadSamples()) {
    console.Write("could not upload\r\n");
    started.FreeMusic();
    started.CloseSound();
    return;
  }

  const bool opened = display.Open();
  started.DisplayOpened(opened);
  if (!opened) {
    started.CloseDisplay();
    console.Write("Vesa VBE initialization error...\n");
    started.FreeMusic();
    started.CloseSound();
    return;
  }
  const FrameBuffer frame = display.Lock();

  if (!sound.Play()) {
    console.Write("could not play\r\n");
    started.FreeMusic();
    started.CloseSound();
    started.CloseDisplay();
    return;
  }
  started.Playing();

  FadeCounters counters;
  counters.fadeInLevel = 0;
  std::optional<WatchedDrawSteps> watched;
  if (hooks.drawWatch != nullptr) watched.emplace(*effects, *hooks.drawWatch);
  DrawSteps& drawn = watched ? static_cast<DrawSteps&>(*watched) : *effects;
  Stage stage{sound, drawn, *table, counters, frame, platform.keyboard, display, seeker.get()};
  if (mode == RunMode::kPictureMode) {
    RunPictureMode(stage);
  } else {
    RunTimeline(stage);
  }
  // Its thread reads the pictures and the archive.
  seeker.reset();

  started.CloseDisplay();
  effects->ReleaseAll();
  effects.reset();
  table.reset();
  started.FreeMusic();
  started.CloseSound();
  PrintClosingTexts(console, mode);
}

}  // namespace

int RunShow(int argc, const char* const* argv, Platform& platform, const ShowHooks& hooks) {
  constexpr int kExitStatus = 1;
  Started started(platform.display, platform.sound);
  try {
    Run(argc, argv, platform, hooks, started);
  } catch (const std::bad_alloc&) {
    // The effects and loaders allocate with the standard containers: a
    // set-up step that cannot get its memory ends the run like the other
    // start-up failures, with one line and what is open put away.
    platform.console.Write("not enough memory\r\n");
    started.CloseDisplay();
    started.FreeMusic();
    started.CloseSound();
  }
  return kExitStatus;
}

}  // namespace sv
