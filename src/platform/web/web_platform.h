// The browser's services, for the WebAssembly build: the frame on the page's
// canvas, ESC from the page, libxmp music through the page's AudioWorklet
// (or the "No sound" clock), the page's console, and waits that hand the
// browser back its event loop (Asyncify's emscripten_sleep) instead of
// blocking it. The page's script (page/solventia4-page.js) is the other half.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/crt_look.h"
#include "platform/frame_pacing.h"
#include "platform/info_overlay.h"
#include "platform/music_seek.h"
#include "platform/platform.h"
#include "platform/sound_stream.h"

namespace sv::web {

// Milliseconds of the page's clock (performance.now()).
double NowMs();
// Hands the event loop back to the browser for `ms` milliseconds (at least
// one turn of it); the show's code carries on afterwards.
void Sleep(double ms);

// The page's <pre id="console">.
class PageConsole final : public Console {
 public:
  void Write(std::string_view text) override;
};

// ESC on the page, or the page being left.
class PageKeyboard final : public Keyboard {
 public:
  explicit PageKeyboard(std::function<void()> idle) : idle_(std::move(idle)) {}
  bool EscPressed() override;
  void WaitForEsc() override;

 private:
  std::function<void()> idle_;
};

class PageClock final : public Clock {
 public:
  void SleepMs(int milliseconds) override { Sleep(milliseconds); }
};

// The page's inspector beside the picture (Tab): what the window's
// inspector shows, as text for a page element over the canvas, so that
// nothing of it reaches the frame. Told about the draw steps by the driver.
class PageInspector final : public DrawWatch {
 public:
  // `position`: the song position of the frame shown.
  explicit PageInspector(std::function<SongPosition()> position) : position_(std::move(position)) {}
  void DrawStarted(int slot) override;
  void DrawEnded(int slot) override;
  // A frame was shown: what made it becomes what the inspector tells.
  void FrameShown();
  // Hands the page the lines while it shows the inspector.
  void Refresh(bool paused);
  // After a pause: the time held is no frame time.
  void Restart() { presents_.clear(); }
  // The chapters listed, the current one marked, and the song's time.
  void SetChapters(std::vector<InspectorChapter> chapters) { shown_.chapters = std::move(chapters); }
  void SetSongTime(std::function<double()> seconds) { seconds_ = std::move(seconds); }

 private:
  std::function<SongPosition()> position_;
  std::function<double()> seconds_;
  InspectorFacts shown_;
  std::vector<int> drawing_;
  double drawMs_ = 0;
  double drawStartMs_ = 0;
  std::deque<double> presents_;
};

// The <canvas id="screen">, 320x200. Present runs the idle work (the music's
// mixing, the page's status), waits for the next tick of the 70 Hz frame
// clock and hands the page the frame then; with a rate of 0 it does not wait but still
// lets the browser run now and then, so that the page keeps drawing. While
// the page is paused (Space) it holds the show there: nothing is drawn and
// the frame clock starts again from the frame after.
class CanvasDisplay final : public Display {
 public:
  CanvasDisplay(double hz, std::function<void()> idle, PageInspector* inspector = nullptr);
  bool Open() override;
  FrameBuffer Lock() override { return FrameBuffer(pixels_.data(), kScreenPixels); }
  void Unlock() override {}
  void Present() override;
  void Close() override;

  std::int64_t Presented() const { return presented_; }
  const Pixel* Pixels() const { return pixels_.data(); }
  // Summed over the frames so far: how late the frame clock's wake-ups
  // came, and how long the show's own code ran between waits.
  double LateMs() const { return lateMs_; }
  double WorkMs() const { return workMs_; }
  // How far the frame clock's ticks slipped behind its 70 Hz because frames
  // were offered after their tick: the time the frames missed.
  double SlipMs() const { return slipMs_; }
  // The next frame presented is a seek's: frame `frame` of the capture
  // clock. The page is told when it goes to the canvas.
  void PresentsSeek(std::int64_t frame) { seekFrame_ = frame; }
  // The capture clock's frame shown, while it is a seek's and the show has
  // not moved on from it; -1 otherwise.
  std::int64_t ExactFrame() const { return exactFrame_; }
  // When the frame being drawn goes to the page: its tick (now without one).
  double NextPutMs() const;

 private:
  void HoldWhilePaused();
  // The frame to the page now, at its tick or (not `ticked`) as drawn.
  void Show(bool ticked);

  double hz_;
  FramePacer pacer_;
  std::function<void()> idle_;
  PageInspector* inspector_;
  std::vector<Pixel> pixels_;
  FrameGlow glow_;
  std::vector<std::uint32_t> glowed_ = std::vector<std::uint32_t>(kScreenPixels);
  std::int64_t presented_ = 0;
  double lastYieldMs_ = 0;
  double lateMs_ = 0;
  double workMs_ = 0;
  double slipMs_ = 0;
  double lastDueMs_ = -1;
  double periodMs_;
  std::int64_t seekFrame_ = -1;
  std::int64_t exactFrame_ = -1;
};

// libxmp mixed on the page's thread a little ahead of what is heard, handed
// to the AudioWorklet; the position is that of the sample coming out of the
// speakers now. Without sound (chosen on the page, or the browser would not
// start its audio) the "No sound" clock: the music is mixed and thrown away
// in real time, so the show still runs in step. A pause of the page stops
// either: the page suspends its audio context, and the "No sound" clock
// does not count the time paused.
class PageSoundKit final : public SoundKit {
 public:
  explicit PageSoundKit(bool wantSound);
  ~PageSoundKit() override;
  PageSoundKit(const PageSoundKit&) = delete;
  PageSoundKit& operator=(const PageSoundKit&) = delete;

  bool Init(const SoundConfig& config) override;
  bool LoadModule(std::FILE* file) override;
  bool UploadSamples() override;
  bool Play() override;
  SongPosition Position() override;
  // Starts the stream over from capture-clock `sample`: what was mixed
  // before is thrown away, the page's buffers too. Paused, it stays so.
  bool SeekTo(std::int64_t sample) override;
  void Stop() override;
  void FreeModule() override;
  void Close() override;

  // Mixes what is due; called while the show waits.
  void Pump();
  // When the frame being drawn goes onto the canvas (without it, now): the
  // position is the one heard while that frame is on screen.
  void SetPutClock(std::function<double()> putAt) { putAt_ = std::move(putAt); }
  bool Silent() const { return silent_; }
  SongPosition Last() const { return last_; }
  // The song's time heard, in seconds.
  double HeardSeconds() const { return static_cast<double>(origin_ + heard_) / 44100.0; }

 private:
  std::uint64_t HeardSample();
  double FrameShownMs() const;
  // Adds `frames` stereo frames of 16-bit samples, which play at
  // `position`, to the burst Pump hands the page.
  void Queue(const std::int16_t* samples, int frames, SongPosition position);

  bool wantSound_;
  bool silent_ = true;
  void* context_ = nullptr;  // xmp_context
  bool loaded_ = false;
  bool started_ = false;
  bool playing_ = false;
  PositionLog log_;
  std::vector<std::uint8_t> module_;  // for the seeks' scan
  SongTicks ticks_;                   // scanned at the first seek
  std::int64_t origin_ = 0;           // the song's sample the stream started at
  std::uint64_t written_ = 0;  // sample frames mixed since Play or the last seek
  std::uint64_t heard_ = 0;
  double playStartMs_ = 0;
  double pausedAtMs_ = -1;  // the "No sound" clock's pause, if one is on
  SongPosition last_ = 0;
  std::vector<float> left_, right_;
  std::function<double()> putAt_;
};

// The page's seeks: the timeline's frame and the keys' moves after it,
// kept by the page until the show takes them. The page has no threads, so
// the snapshots are made a slice at a time between the show's frames.
class PageSeeks final : public SeekRequests {
 public:
  explicit PageSeeks(CanvasDisplay& display) : display_(display) {}
  std::int64_t TakeFrame() override;
  void TakeMoves(std::vector<SeekMove>& moves) override;
  void Shown(std::int64_t frame) override { display_.PresentsSeek(frame); }
  bool Threads() const override { return false; }

 private:
  CanvasDisplay& display_;
};

// Everything the driver is lent for one run in the page.
class PagePlatform {
 public:
  explicit PagePlatform(bool wantSound);
  Platform& Services() { return services_; }
  PageSoundKit& Sound() { return sound_; }
  PageInspector& Inspector() { return inspector_; }

 private:
  void Idle();

  PageConsole console_;
  PageSoundKit sound_;
  PageInspector inspector_;
  CanvasDisplay display_;
  PageKeyboard keyboard_;
  PageClock clock_;
  PageSeeks seeks_;
  Platform services_;
};

// Tells the page how the show is doing: frames shown, the song position
// and time, the display's figures.
void ReportStatus(const CanvasDisplay& display, SongPosition position, double songSeconds);

}  // namespace sv::web
