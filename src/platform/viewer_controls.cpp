#include "platform/viewer_controls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/png.h"
#include "platform/enlarge.h"
#include "platform/settings_file.h"
#include "platform/sound_choice.h"
#include "platform/terminal.h"

namespace sv {
namespace {

// How long the held show sleeps between looks at the window's events.
constexpr int kHoldSliceMs = 50;
// A held seek key moves this often: a few steps a second one can follow,
// faster than a seek's frame takes to make.
constexpr int kSeekRepeatMs = 150;
// Seeks asked for faster than the show takes them are merged; this many
// is far more than anyone presses between two frames.
constexpr std::size_t kMaxPendingMoves = 64;
// The frame rate shown is over the last this many frames.
constexpr std::size_t kRateFrames = 36;
// The size of the picture "as shown" before any window reported one.
constexpr int kDefaultShownWidth = 960;
constexpr int kDefaultShownHeight = 720;

bool IsFolder(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// XDG_PICTURES_DIR="$HOME/Pictures" from user-dirs.dirs, $HOME expanded.
std::filesystem::path PicturesFromUserDirs(const Settings& settings) {
  if (settings.configBase.empty()) return {};
  const std::string& home = settings.home;
  // Read as the show's own settings files are: a FIFO in its place would
  // hold F12 for ever.
  std::string text;
  if (!ReadSettingsFile(settings.configBase / "user-dirs.dirs", text, nullptr)) return {};
  constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
    if (value.rfind("$HOME", 0) == 0) {
      if (home.empty()) return {};
      value = home + value.substr(5);
    }
    // "$HOME/" alone is how the file says there is no such folder.
    std::error_code error;
    if (!home.empty() && std::filesystem::equivalent(value, home, error)) return {};
    return value;
  }
  return {};
}

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

std::vector<std::uint8_t> RgbOf(const std::vector<std::uint32_t>& xrgb) {
  std::vector<std::uint8_t> rgb(xrgb.size() * 3);
  for (std::size_t i = 0; i < xrgb.size(); ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(xrgb[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(xrgb[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(xrgb[i]);
  }
  return rgb;
}

}  // namespace

std::filesystem::path ScreenshotFolder(const Settings& settings) {
  if (IsFolder(settings.picturesDir)) return settings.picturesDir;
  const std::filesystem::path fromFile = PicturesFromUserDirs(settings);
  if (IsFolder(fromFile)) return fromFile;
  // The installed launcher changes to the data folder and names the one it
  // was started in.
  if (IsFolder(settings.startDir)) return settings.startDir;
  return ".";
}

bool WriteNewPng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3) return false;
  std::vector<std::uint8_t> png;
  if (!EncodePng(rgb.data(), width, height, PngSettings{}, png)) return false;
  // Made new, never through a link planted under the name (O_EXCL refuses
  // any final link, dangling or not) nor over a file already there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool written =
      WriteAll(fd, std::string_view(reinterpret_cast<const char*>(png.data()), png.size())) && ::close(fd) == 0;
  if (!written) ::unlink(path.c_str());
  return written;
}

ViewerControls::ViewerControls(Display& display, ViewerWindow& window, ViewerMusic& music, std::FILE* messages,
                               Settings settings)
    : display_(display), window_(window), music_(music), messages_(messages), settings_(std::move(settings)) {}

void ViewerControls::Prepare() { display_.Prepare(); }
bool ViewerControls::Open() { return display_.Open(); }

FrameBuffer ViewerControls::Lock() {
  const FrameBuffer frame = display_.Lock();
  frame_ = frame.data();
  return frame;
}

void ViewerControls::Unlock() {
  display_.Unlock();
  frame_ = nullptr;
}

void ViewerControls::Close() {
  display_.Close();
  paused_ = false;
  laidOut_ = false;
  presents_.clear();
}

void ViewerControls::Present() {
  // What the inspector shows is settled before the window draws it. The
  // two lists trade places, so that neither is allocated again each frame.
  shown_.slots.swap(drawing_);
  drawing_.clear();
  shown_.drawMs = std::chrono::duration<double, std::milli>(drawTime_).count();
  drawTime_ = {};
  if (presents_.size() >= 2) {
    const double seconds = std::chrono::duration<double>(presents_.back() - presents_.front()).count();
    shown_.framesPerSecond = seconds > 0 ? static_cast<double>(presents_.size() - 1) / seconds : 0;
  }
  // Asked only for the inspector, so that an untouched show asks the music
  // nothing more than before.
  if (inspector_) RefreshInspector();

  display_.Present();
  if (screenshotDue_) {
    screenshotDue_ = false;
    SaveScreenshot();
  }
  presents_.push_back(Clock::now());
  if (presents_.size() > kRateFrames) presents_.pop_front();

  // Keys arrive while the window handles its events: Space may have come
  // just now, and only Space (or a stop) lets the show go on.
  bool held = false;
  while (paused_ && moves_.empty() && window_.WaitForEvents(kHoldSliceMs)) held = true;
  // The time held is no frame time.
  if (held || paused_) presents_.clear();
}

WindowArea ViewerControls::Area(const PictureLayout& shown, int windowW, int windowH) {
  layout_ = shown;
  laidOut_ = true;
  if (!inspector_) return {};
  return InspectorArea(lines_, shown, windowW, windowH);
}

void ViewerControls::Draw(const PixelRows& canvas, const WindowArea&, const PictureLayout& shown) {
  DrawInspector(lines_, canvas, shown);
}

void ViewerControls::DrawStarted(int slot) {
  drawing_.push_back(slot);
  drawStart_ = Clock::now();
}

void ViewerControls::DrawEnded(int) { drawTime_ += Clock::now() - drawStart_; }

void ViewerControls::OnViewerKey(ViewerKey key) {
  switch (key) {
    case ViewerKey::kPause:
      paused_ = !paused_;
      music_.SetPaused(paused_);
      break;
    case ViewerKey::kScreenshot:
      // After a seek key, the frame the seek will show.
      if (!moves_.empty()) {
        if (screenshotCuts_.empty() || screenshotCuts_.back() != moves_.size()) screenshotCuts_.push_back(moves_.size());
        return;
      }
      SaveScreenshot();
      return;
    case ViewerKey::kInspector:
      inspector_ = !inspector_;
      break;
    case ViewerKey::kLouder:
      music_.SetVolume(std::min(100, music_.Volume() + kVolumeStep));
      break;
    case ViewerKey::kQuieter:
      music_.SetVolume(std::max(0, music_.Volume() - kVolumeStep));
      break;
    case ViewerKey::kPreviousChapter: AskFor(SeekMove::kPreviousChapter); return;
    case ViewerKey::kNextChapter: AskFor(SeekMove::kNextChapter); return;
    case ViewerKey::kSeekForward: AskFor(SeekMove::kForward); return;
    case ViewerKey::kSeekBack: AskFor(SeekMove::kBack); return;
    case ViewerKey::kSeekStart: AskFor(SeekMove::kStart); return;
    // A frame on or back means something only while the show stands.
    case ViewerKey::kFrameForward:
      if (paused_) AskFor(SeekMove::kFrameForward);
      return;
    case ViewerKey::kFrameBack:
      if (paused_) AskFor(SeekMove::kFrameBack);
      return;
  }
  if (inspector_) RefreshInspector();
  // Seen at once even while the show is held.
  if (key == ViewerKey::kInspector || inspector_) window_.RequestRedraw();
}

void ViewerControls::OnViewerKeyRepeat(ViewerKey key) {
  switch (key) {
    case ViewerKey::kLouder:
    case ViewerKey::kQuieter: OnViewerKey(key); return;
    case ViewerKey::kPreviousChapter:
    case ViewerKey::kNextChapter:
    case ViewerKey::kSeekForward:
    case ViewerKey::kSeekBack:
    case ViewerKey::kFrameForward:
    case ViewerKey::kFrameBack: {
      const Clock::time_point now = Clock::now();
      if (now - lastRepeat_ < std::chrono::milliseconds(kSeekRepeatMs)) return;
      lastRepeat_ = now;
      OnViewerKey(key);
      return;
    }
    default: return;
  }
}

void ViewerControls::AskFor(SeekMove move) {
  if (moves_.size() < kMaxPendingMoves) moves_.push_back(move);
}

void ViewerControls::TakeMoves(std::vector<SeekMove>& moves) {
  moves.clear();
  if (screenshotCuts_.empty()) {
    moves.swap(moves_);
    return;
  }
  // Seek keys after an F12 wait for the next pass, so that the frame saved
  // is the one the keys before it lead to, however late the driver comes.
  const std::size_t cut = screenshotCuts_.front();
  screenshotCuts_.erase(screenshotCuts_.begin());
  for (std::size_t& later : screenshotCuts_) later -= cut;
  moves.assign(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(cut));
  moves_.erase(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(cut));
  screenshotDue_ = true;
}

void ViewerControls::RefreshInspector() {
  shown_.position = music_.Position();
  shown_.seconds = music_.HeardSeconds();
  shown_.volume = music_.Volume();
  shown_.paused = paused_;
  lines_ = InspectorLines(shown_);
}

void ViewerControls::SaveScreenshot() {
  screenshot_.clear();
  if (frame_ == nullptr) return;
  // The frame as it is, and the picture at the size the window shows it.
  const std::vector<std::uint8_t> frame = Rgb565ToRgb(frame_, kScreenPixels);
  const PictureLayout shown =
      laidOut_ ? layout_ : LayoutPicture(kDefaultShownWidth, kDefaultShownHeight, settings_.viewer.scale);
  const int width = std::max(shown.width, 1);
  const int height = std::max(shown.height, 1);
  std::vector<std::uint32_t> enlarged(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  EnlargeFrame(frame_, PixelRows{enlarged.data(), width, width, height},
               EnlargeStyleFor(shown, settings_.viewer.look == LookMode::kCrt));

  const std::filesystem::path folder = ScreenshotFolder(settings_);
  const std::string stamp = "solventia4-" + TimeStamp();
  std::filesystem::path small;
  std::filesystem::path large;
  // Never over an earlier one, however fast the key is pressed. The later
  // ones of a second are numbered after "_", which sorts after the first's
  // ".png" and "-WxH.png", so a folder listed by name keeps the order taken.
  for (int n = 1; n < 100; ++n) {
    char number[8];
    std::snprintf(number, sizeof number, "_%02d", n);
    const std::string base = n == 1 ? stamp : stamp + number;
    small = folder / (base + ".png");
    large = folder / (base + "-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
    // A link counts as taken even when it leads nowhere.
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(small, error)) &&
        !std::filesystem::exists(std::filesystem::symlink_status(large, error))) {
      break;
    }
  }
  const bool smallWritten = WriteNewPng(small, frame, kScreenWidth, kScreenHeight);
  if (!smallWritten || !WriteNewPng(large, RgbOf(enlarged), width, height)) {
    std::error_code error;
    if (smallWritten) std::filesystem::remove(small, error);
    if (messages_ != nullptr) std::fprintf(messages_, "solventia4: cannot save the frame in %s\n", folder.c_str());
    return;
  }
  screenshot_ = {small, large};
  if (messages_ != nullptr) {
    std::fprintf(messages_, "solventia4: saved the frame as %s (320x200) and %s (as shown)\n", small.c_str(),
                 large.c_str());
  }
}

}  // namespace sv
