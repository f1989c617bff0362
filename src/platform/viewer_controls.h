// What a viewer can do in the show's window besides ending it: pause and
// resume picture and music together (Space), save the frame (F12), show an
// inspector over the picture (Tab), set the music's volume (+ and -), and
// ask for seeks (Page Up and Down, Left and Right, Home, and while paused
// `,` and `.`), which the driver takes from here. Only a seek touches the
// show's frame, and a show nobody touches runs exactly as without it.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/info_overlay.h"
#include "platform/platform.h"
#include "platform/present_overlay.h"
#include "platform/settings.h"

namespace sv {

enum class ViewerKey {
  kPause,
  kScreenshot,
  kInspector,
  kLouder,
  kQuieter,
  kPreviousChapter,  // Page Up, a controller's left shoulder button
  kNextChapter,      // Page Down, the right shoulder button
  kSeekForward,      // Right: 5 s on
  kSeekBack,         // Left: 5 s back
  kSeekStart,        // Home
  kFrameForward,     // `.` while paused
  kFrameBack,        // `,` while paused
};

class ViewerKeyListener {
 public:
  virtual ~ViewerKeyListener() = default;
  virtual void OnViewerKey(ViewerKey key) = 0;
  // The key held down, at the keyboard's own repeat rate; ignored unless
  // the key is one that repeats.
  virtual void OnViewerKeyRepeat(ViewerKey) {}
};

// The window, as the controls need it while the show is held.
class ViewerWindow {
 public:
  virtual ~ViewerWindow() = default;
  // Handles the window's events (keys included) for up to `ms`, drawing the
  // last frame again when asked to; false once ESC, a close or a stop
  // signal is pending, which is left for the keyboard to take.
  virtual bool WaitForEvents(int ms) = 0;
  // The last frame is to be shown again (the inspector changed).
  virtual void RequestRedraw() = 0;
};

// The music, as the controls need it.
class ViewerMusic {
 public:
  virtual ~ViewerMusic() = default;
  virtual void SetPaused(bool paused) = 0;
  virtual int Volume() const = 0;
  virtual void SetVolume(int percent) = 0;
  virtual SongPosition Position() = 0;
  // The song's time being heard, in seconds; negative when not known.
  virtual double HeardSeconds() { return -1.0; }
};

// Where screenshots go: $XDG_PICTURES_DIR, else XDG_PICTURES_DIR from
// user-dirs.dirs in the config folder, else the folder the show was started
// in (SOLVENTIA_START_DIR, which the installed launcher sets, else the
// current one); a folder named there must exist.
std::filesystem::path ScreenshotFolder(const Settings& settings);

// Writes width x height pixels of 8-bit RGB as a new PNG file. False on
// failure, and when anything (a file, a link) is there under the name.
bool WriteNewPng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb, int width, int height);

// The controls around the window: a Display that passes everything on and,
// while paused, holds the show in Present (nothing is drawn, the music
// stands still); the inspector as the window's overlay; the keys from the
// window; the draw steps' times from the driver.
class ViewerControls final : public Display,
                             public PresentOverlay,
                             public DrawWatch,
                             public ViewerKeyListener,
                             public SeekRequests {
 public:
  // `messages` gets one line naming each screenshot's files (nullptr: none).
  // `settings` tell where screenshots go.
  ViewerControls(Display& display, ViewerWindow& window, ViewerMusic& music, std::FILE* messages = stderr,
                 Settings settings = ReadEnvironment());

  void Prepare() override;
  bool Open() override;
  FrameBuffer Lock() override;
  void Unlock() override;
  void Present() override;
  void Close() override;

  WindowArea Area(const PictureLayout& shown, int windowW, int windowH) override;
  void Draw(const PixelRows& canvas, const WindowArea& area, const PictureLayout& shown) override;

  void DrawStarted(int slot) override;
  void DrawEnded(int slot) override;

  void OnViewerKey(ViewerKey key) override;
  // The volume and the seeks repeat; a seek no more often than every
  // kSeekRepeatMs, so that a held key moves at a pace one can follow.
  void OnViewerKeyRepeat(ViewerKey key) override;
  // Seeks asked for while paused end the hold in Present, so the driver
  // can show their frame; the show stays paused. The moves before an F12
  // are taken on their own, and the frame they lead to is saved.
  void TakeMoves(std::vector<SeekMove>& moves) override;

  // The chapters the inspector lists, the current one marked.
  void SetChapters(std::vector<InspectorChapter> chapters) { shown_.chapters = std::move(chapters); }

  bool Paused() const { return paused_; }
  bool InspectorShown() const { return inspector_; }
  // The files of the last screenshot: the frame and the picture as shown.
  const std::vector<std::filesystem::path>& LastScreenshot() const { return screenshot_; }

 private:
  using Clock = std::chrono::steady_clock;
  void AskFor(SeekMove move);
  void SaveScreenshot();
  // The inspector's lines from the music's state now.
  void RefreshInspector();

  Display& display_;
  ViewerWindow& window_;
  ViewerMusic& music_;
  std::FILE* messages_;
  Settings settings_;
  Pixel* frame_ = nullptr;
  bool paused_ = false;
  bool inspector_ = false;
  // Seeks not yet taken by the driver, merged into one when it takes them.
  std::vector<SeekMove> moves_;
  Clock::time_point lastRepeat_{};
  // Where F12 came among the seeks not yet taken: the driver is handed the
  // moves up to the first of them, and the frame they lead to is saved.
  std::vector<std::size_t> screenshotCuts_;
  bool screenshotDue_ = false;  // the next present shows a frame F12 asked for

  // What the inspector tells of the frame shown, and what the draws of the
  // next one have added so far.
  InspectorFacts shown_;
  std::vector<int> drawing_;
  Clock::duration drawTime_{};
  Clock::time_point drawStart_{};
  std::deque<Clock::time_point> presents_;
  std::vector<std::string> lines_;

  // The picture's place in the window at the last present.
  PictureLayout layout_;
  bool laidOut_ = false;
  std::vector<std::filesystem::path> screenshot_;
};

}  // namespace sv
