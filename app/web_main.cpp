// The show in a web page: what the page's Start button runs. Besides the
// real run over the browser's services there is the capture clock, the
// capture tool's deterministic time (frame k is shown at k/70 s and the
// music's position is the one rendered offline for that moment), so that
// the page's frames can be checked against the native capture's.
#include <emscripten.h>

#include <cstdint>
#include <span>

#include "capture_platform.h"
#include "common/fnv.h"
#include "driver/show.h"
#include "platform/offline_music.h"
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

class CaptureClockKeyboard final : public sv::Keyboard {
 public:
  CaptureClockKeyboard(const sv::web::CanvasDisplay& display, const sv::capture::MusicSound& sound, std::int64_t frames)
      : display_(display), sound_(sound), frames_(frames) {}
  bool EscPressed() override {
    return page_.EscPressed() || sound_.Looped() || (frames_ > 0 && display_.Presented() >= frames_);
  }
  void WaitForEsc() override {
    while (!EscPressed()) sv::web::Sleep(10);
  }

 private:
  const sv::web::CanvasDisplay& display_;
  const sv::capture::MusicSound& sound_;
  std::int64_t frames_;
  sv::web::PageKeyboard page_{nullptr};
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
  const sv::capture::MusicSound* heard = nullptr;
  sv::web::PageInspector inspector([&heard] { return heard->Last(); });
  sv::web::CanvasDisplay display(
      0,
      [&shown, &heard] {
        PageFrameSum(static_cast<double>(shown->Presented() - 1), FrameSum(shown->Pixels()));
        sv::web::ReportStatus(*shown, heard->Last());
      },
      &inspector);
  shown = &display;
  // No sound: the positions of the music rendered offline for the time of
  // the frame about to be shown, as the capture tool has them.
  sv::OfflineMusic offline;
  sv::capture::MusicSound music(offline, [&display] { return display.Presented(); }, sv::kDefaultFrameRate, false);
  heard = &music;
  CaptureClockKeyboard keyboard(display, music, captureFrames);
  sv::NullClock clock;
  sv::Platform platform{console, display, keyboard, music, clock};
  hooks.drawWatch = &inspector;
  const int status = sv::RunShow(argc, argv, platform, hooks);
  sv::web::ReportStatus(display, music.Last());
  return status;
}

}  // extern "C"

int main() { return 0; }
