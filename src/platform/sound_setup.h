// The sound kit's set-up screen: pick the output and the mixing options in
// the terminal before the show starts.
#pragma once

#include <string>
#include <vector>

#include "platform/sound_choice.h"
#include "platform/terminal.h"

namespace sv {

// The screen's state, apart from the terminal. Up and Down move between the
// device, the mixing rate and the channels; Left and Right change the one
// the cursor is on. Return twice starts, Esc twice quits; any other key in
// between takes the first press back.
class SoundSetupScreen {
 public:
  enum class Outcome { kStay, kStart, kQuit };
  enum class Field { kDevice, kRate, kChannels };

  // `outputs` are the sound outputs' names; the list offered is auto-detect,
  // those outputs, then no sound.
  SoundSetupScreen(const std::vector<std::string>& outputs, const SoundChoice& start);

  Outcome Handle(Key key);
  const SoundChoice& Choice() const { return choice_; }
  Field Cursor() const { return cursor_; }
  // The whole screen, drawn from its top-left corner.
  std::string Render() const;

 private:
  void Change(int step);

  std::vector<std::string> devices_;  // the values stored in SoundChoice::device
  std::vector<std::string> labels_;
  std::vector<int> rates_;
  SoundChoice choice_;
  std::size_t deviceIndex_ = 0;
  std::size_t rateIndex_ = 0;
  Field cursor_ = Field::kDevice;
  Key pending_ = Key::kOther;  // kReturn or kEscape after a first press
};

// Runs the screen on a terminal until it is left. True with `choice` updated
// when the user starts; false when the user quits or the input ends.
bool RunSoundSetup(int inFd, int outFd, const std::vector<std::string>& outputs, SoundChoice& choice);

}  // namespace sv
