// The show in a web page: what the page's Start button runs. Besides the
// real run over the browser's services there is the capture clock, the
// capture tool's deterministic time (frame k is shown at k/70 s and the
// music's position is the one rendered offline for that moment), so that
// the page's frames can be checked against the native capture's.
#include <emscripten.h>

#include <cstdint>
#include <span>

#include "capture_platform.h"
#include "common/files.h"
#include "common/fnv.h"
#include "driver/show.h"
#include "offline_music.h"
#include "platform/web/web_platform.h"

namespace {

EM_JS(void, PageFrameSum, (double frame, std::uint32_t sum), { Module.page.frameSum(frame, sum >>> 0); });

// FNV-1a over the frame's bytes as the capture tool's --raw writes them
// (little-endian RGB565), which is also the order in memory here.
std::uint32_t FrameSum(const sv::Pixel* pixels) {
  return sv::Fnv1a32().Add(std::span<const sv::Pixel>(pixels, sv::kScreenPixels)).Value();
}

const char* RunArgument(int mode) {
  switch (mode) {
    case 1:
      return "/n";
    case 2:
      return "/h";
    default:
      return nullptr;
  }
}

// The sound kit over the capture clock: no sound, positions of the music
// rendered offline at the time of the frame about to be shown.
class CaptureClockSound final : public sv::SoundKit {
 public:
  CaptureClockSound(const sv::web::CanvasDisplay& display) : display_(display) {}
  bool Init(const sv::SoundConfig&) override { return true; }
  bool LoadModule(std::FILE* file) override {
    std::vector<std::uint8_t> bytes;
    return sv::ReadRestOfStream(file, bytes) && music_.Load(bytes, nullptr);
  }
  bool UploadSamples() override { return true; }
  bool Play() override { return music_.Start(false); }
  sv::SongPosition Position() override {
    const auto heard = music_.At(sv::capture::SampleAtFrame(display_.Presented(), sv::kDefaultFrameRate));
    if (heard.looped) looped_ = true;
    last_ = heard.position;
    return last_;
  }
  void Stop() override {}
  void FreeModule() override {}
  void Close() override {}
  bool Looped() const { return looped_; }
  sv::SongPosition Last() const { return last_; }

 private:
  const sv::web::CanvasDisplay& display_;
  sv::capture::OfflineMusic music_;
  bool looped_ = false;
  sv::SongPosition last_ = 0;
};

class CaptureClockKeyboard final : public sv::Keyboard {
 public:
  CaptureClockKeyboard(const sv::web::CanvasDisplay& display, const CaptureClockSound& sound, std::int64_t frames)
      : display_(display), sound_(sound), frames_(frames) {}
  bool EscPressed() override {
    return page_.EscPressed() || sound_.Looped() || (frames_ > 0 && display_.Presented() >= frames_);
  }
  void WaitForEsc() override {
    while (!EscPressed()) sv::web::Sleep(10);
  }

 private:
  const sv::web::CanvasDisplay& display_;
  const CaptureClockSound& sound_;
  std::int64_t frames_;
  sv::web::PageKeyboard page_{nullptr};
};

class NoWaitClock final : public sv::Clock {
 public:
  void SleepMs(int) override {}
};

}  // namespace

extern "C" {

// One run of the show. `mode`: 0 normal, 1 "/n", 2 "/h"; `sound`: 0 for the
// "No sound" device; `captureFrames` >= 0 selects the capture clock and
// stops after that many frames (0: at the show's end).
EMSCRIPTEN_KEEPALIVE int sv_run_show(int mode, int sound, int captureFrames) {
  const char* argument = RunArgument(mode);
  const char* argv[] = {"solventia4", argument, nullptr};
  const int argc = argument ? 2 : 1;
  sv::ShowHooks hooks;
  if (captureFrames < 0) {
    sv::web::PagePlatform platform(sound != 0);
    hooks.drawWatch = &platform.Inspector();
    return sv::RunShow(argc, argv, platform.Services(), hooks);
  }
  sv::web::PageConsole console;
  sv::web::CanvasDisplay* shown = nullptr;
  const CaptureClockSound* heard = nullptr;
  sv::web::PageInspector inspector([&heard] { return heard->Last(); });
  sv::web::CanvasDisplay display(
      0,
      [&shown, &heard] {
        PageFrameSum(static_cast<double>(shown->Presented() - 1), FrameSum(shown->Pixels()));
        sv::web::ReportStatus(*shown, heard->Last());
      },
      &inspector);
  shown = &display;
  CaptureClockSound music(display);
  heard = &music;
  CaptureClockKeyboard keyboard(display, music, captureFrames);
  NoWaitClock clock;
  sv::Platform platform{console, display, keyboard, music, clock};
  hooks.drawWatch = &inspector;
  const int status = sv::RunShow(argc, argv, platform, hooks);
  sv::web::ReportStatus(display, music.Last());
  return status;
}

}  // extern "C"

int main() { return 0; }
