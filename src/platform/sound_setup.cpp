/*
 * Lets the user pick sound options with the keyboard in a full-screen terminal view. RunSoundSetup
 * owns the terminal and loops: it draws what Render returns, waits for a key and passes it to
 * Handle, until the outcome is no longer kStay. SoundSetupScreen does no input or output, so it
 * can be driven by keys alone. Its indexes and choice_ describe the same selection twice and have
 * to be changed together, as the constructor and Change do.
 */
#include "platform/sound_setup.h"

#include <algorithm>

namespace sv {
namespace {

// The common rates, lowest first: Left lowers, Right raises.
constexpr int kOfferedRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

// Alternate screen and hidden cursor while the screen is up.
constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l";
// Undoes kEnterScreen in reverse order: the cursor is shown again, then the normal screen comes
// back.
constexpr std::string_view kLeaveScreen = "\x1b[?25h\x1b[?1049l";

}  // namespace

// devices_ and labels_ run in parallel, so one index serves both and every entry must be pushed to
// each. With two outputs, index 0 is auto-detect, 1 and 2 are the outputs and 3 is no sound.
SoundSetupScreen::SoundSetupScreen(const std::vector<std::string>& outputs, const SoundChoice& start) : choice_(start) {
  devices_.emplace_back(SoundChoice::kAuto);
  labels_.emplace_back("Auto-detect");
  for (const std::string& name : outputs) {
    devices_.push_back(name);
    labels_.push_back(name);
  }
  devices_.emplace_back(SoundChoice::kNone);
  labels_.emplace_back("No sound");

  // A device that is gone since the last run falls back to auto-detect.
  const auto device = std::find(devices_.begin(), devices_.end(), choice_.device);
  deviceIndex_ = device == devices_.end() ? 0 : static_cast<std::size_t>(device - devices_.begin());
  // Written back so that choice_ names the entry that is marked, also after the fallback.
  choice_.device = devices_[deviceIndex_];

  rates_.assign(std::begin(kOfferedRates), std::end(kOfferedRates));
  // A stored rate outside the usual list is offered as well, or opening the screen would lose it:
  // 12000 lands between 11025 and 16000. Sorting keeps Left and Right going down and up, and the
  // index is looked up afterwards because sorting moves entries.
  if (std::find(rates_.begin(), rates_.end(), choice_.mixRate) == rates_.end()) {
    rates_.push_back(choice_.mixRate);
    std::sort(rates_.begin(), rates_.end());
  }
  rateIndex_ = static_cast<std::size_t>(std::find(rates_.begin(), rates_.end(), choice_.mixRate) - rates_.begin());
}

void SoundSetupScreen::Change(int step) {
  auto move = [step](std::size_t index, std::size_t size) {
    const long count = static_cast<long>(size);
    // Adding the count first keeps the sum from going negative: from index 0 of 4, a step of -1
    // gives (0 + 4 - 1) % 4 = 3, so the device list wraps around.
    return static_cast<std::size_t>((static_cast<long>(index) + count + step) % count);
  };
  switch (cursor_) {
    case Field::kDevice:
      deviceIndex_ = move(deviceIndex_, devices_.size());
      choice_.device = devices_[deviceIndex_];
      break;
    case Field::kRate:
      // A rate stops at either end rather than jumping across.
      if (step < 0 && rateIndex_ == 0) break;
      if (step > 0 && rateIndex_ + 1 == rates_.size()) break;
      rateIndex_ = move(rateIndex_, rates_.size());
      choice_.mixRate = rates_[rateIndex_];
      break;
    case Field::kChannels:
      // With two states, Left and Right both toggle.
      choice_.stereo = !choice_.stereo;
      break;
  }
}

SoundSetupScreen::Outcome SoundSetupScreen::Handle(Key key) {
  // The end of input quits at once, since no second press could follow.
  if (key == Key::kEnd) return Outcome::kQuit;
  if (key == Key::kReturn || key == Key::kEscape) {
    // Return then Esc does not quit: Esc becomes the pending key and needs its own second press.
    if (pending_ == key) return key == Key::kReturn ? Outcome::kStart : Outcome::kQuit;
    pending_ = key;
    return Outcome::kStay;
  }
  // Cleared before the key is acted on, so even a key that does nothing here cancels a first
  // Return or Esc.
  pending_ = Key::kOther;
  switch (key) {
    case Key::kUp:
      if (cursor_ == Field::kRate) cursor_ = Field::kDevice;
      else if (cursor_ == Field::kChannels) cursor_ = Field::kRate;
      break;
    case Key::kDown:
      if (cursor_ == Field::kDevice) cursor_ = Field::kRate;
      else if (cursor_ == Field::kRate) cursor_ = Field::kChannels;
      break;
    case Key::kLeft: Change(-1); break;
    case Key::kRight: Change(1); break;
    default: break;
  }
  return Outcome::kStay;
}

std::string SoundSetupScreen::Render() const {
  auto cursor = [this](Field field) { return cursor_ == field ? std::string(" > ") : std::string("   "); };
  // Moves the cursor home and clears the screen. Lines end in "\r\n" because a raw terminal may
  // not return to the first column on "\n" alone.
  std::string text = "\x1b[H\x1b[2J";
  text += "  solventia 4 - sound set-up\r\n\r\n";
  text += cursor(Field::kDevice) + "Sound device\r\n";
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    text += std::string("      ") + (i == deviceIndex_ ? "(*) " : "( ) ") + labels_[i] + "\r\n";
  }
  text += "\r\n";
  text += cursor(Field::kRate) + "Mixing rate   < " + std::to_string(choice_.mixRate) + " Hz >\r\n";
  text += cursor(Field::kChannels) + "Output        < " + (choice_.stereo ? "stereo" : "mono") + " >\r\n";
  text += "\r\n  Up/Down: field   Left/Right: change   Return twice: start   Esc twice: quit\r\n";
  if (pending_ == Key::kReturn) text += "  Press Return again to start.\r\n";
  if (pending_ == Key::kEscape) text += "  Press Esc again to quit.\r\n";
  return text;
}

bool RunSoundSetup(int inFd, int outFd, const std::vector<std::string>& outputs, SoundChoice& choice) {
  SoundSetupScreen screen(outputs, choice);
  RawTerminalMode raw(inFd, outFd, kLeaveScreen, kEnterScreen);
  // A terminal that refuses raw mode cannot show the screen: start as chosen.
  if (!raw.Active()) return true;
  WriteAll(outFd, kEnterScreen);
  KeyReader keys(inFd);
  SoundSetupScreen::Outcome outcome = SoundSetupScreen::Outcome::kStay;
  while (outcome == SoundSetupScreen::Outcome::kStay) {
    WriteAll(outFd, screen.Render());
    const Key key = keys.Next();
    // Continued after Ctrl+Z, or resized: the screen is drawn again,
    // nothing changes.
    if (key == Key::kResumed) continue;
    outcome = screen.Handle(key);
  }
  if (outcome == SoundSetupScreen::Outcome::kQuit) return false;
  // Copied on a start alone; after quitting the caller's choice is unchanged.
  choice = screen.Choice();
  return true;
}

}  // namespace sv
