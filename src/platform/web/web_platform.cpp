#include "platform/web/web_platform.h"

#include <emscripten.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "common/files.h"

namespace sv::web {
namespace {

constexpr int kRate = 44100;
// How far the mixing runs ahead of the sample heard: enough to ride out a
// late timer or a slow frame, short enough to stop promptly.
constexpr std::uint64_t kMixAheadFrames = kRate / 4;
// Once it is less far ahead, the mixing is topped up by this much more in
// one go, handed to the page as one buffer: a few a second instead of one
// for every tick of the music.
constexpr std::uint64_t kMixBurstFrames = kRate / 10;
// How often a paused show looks whether it may go on.
constexpr double kHoldSliceMs = 20;
// The inspector's frame rate is over the last this many frames.
constexpr std::size_t kRateFrames = 36;

// The page's side (Module.page, in solventia4-page.js).
EM_JS(void, PageWrite, (const char* text, int length), { Module.page.write(UTF8ToString(text, length)); });
EM_JS(int, PageOpenScreen, (), { return Module.page.openScreen() ? 1 : 0; });
EM_JS(void, PageCloseScreen, (), { Module.page.closeScreen(); });
// The frame goes as it is drawn (RGB565, half the bytes of RGBA); the page
// widens it as it puts it on the canvas. `ticked`: the frame comes at its
// tick (else as soon as drawn, and the page puts at most one a refresh).
EM_JS(void, PageShow, (const std::uint16_t* rgb565, int ticked, const std::uint32_t* glow), {
  Module.page.show(HEAPU16.subarray(rgb565 >> 1, (rgb565 >> 1) + 64000), ticked !== 0,
                   glow ? HEAPU8.subarray(glow, glow + 256000) : null);
});
EM_JS(int, PageCrtLook, (), { return Module.page.look === "crt" ? 1 : 0; });
EM_JS(int, PageTakeEscape, (), { return Module.page.takeEscape() ? 1 : 0; });
EM_JS(int, PageAudioRunning, (), { return Module.page.audioRunning() ? 1 : 0; });
EM_JS(void, PageAudioStart, (), { Module.page.audioStart(); });
EM_JS(void, PageAudioStop, (), { Module.page.audioStop(); });
EM_JS(void, PageAudioQueue, (const float* left, const float* right, int frames), {
  Module.page.audioQueue(HEAPF32.subarray(left >> 2, (left >> 2) + frames),
                         HEAPF32.subarray(right >> 2, (right >> 2) + frames));
});
EM_JS(double, PageAudioHeard, (double atMs), { return Module.page.audioHeard(atMs); });
EM_JS(double, PageFrameShownAt, (double putMs), { return Module.page.frameShownAt(putMs); });
// The viewer's controls, kept by the page: pause (Space), the inspector
// (Tab), the volume (+ and -, applied by the page's own gain).
EM_JS(int, PagePaused, (), { return Module.page.paused ? 1 : 0; });
EM_JS(int, PageEscapePending, (), { return Module.page.escape ? 1 : 0; });
EM_JS(int, PageInspectorShown, (), { return Module.page.inspectorShown ? 1 : 0; });
EM_JS(void, PageInspectorText, (const char* text), { Module.page.inspect(UTF8ToString(text)); });
EM_JS(int, PageVolume, (), { return Module.page.volume | 0; });
EM_JS(void, PageStatus,
      (double frames, int position, double lateMs, double workMs, double slipMs, double songSeconds, double exactFrame),
      { Module.page.status(frames, position, lateMs, workMs, slipMs, songSeconds, exactFrame); });
// Seeks: the page keeps the one asked for until the show takes it.
EM_JS(int, PageSeekPending, (), { return Module.page.seekPending() ? 1 : 0; });
EM_JS(void, PageSeekShown, (double frame), { Module.page.seekShown(frame); });
EM_JS(double, PageTakeSeekFrame, (), { return Module.page.takeSeekFrame(); });
// The moves' names, space-separated, into `out`; their length.
EM_JS(int, PageTakeSeekMoves, (char* out, int size), {
  const moves = Module.page.takeSeekMoves();
  stringToUTF8(moves, out, size);
  return lengthBytesUTF8(moves);
});

std::int64_t ToNs(double ms) { return static_cast<std::int64_t>(ms * 1e6); }

}  // namespace

double NowMs() { return emscripten_get_now(); }

// Rounds up so that a wait does not end early by a fraction: 3.2 ms becomes 4. Negative times
// become 0, which still yields.
void Sleep(double ms) { emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::ceil(ms)))); }

void ReportStatus(const CanvasDisplay& display, SongPosition position, double songSeconds) {
  PageStatus(static_cast<double>(display.Presented()), position, display.LateMs(), display.WorkMs(), display.SlipMs(),
             songSeconds, static_cast<double>(display.ExactFrame()));
}

void PageConsole::Write(std::string_view text) { PageWrite(text.data(), static_cast<int>(text.size())); }

bool PageKeyboard::EscPressed() { return PageTakeEscape() != 0; }

void PageKeyboard::WaitForEsc() {
  while (!EscPressed()) {
    // Without this the music would run dry once the quarter second mixed ahead was used up.
    if (idle_) idle_();
    Sleep(10);
  }
}

void PageInspector::DrawStarted(int slot) {
  drawing_.push_back(slot);
  drawStartMs_ = NowMs();
}

void PageInspector::DrawEnded(int) { drawMs_ += NowMs() - drawStartMs_; }

void PageInspector::FrameShown() {
  shown_.slots.swap(drawing_);
  drawing_.clear();
  shown_.drawMs = drawMs_;
  drawMs_ = 0;
  presents_.push_back(NowMs());
  if (presents_.size() > kRateFrames) presents_.pop_front();
  if (presents_.size() >= 2) {
    const double seconds = (presents_.back() - presents_.front()) / 1000.0;
    shown_.framesPerSecond = seconds > 0 ? static_cast<double>(presents_.size() - 1) / seconds : 0;
  }
  Refresh(false);
}

void PageInspector::Refresh(bool paused) {
  if (PageInspectorShown() == 0) return;
  shown_.position = position_ ? position_() : 0;
  shown_.seconds = seconds_ ? seconds_() : -1;
  shown_.volume = PageVolume();
  shown_.paused = paused;
  std::string text;
  for (const std::string& line : InspectorLines(shown_)) text += line + "\n";
  PageInspectorText(text.c_str());
}

CanvasDisplay::CanvasDisplay(double hz, std::function<void()> idle, PageInspector* inspector)
    : hz_(hz),
      pacer_(hz),
      idle_(std::move(idle)),
      inspector_(inspector),
      pixels_(kScreenPixels, 0),
      periodMs_(hz > 0 ? 1000.0 / hz : 0) {}

bool CanvasDisplay::Open() {
  presented_ = 0;
  // -1 marks that no tick has been due yet, so the first frame counts no slip.
  lastDueMs_ = -1;
  lastYieldMs_ = NowMs();
  return PageOpenScreen() != 0;
}

void CanvasDisplay::Close() { PageCloseScreen(); }

void CanvasDisplay::Present() {
  workMs_ += NowMs() - lastYieldMs_;
  ++presented_;
  exactFrame_ = seekFrame_;
  seekFrame_ = -1;
  if (inspector_) inspector_->FrameShown();
  if (idle_) idle_();
  if (PagePaused() != 0) {
    // A paused show shows the frame it stands at (a seek's, too) while it
    // holds; a seek asked for meanwhile ends the hold, still paused.
    Show(true);
    HoldWhilePaused();
    return;
  }
  const double now = NowMs();
  if (!pacer_.Waits()) {
    // No tick: the frame goes now, and the page puts on the canvas at most
    // one a refresh.
    Show(false);
    if (now - lastYieldMs_ >= 30) {
      Sleep(0);
      lastYieldMs_ = NowMs();
    }
    return;
  }
  // The tick is decided before the wait, so a timer that fires late does
  // not push the following frames back.
  const double dueMs = static_cast<double>(pacer_.PresentAt(ToNs(now))) / 1e6;
  if (lastDueMs_ >= 0) slipMs_ += std::max(0.0, dueMs - lastDueMs_ - periodMs_);
  lastDueMs_ = dueMs;
  Sleep(dueMs - now);
  lastYieldMs_ = NowMs();
  lateMs_ += std::max(0.0, lastYieldMs_ - dueMs);
  // The frame goes onto the canvas at its tick, no animation frame of its
  // own: each of the display's refreshes shows the newest frame there, so on
  // a display slower than the frame clock the frames left out are spread
  // evenly.
  Show(true);
}

double CanvasDisplay::NextPutMs() const {
  const double now = NowMs();
  return pacer_.Waits() ? static_cast<double>(pacer_.NextAt(ToNs(now))) / 1e6 : now;
}

void CanvasDisplay::Show(bool ticked) {
  // The CRT look's glow is the frame's own, worked out as on the desktop;
  // the page lays it over the frame, never into it.
  const bool crt = PageCrtLook() != 0;
  if (crt) {
    glow_.Glow(pixels_.data(), glowed_.data());
    for (std::size_t i = 0; i < glowed_.size(); ++i) {
      const std::uint32_t p = glowed_[i];
      glowed_[i] = 0xFF000000u | ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
    }
  }
  static_assert(sizeof(Pixel) == 2 && kScreenPixels == 64000);
  PageShow(pixels_.data(), ticked ? 1 : 0, crt ? glowed_.data() : nullptr);
  if (exactFrame_ >= 0) PageSeekShown(static_cast<double>(exactFrame_));
}

void CanvasDisplay::HoldWhilePaused() {
  // ESC (or leaving the page) ends a paused show too; the keyboard takes it.
  while (PagePaused() != 0 && PageEscapePending() == 0 && PageSeekPending() == 0) {
    if (inspector_) inspector_->Refresh(true);
    if (idle_) idle_();
    Sleep(kHoldSliceMs);
  }
  if (inspector_) inspector_->Restart();
  // The frame after a pause is on time, not late by the pause.
  pacer_ = FramePacer(hz_);
  lastDueMs_ = -1;
  lastYieldMs_ = NowMs();
}

PageSoundKit::PageSoundKit(bool wantSound) : wantSound_(wantSound) {}

PageSoundKit::~PageSoundKit() { Close(); }

bool PageSoundKit::Init(const SoundConfig&) {
  Close();
  context_ = xmp_create_context();
  if (context_ == nullptr) return false;
  // Decided once per Init, so the page's audio has to be running by then for the music to be
  // heard.
  silent_ = !(wantSound_ && PageAudioRunning() != 0);
  return true;
}

bool PageSoundKit::LoadModule(std::FILE* file) {
  if (context_ == nullptr || file == nullptr || loaded_) return false;
  std::vector<std::uint8_t> bytes;
  if (!ReadRestOfStream(file, bytes) || bytes.empty()) return false;
  // libxmp keeps its own copy of what it needs.
  if (xmp_load_module_from_memory(static_cast<xmp_context>(context_), bytes.data(), static_cast<long>(bytes.size())) !=
      0) {
    return false;
  }
  loaded_ = true;
  module_ = std::move(bytes);
  ticks_ = SongTicks();
  return true;
}

bool PageSoundKit::UploadSamples() {
  if (!loaded_) return false;
  if (started_) return true;
  // Format 0 is libxmp's signed 16-bit stereo, which Pump relies on when it splits the channels.
  if (xmp_start_player(static_cast<xmp_context>(context_), kRate, 0) != 0) return false;
  started_ = true;
  return true;
}

bool PageSoundKit::Play() {
  if (!started_) return false;
  log_.Clear();
  origin_ = 0;
  written_ = 0;
  heard_ = 0;
  last_ = 0;
  playStartMs_ = NowMs();
  pausedAtMs_ = -1;
  if (!silent_) PageAudioStart();
  playing_ = true;
  Pump();
  return true;
}

// The middle of the drawn frame's time on the page's screen: the canvas
// shows it from the page's estimate on (from the refresh after the frame's
// tick), until the next frame about one tick of the 70 Hz frame clock later.
double PageSoundKit::FrameShownMs() const {
  return PageFrameShownAt(putAt_ ? putAt_() : NowMs()) + 500.0 / kDefaultFrameRate;
}

std::uint64_t PageSoundKit::HeardSample() {
  std::uint64_t heard = heard_;
  if (silent_) {
    const double now = NowMs();
    if (PagePaused() != 0) {
      if (pausedAtMs_ < 0) pausedAtMs_ = now;
      return heard_;
    }
    if (pausedAtMs_ >= 0) playStartMs_ += now - pausedAtMs_;
    pausedAtMs_ = -1;
    heard = static_cast<std::uint64_t>(std::max(0.0, FrameShownMs() - playStartMs_) * kRate / 1000.0);
  } else {
    const double fromPage = PageAudioHeard(FrameShownMs());
    if (fromPage > 0) heard = static_cast<std::uint64_t>(fromPage);
  }
  // Never backwards, and never past what was mixed.
  heard_ = std::min(std::max(heard_, heard), written_);
  return heard_;
}

void PageSoundKit::Pump() {
  if (!playing_) return;
  auto* ctx = static_cast<xmp_context>(context_);
  const std::uint64_t heard = HeardSample();
  // Mixed in bursts: one buffer for the page carries a tenth of a second.
  const std::uint64_t target = written_ >= heard + kMixAheadFrames ? 0 : heard + kMixAheadFrames + kMixBurstFrames;
  while (written_ < target) {
    if (xmp_play_frame(ctx) != 0) break;
    xmp_frame_info info;
    xmp_get_frame_info(ctx, &info);
    const int frames = info.buffer_size / 4;  // 16-bit stereo
    if (frames <= 0) break;
    Queue(static_cast<const std::int16_t*>(info.buffer), frames,
          MakeSongPosition(static_cast<unsigned>(info.pos) & 255u, static_cast<unsigned>(info.row) & 255u));
  }
  if (!left_.empty()) PageAudioQueue(left_.data(), right_.data(), static_cast<int>(left_.size()));
  left_.clear();
  right_.clear();
}

void PageSoundKit::Queue(const std::int16_t* samples, int frames, SongPosition position) {
  log_.Add(written_, position);
  if (!silent_) {
    for (int i = 0; i < frames; ++i) {
      left_.push_back(static_cast<float>(samples[2 * i]) / 32768.0f);
      right_.push_back(static_cast<float>(samples[2 * i + 1]) / 32768.0f);
    }
  }
  written_ += static_cast<std::uint64_t>(frames);
}

bool PageSoundKit::SeekTo(std::int64_t sample) {
  if (!playing_) return false;
  if (ticks_.Count() == 0 && !ticks_.Scan(module_, nullptr)) return false;
  auto* ctx = static_cast<xmp_context>(context_);
  PlayerSeek seek;
  const bool sought = SeekPlayer(ctx, ticks_, std::max<std::int64_t>(sample, 0), kRate, 4, seek);
  // A new stream either way: nothing mixed before the seek may be heard
  // after it (the page stops its buffers on a start).
  log_.Clear();
  written_ = 0;
  heard_ = 0;
  origin_ = sought ? std::max<std::int64_t>(sample, 0) : 0;
  playStartMs_ = NowMs();
  pausedAtMs_ = PagePaused() != 0 ? playStartMs_ : -1;
  if (!silent_) PageAudioStart();
  if (sought) {
    // The sought sample's tick is played already: the rest of it first.
    xmp_frame_info info;
    xmp_get_frame_info(ctx, &info);
    const int frames = info.buffer_size / 4 - static_cast<int>(seek.skipFrames);
    if (frames > 0) Queue(static_cast<const std::int16_t*>(info.buffer) + 2 * seek.skipFrames, frames, seek.position);
  }
  last_ = sought ? seek.position : last_;
  Pump();
  return sought;
}

SongPosition PageSoundKit::Position() {
  if (!playing_) return last_;
  Pump();
  // Pump has just run, so the log already covers the sample looked up; after Stop the last
  // position found stays in force.
  last_ = log_.At(HeardSample());
  return last_;
}

void PageSoundKit::Stop() {
  if (!playing_) return;
  playing_ = false;
  if (!silent_) PageAudioStop();
}

// Undoes the set-up in reverse: output, player, module. The flags make it harmless when little or
// nothing was set up, as when Init calls Close on a new kit.
void PageSoundKit::FreeModule() {
  Stop();
  auto* ctx = static_cast<xmp_context>(context_);
  if (started_) xmp_end_player(ctx);
  started_ = false;
  if (loaded_) xmp_release_module(ctx);
  loaded_ = false;
}

void PageSoundKit::Close() {
  FreeModule();
  if (context_ != nullptr) xmp_free_context(static_cast<xmp_context>(context_));
  context_ = nullptr;
}

std::int64_t PageSeeks::TakeFrame() { return static_cast<std::int64_t>(PageTakeSeekFrame()); }

void PageSeeks::TakeMoves(std::vector<SeekMove>& moves) {
  // The page's names for the window's moves.
  static constexpr std::pair<std::string_view, SeekMove> kNames[] = {
      {"start", SeekMove::kStart},           {"next", SeekMove::kNextChapter},
      {"previous", SeekMove::kPreviousChapter}, {"forward", SeekMove::kForward},
      {"back", SeekMove::kBack},             {"frame-forward", SeekMove::kFrameForward},
      {"frame-back", SeekMove::kFrameBack},
  };
  moves.clear();
  char text[512];
  const int length = PageTakeSeekMoves(text, sizeof text);
  // A longer list than fits keeps its first moves: a held key's repeats
  // are far fewer between two frames.
  std::string_view rest(text, static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(sizeof text) - 1)));
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    const std::string_view name = rest.substr(0, space);
    for (const auto& [known, move] : kNames) {
      if (name == known) moves.push_back(move);
    }
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
}

PagePlatform::PagePlatform(bool wantSound)
    : sound_(wantSound),
      inspector_([this] { return sound_.Last(); }),
      display_(kDefaultFrameRate, [this] { Idle(); }, &inspector_),
      keyboard_([this] { Idle(); }),
      seeks_(display_),
      services_{console_, display_, keyboard_, sound_, clock_, &seeks_} {
  sound_.SetPutClock([this] { return display_.NextPutMs(); });
}

void PagePlatform::Idle() {
  sound_.Pump();
  ReportStatus(display_, sound_.Last(), sound_.HeardSeconds());
}

}  // namespace sv::web
