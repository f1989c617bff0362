// The viewer's keys, pressed through the test window over the real
// timeline, and then through the real SDL window: Space holds the draws and
// the music, F12 saves exactly the frame, Tab draws over the picture and
// never into the frame, + and - set the volume; untouched, nothing changes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <thread>

#include "driver/timeline.h"
#include "platform/enlarge.h"
#include "platform/info_overlay.h"
#include "platform/sdl_display.h"
#include "platform/viewer_controls.h"
#include "support/driver_doubles.h"
#include "support/fixture.h"

namespace sv {
namespace {

using test::EventLog;

// The recording display as a window with a keyboard: the keys scripted for
// a frame arrive while it is shown (as the window's events do), and those
// scripted for the held show arrive one slice of waiting after another.
class KeyedWindow final : public Display, public ViewerWindow {
 public:
  KeyedWindow(EventLog& log, test::RecordingDisplay& display) : log_(log), display_(display) {}
  bool Open() override { return display_.Open(); }
  FrameBuffer Lock() override { return display_.Lock(); }
  void Unlock() override { display_.Unlock(); }
  void Close() override { display_.Close(); }
  void Present() override {
    log_.push_back("present");
    // The count is taken before the frame is passed on, so keysAtFrame[0] belongs to the first
    // frame. A frame without a script gets an empty list from the map, and the listener is then
    // not touched.
    const int shown = display_.presented;
    display_.Present();
    for (ViewerKey key : keysAtFrame[shown]) listener->OnViewerKey(key);
  }
  // Stands in for one slice of waiting and ignores the requested time. An empty inner list is a
  // slice in which no key comes, whereas an empty queue means the script is over: it triggers the
  // stop and returns false.
  bool WaitForEvents(int) override {
    log_.push_back("wait");
    if (keysWhileHeld.empty()) {
      // Nothing left to press: ESC comes.
      if (onStop) onStop();
      return false;
    }
    // Copied out first, because pop_front destroys the list that front() refers to.
    const std::vector<ViewerKey> keys = keysWhileHeld.front();
    keysWhileHeld.pop_front();
    for (ViewerKey key : keys) listener->OnViewerKey(key);
    return true;
  }
  void RequestRedraw() override { log_.push_back("redraw"); }

  ViewerKeyListener* listener = nullptr;
  std::function<void()> onStop;
  std::map<int, std::vector<ViewerKey>> keysAtFrame;
  std::deque<std::vector<ViewerKey>> keysWhileHeld;

 private:
  EventLog& log_;
  test::RecordingDisplay& display_;
};

// Pausing is logged but volume changes are not, so volume keys leave no trace in the event log.
// Position is passed to the scripted sound, whose call count therefore includes questions asked
// through here.
class LoggedMusic final : public ViewerMusic {
 public:
  LoggedMusic(EventLog& log, SoundKit& sound) : log_(log), sound_(sound) {}
  void SetPaused(bool paused) override { log_.push_back(paused ? "music paused" : "music resumed"); }
  int Volume() const override { return volume; }
  void SetVolume(int percent) override { volume = percent; }
  SongPosition Position() override { return sound_.Position(); }
  int volume = 100;

 private:
  EventLog& log_;
  SoundKit& sound_;
};

// Draw steps that log each call and draw a frame of their own each time.
class LoggedSteps final : public DrawSteps {
 public:
  explicit LoggedSteps(EventLog& log) : log_(log) {}
  void Draw(Slot slot, FrameBuffer frame, const FadeCounters&) override { Mark("draw " + std::to_string(SlotNumber(slot)), frame); }
  void DrawFadeOut(FrameBuffer frame, const FadeCounters&) override { Mark("fade", frame); }
  void Mark(const std::string& what, FrameBuffer frame) {
    log_.push_back(what);
    // Counted before the fill, so successive frames differ: pixel 0 is 4099 after the first call
    // and 8198 after the second. A screenshot of the wrong frame would then not compare equal.
    ++calls;
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<Pixel>(i * 7 + calls * 4099);
  }
  int calls = 0;

 private:
  EventLog& log_;
};

// One run of the timeline at a position of slot 8, ended by ESC once
// `frames` frames were shown, the viewer's controls around the window.
struct ControlledRun {
  // Members are built in the order declared, and the later ones hold references to the earlier
  // ones. The log has to stay first, and the message file has to precede the viewer that receives
  // it.
  EventLog log;
  test::RecordingDisplay display{log};
  test::ScriptedSound sound{log, display};
  test::ScriptedKeyboard keyboard{display};
  KeyedWindow window{log, display};
  LoggedMusic music{log, sound};
  LoggedSteps steps{log};
  std::FILE* messages = std::tmpfile();
  ViewerControls viewer{window, window, music, messages};
  PictureTable pictures;
  FadeCounters counters;

  explicit ControlledRun(int frames) {
    window.listener = &viewer;
    display.keepFrames = true;
    sound.positions = {3000};
    keyboard.escAfterFrames = frames;
  }
  ~ControlledRun() { std::fclose(messages); }
  // Without controls, both the display and the draw steps bypass the viewer, which gives a
  // baseline run on otherwise identical doubles.
  void Run(bool controlled = true) {
    WatchedDrawSteps watched(steps, viewer);
    Display& shownOn = controlled ? static_cast<Display&>(viewer) : window;
    DrawSteps& drawn = controlled ? static_cast<DrawSteps&>(watched) : steps;
    Stage stage{sound, drawn, pictures, counters, shownOn.Lock(), keyboard, shownOn};
    // Cleared after the stage has locked the display, so the log starts with the timeline's own
    // first step.
    log.clear();
    RunTimeline(stage);
  }
  std::string Messages() {
    // Rewinding also makes it legal to read a stream that was just written. The loop keeps the
    // result in an int so that EOF stays distinct from a byte of 255.
    std::rewind(messages);
    std::string text;
    for (int c; (c = std::fgetc(messages)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }
};

TEST(ViewerControls, SpaceHoldsTheDrawsAndTheMusicUntilPressedAgain) {
  ControlledRun run(5);
  run.window.keysAtFrame[1] = {ViewerKey::kPause};
  // Four slices make four waits. The inspector key in the second asks for a redraw, since no new
  // frame is coming to show it, and the pause key in the fourth ends the hold.
  run.window.keysWhileHeld = {{}, {ViewerKey::kInspector}, {}, {ViewerKey::kPause}};
  run.Run();
  const EventLog expected = {
      "draw 8", "present", "draw 8", "present",
      // Held right after the frame was shown: nothing is drawn, the music
      // stands still, the inspector still comes and goes.
      "music paused", "wait", "wait", "redraw", "wait", "wait", "music resumed", "redraw",
      "draw 8", "present", "draw 8", "present", "draw 8", "present", "draw 8"};
  // Five frames are presented but six are drawn: the timeline draws once more before it acts on
  // ESC.
  EXPECT_EQ(run.log, expected);
  EXPECT_FALSE(run.viewer.Paused());
  EXPECT_TRUE(run.viewer.InspectorShown());
}

TEST(ViewerControls, AStopWhileHeldEndsTheHoldAndTheShow) {
  ControlledRun run(5);
  run.window.keysAtFrame[0] = {ViewerKey::kPause};
  // The first wait uses up this empty slice. The second finds the queue empty and calls onStop,
  // which makes the keyboard report ESC at once. No "music resumed" follows, because a stop leaves
  // the pause as it is.
  run.window.keysWhileHeld = {{}};
  run.window.onStop = [&run] { run.keyboard.escAfterFrames = 0; };
  run.Run();
  EXPECT_EQ(run.log, (EventLog{"draw 8", "present", "music paused", "wait", "wait", "draw 8"}));
}

// Takes the viewer's seeks as the driver does, each pass, logs them and
// shows a frame of its own.
class LoggedSeeks final : public TimelineSeeks {
 public:
  LoggedSeeks(EventLog& log, SeekRequests& requests) : log_(log), requests_(requests) {}
  Outcome Apply(Stage& stage, TimelineState&, bool&) override {
    requests_.TakeMoves(moves_);
    if (moves_.empty()) return Outcome::kNone;
    std::fill(stage.frame.begin(), stage.frame.end(), Pixel{0x1234});
    std::string line = "seek";
    for (const SeekMove move : moves_) {
      line.push_back(' ');
      line.append(std::to_string(static_cast<int>(move)));
    }
    log_.push_back(line);
    return Outcome::kShown;
  }

 private:
  EventLog& log_;
  SeekRequests& requests_;
  std::vector<SeekMove> moves_;
};

TEST(ViewerControls, SeeksWhilePausedShowTheirFrameAndTheShowStaysPaused) {
  ControlledRun run(6);
  LoggedSeeks seeks(run.log, run.viewer);
  // Frame steps mean nothing while the show plays; the others are taken
  // at the next pass, all together.
  run.window.keysAtFrame[0] = {ViewerKey::kFrameForward, ViewerKey::kNextChapter, ViewerKey::kSeekForward};
  run.window.keysAtFrame[1] = {ViewerKey::kPause};
  run.window.keysWhileHeld = {{},
                              {ViewerKey::kFrameForward, ViewerKey::kFrameForward},
                              {ViewerKey::kFrameBack},
                              {ViewerKey::kSeekStart, ViewerKey::kPreviousChapter, ViewerKey::kSeekBack},
                              {ViewerKey::kPause}};
  WatchedDrawSteps watched(run.steps, run.viewer);
  Stage stage{run.sound, watched, run.pictures, run.counters, run.viewer.Lock(), run.keyboard, run.viewer, &seeks};
  run.log.clear();
  RunTimeline(stage);
  const EventLog expected = {
      "draw 8", "present",
      "seek 1 3", "present",  // Page Down, Right
      "music paused", "wait", "wait",
      "seek 5 5", "present",  // two frames on: the seek's frame is shown, and held there
      "wait", "seek 6", "present",
      "wait", "seek 0 2 4", "present",  // Home, Page Up, Left
      "wait", "music resumed",
      "draw 8", "present", "draw 8"};
  EXPECT_EQ(run.log, expected);
  EXPECT_FALSE(run.viewer.Paused());
}

TEST(ViewerControls, AHeldSeekKeyRepeatsAtAPaceOneCanFollow) {
  ControlledRun run(1);
  // The keyboard's repeats come far faster than that.
  for (int i = 0; i < 20; ++i) run.viewer.OnViewerKeyRepeat(ViewerKey::kSeekForward);
  run.viewer.OnViewerKeyRepeat(ViewerKey::kScreenshot);
  std::vector<SeekMove> moves;
  run.viewer.TakeMoves(moves);
  EXPECT_EQ(moves, std::vector<SeekMove>{SeekMove::kForward});
  run.viewer.OnViewerKey(ViewerKey::kSeekForward);  // a press always counts
  run.viewer.OnViewerKeyRepeat(ViewerKey::kLouder);
  run.viewer.OnViewerKeyRepeat(ViewerKey::kLouder);
  run.viewer.TakeMoves(moves);
  EXPECT_EQ(moves, std::vector<SeekMove>{SeekMove::kForward});
  EXPECT_EQ(run.music.volume, 100) << "the volume was at its top";
  run.viewer.TakeMoves(moves);
  EXPECT_TRUE(moves.empty()) << "taken once";
}

std::vector<std::uint8_t> WidenedFrame(const std::vector<Pixel>& frame) {
  std::vector<std::uint8_t> rgb;
  for (const Pixel p : frame) {
    const Rgb8 c = WidenRgb565(p);
    rgb.insert(rgb.end(), {c.r, c.g, c.b});
  }
  return rgb;
}

// Builds the expected enlargement with EnlargeFrame itself, so the comparison tests what was saved
// and not the scaling. The shifts take red from bits 16 to 23, green from 8 to 15 and blue from 0
// to 7, dropping the top byte.
std::vector<std::uint8_t> EnlargedFrame(const std::vector<Pixel>& frame, int width, int height) {
  std::vector<std::uint32_t> big(static_cast<std::size_t>(width) * height);
  EnlargeFrame(frame.data(), PixelRows{big.data(), width, width, height});
  std::vector<std::uint8_t> rgb;
  for (const std::uint32_t p : big) {
    rgb.insert(rgb.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                           static_cast<std::uint8_t>(p)});
  }
  return rgb;
}

TEST(ViewerControls, F12SavesTheFrameShownAndItsEnlargementAndNamesThem) {
  test::TempDir pictures;
  test::TempDir elsewhere;
  test::ScopedEnv folder("XDG_PICTURES_DIR", pictures.Path().c_str());
  // Links planted under the names of the next seconds, leading nowhere:
  // never written through, and a fresh name taken instead.
  constexpr int kPlanted = 5;
  for (int second = 0; second < kPlanted; ++second) {
    const std::time_t at = std::time(nullptr) + second;
    std::tm local{};
    localtime_r(&at, &local);
    char name[64];
    std::strftime(name, sizeof name, "solventia4-%Y%m%d-%H%M%S.png", &local);
    std::filesystem::create_symlink(elsewhere.Path() / name, pictures.Path() / name);
  }
  ControlledRun run(4);
  // Twice on one frame: two pairs of files, the second never over the first.
  run.window.keysAtFrame[2] = {ViewerKey::kInspector, ViewerKey::kScreenshot, ViewerKey::kScreenshot};
  run.Run();
  ASSERT_EQ(run.viewer.LastScreenshot().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path())) << "written through a planted link";
  for (const auto& path : run.viewer.LastScreenshot()) {
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) << path;
  }
  int width = 0, height = 0;
  EXPECT_EQ(test::ReadRgbPng(run.viewer.LastScreenshot()[0], &width, &height), WidenedFrame(run.display.frames[2]));
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(320, 200));
  // No window told its size: the window's first size, 960x720.
  EXPECT_EQ(test::ReadRgbPng(run.viewer.LastScreenshot()[1], &width, &height), EnlargedFrame(run.display.frames[2], 960, 720))
      << "the picture as shown, without the inspector";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pictures.Path()), {}), 4 + kPlanted);
  // Listed by name, the files keep the order they were saved in.
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(pictures.Path())) {
    if (entry.is_regular_file()) saved.push_back(entry.path().filename().string());
  }
  std::sort(saved.begin(), saved.end());
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(saved.begin() + 2, saved.end()),
            std::vector<std::string>({run.viewer.LastScreenshot()[1].filename().string(),
                                      run.viewer.LastScreenshot()[0].filename().string()}));
  const std::string said = run.Messages();
  EXPECT_NE(said.find("solventia4: saved the frame as " + run.viewer.LastScreenshot()[0].string()), std::string::npos)
      << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

TEST(ViewerControls, F12AfterASeekKeySavesTheFrameTheSeekShows) {
  test::TempDir pictures;
  test::ScopedEnv folder("XDG_PICTURES_DIR", pictures.Path().c_str());
  ControlledRun run(4);
  LoggedSeeks seeks(run.log, run.viewer);
  // All before the driver takes any, as on a machine slower than the keys:
  // the seeks after an F12 wait for the frame it saves.
  run.window.keysAtFrame[0] = {ViewerKey::kSeekStart, ViewerKey::kScreenshot, ViewerKey::kScreenshot,
                               ViewerKey::kNextChapter, ViewerKey::kSeekForward, ViewerKey::kScreenshot};
  WatchedDrawSteps watched(run.steps, run.viewer);
  Stage stage{run.sound, watched, run.pictures, run.counters, run.viewer.Lock(), run.keyboard, run.viewer, &seeks};
  RunTimeline(stage);
  const std::vector<std::string> seeksLogged = {"seek 0", "seek 1 3"};
  std::vector<std::string> logged;
  for (const std::string& line : run.log) {
    if (line.rfind("seek", 0) == 0) logged.push_back(line);
  }
  EXPECT_EQ(logged, seeksLogged);
  ASSERT_EQ(run.viewer.LastScreenshot().size(), 2u);
  int width = 0, height = 0;
  EXPECT_EQ(test::ReadRgbPng(run.viewer.LastScreenshot()[0], &width, &height), WidenedFrame(run.display.frames[2]));
  EXPECT_EQ(run.display.frames[2], std::vector<Pixel>(kScreenPixels, 0x1234));
  std::size_t saved = 0;
  for (const auto& entry : std::filesystem::directory_iterator(pictures.Path())) saved += entry.is_regular_file();
  EXPECT_EQ(saved, 4u) << "one frame and its enlargement for each seek an F12 came after";
}

TEST(ViewerControls, ScreenshotsGoToThePicturesFolderElseWhereTheShowWasStarted) {
  test::TempDir home;
  std::filesystem::create_directories(home.Path() / "Bilder");
  std::filesystem::create_directories(home.Path() / "started");
  test::ScopedEnv homeVar("HOME", home.Path().c_str());
  test::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
  test::ScopedEnv named("XDG_PICTURES_DIR", nullptr);
  test::ScopedEnv started("SOLVENTIA_START_DIR", nullptr);
  static const char kFifo[] = "(a FIFO)";
  struct Case {
    const char* userDirs;     // ~/.config/user-dirs.dirs; nullptr: none; kFifo: a FIFO, never to be waited on
    const char* namedFolder;  // XDG_PICTURES_DIR, under home
    const char* startedIn;    // SOLVENTIA_START_DIR, under home
    std::filesystem::path expected;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr, "."},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", nullptr, nullptr, home.Path() / "Bilder"},
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "started", nullptr, home.Path() / "started"},
      // "$HOME/" says there is none; a folder that does not exist counts as none.
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", nullptr, "started", home.Path() / "started"},
      {"XDG_PICTURES_DIR=\"$HOME/Gone\"\n", "gone too", nullptr, "."},
      {kFifo, nullptr, "started", home.Path() / "started"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home.Path() / ".config");
    std::filesystem::create_directories(home.Path() / ".config");
    const std::string userDirs = (home.Path() / ".config" / "user-dirs.dirs").string();
    if (c.userDirs == kFifo) {
      ASSERT_EQ(::mkfifo(userDirs.c_str(), 0600), 0);
    } else if (c.userDirs) {
      test::WriteFile(userDirs, std::string(c.userDirs));
    }
    const std::string namedPath = c.namedFolder ? (home.Path() / c.namedFolder).string() : "";
    const std::string startedPath = c.startedIn ? (home.Path() / c.startedIn).string() : "";
    test::ScopedEnv n("XDG_PICTURES_DIR", c.namedFolder ? namedPath.c_str() : nullptr);
    test::ScopedEnv st("SOLVENTIA_START_DIR", c.startedIn ? startedPath.c_str() : nullptr);
    EXPECT_EQ(ScreenshotFolder(ReadEnvironment()), c.expected) << (c.userDirs ? c.userDirs : "no user-dirs.dirs");
  }
}

TEST(Inspector, TellsPositionSlotsRateDrawTimeVolumeAndPause) {
  InspectorFacts facts;
  facts.position = MakeSongPosition(15, 7);
  facts.slots = {11, 15};
  facts.framesPerSecond = 69.96;
  facts.drawMs = 0.755;
  facts.volume = 80;
  EXPECT_EQ(InspectorLines(facts),
            (std::vector<std::string>{"POS 15/7 3847", "SLOT 11+15", "FPS 70.0", "DRAW 0.76 MS", "VOL 80%"}));
  facts.slots = {-1};
  facts.paused = true;
  EXPECT_EQ(InspectorLines(facts)[1], "SLOT FADE");
  EXPECT_EQ(InspectorLines(facts).back(), "PAUSED");
  facts.slots = {};
  EXPECT_EQ(InspectorLines(facts)[1], "SLOT -") << "a title card: no slot drawn";
  // The song's time, and the chapters with the one the position is in.
  facts.paused = false;
  facts.seconds = 101.74;
  facts.chapters = {{"Opening", 0}, {"Sectors and zoom", 3841}, {"Closing fade", 4353}};
  const std::vector<std::string> lines = InspectorLines(facts);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
            (std::vector<std::string>{"TIME 1:41.7", "  OPENING", "> SECTORS AND ZOOM", "  CLOSING FADE"}));
}

TEST(ViewerControls, PlusAndMinusStepTheVolumeWithinItsRange) {
  ControlledRun run(3);
  run.music.volume = 90;
  run.window.keysAtFrame[0] = {ViewerKey::kLouder, ViewerKey::kLouder, ViewerKey::kQuieter};
  // Twelve presses are more than enough to reach the bottom, so the final 0 shows that the volume
  // stops there and does not go negative.
  run.window.keysAtFrame[1] = std::vector<ViewerKey>(12, ViewerKey::kQuieter);
  run.Run();
  EXPECT_EQ(run.music.volume, 0);
  // Unlike during a hold, these keys ask for no redraw: the show is running and the next frame
  // comes anyway.
  EXPECT_EQ(run.log, (EventLog{"draw 8", "present", "draw 8", "present", "draw 8", "present", "draw 8"}));
}

TEST(ViewerControls, AShowNobodyTouchesRunsAsWithoutThem) {
  ControlledRun plain(6);
  plain.Run(false);
  ControlledRun controlled(6);
  controlled.Run(true);
  // Each drawn frame depends on the number of draws so far, so equal frames also mean that the
  // viewer caused no extra or skipped draw.
  EXPECT_EQ(controlled.display.frames, plain.display.frames);
  EXPECT_EQ(controlled.log, plain.log);
  EXPECT_EQ(controlled.sound.positionCalls, plain.sound.positionCalls) << "the music is asked nothing more";
  EXPECT_EQ(controlled.Messages(), "");
}

// The real window, offscreen, in a child process of its own (SDL keeps
// global state); keys go in as SDL events.
void PushKey(SDL_Keycode key) {
  // Zeroed so that the repeat flag and modifiers read as a plain first press. SDL_PushEvent copies
  // the event, so a local is enough, and it may be called from another thread, as the hold checks
  // below do.
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

// Keeps every pause and resume in order; the length of the list tells the hold checks below how
// far the viewer has got.
class SilentMusic final : public ViewerMusic {
 public:
  void SetPaused(bool paused) override { pauses.push_back(paused); }
  int Volume() const override { return 100; }
  void SetVolume(int) override {}
  SongPosition Position() override { return 2600; }
  std::vector<bool> pauses;
};

int InspectAndSaveInTheRealWindow(const char* path, const std::string& pictures) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("SDL_RENDER_DRIVER", "software", 1);
  ::setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
  ::setenv("SOLVENTIA_HZ", "0", 1);
  ::setenv("SOLVENTIA_PRESENT", path, 1);
  ::setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
  SdlDisplay window;
  SilentMusic music;
  ViewerControls viewer(window, window, music, nullptr);
  window.SetOverlay(&viewer);
  window.SetKeyListener(&viewer);
  if (!viewer.Open()) return 10;
  const FrameBuffer frame = viewer.Lock();
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<Pixel>(i * 13 + (i >> 6));
  const std::vector<Pixel> drawn(frame.begin(), frame.end());

  // SDL may hand out a key pushed just now only at the next look at the
  // events: present until it has arrived.
  const auto press = [&](SDL_Keycode key, const std::function<bool()>& arrived) {
    PushKey(key);
    for (int i = 0; i < 3 && !arrived(); ++i) viewer.Present();
    return arrived();
  };
  if (!press(SDLK_TAB, [&] { return viewer.InspectorShown(); })) return 11;
  viewer.Present();
  std::vector<std::uint32_t> shown;
  int w = 0, h = 0;
  if (!window.ReadWindow(shown, w, h) || w != 960 || h != 720) return 12;
  if (!std::equal(frame.begin(), frame.end(), drawn.begin())) return 13;  // the frame is the show's alone
  // The inspector's dimmed box at the top-left, the picture as without it
  // everywhere else.
  if (!press(SDLK_TAB, [&] { return !viewer.InspectorShown(); })) return 21;
  std::vector<std::uint32_t> plain;
  if (!window.ReadWindow(plain, w, h) || plain.size() != shown.size()) return 22;
  int changed = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * w + x;
      if ((shown[i] & 0xFFFFFFu) == (plain[i] & 0xFFFFFFu)) continue;
      if (x > w / 2 || y > h / 2) return 14;
      ++changed;
    }
  }
  if (changed < 1000) return 15;
  if (!press(SDLK_TAB, [&] { return viewer.InspectorShown(); })) return 24;

  if (!press(SDLK_F12, [&] { return viewer.LastScreenshot().size() == 2; })) return 16;
  int pw = 0, ph = 0;
  if (test::ReadRgbPng(viewer.LastScreenshot()[0], &pw, &ph) != WidenedFrame(drawn)) return 17;
  if (test::ReadRgbPng(viewer.LastScreenshot()[1], &pw, &ph) != EnlargedFrame(drawn, 960, 720)) return 18;

  // Space holds the present until Space again; a stop ends the hold too.
  std::thread presser([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PushKey(SDLK_SPACE);
  });
  const bool resumed = press(SDLK_SPACE, [&] { return music.pauses.size() == 2; });
  presser.join();
  if (!resumed || music.pauses != std::vector<bool>{true, false} || viewer.Paused()) return 19;
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PushKey(SDLK_ESCAPE);
  });
  const bool paused = press(SDLK_SPACE, [&] { return music.pauses.size() == 3; });
  stopper.join();
  if (!paused || !viewer.Paused()) return 20;
  if (!window.EscPressed()) return 23;
  viewer.Unlock();
  viewer.Close();
  return 0;
}

using ViewerWindowDeathTest = ::testing::Test;

TEST_F(ViewerWindowDeathTest, TheInspectorLiesOverThePictureAndScreenshotsHoldTheFrame) {
  for (const char* path : {"cpu", "gpu"}) {
    test::TempDir pictures;
    // EXPECT_EXIT evaluates this in a child process, so each path starts with untouched SDL state
    // and environment. std::exit turns the returned code into the status that is compared with 0.
    EXPECT_EXIT(std::exit(InspectAndSaveInTheRealWindow(path, pictures.Path().string())),
                ::testing::ExitedWithCode(0), "")
        << path;
  }
}

}  // namespace
}  // namespace sv
