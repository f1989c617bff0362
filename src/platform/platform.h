// The services the driver needs from the machine it runs on. The show runs
// unchanged over the real ones (an SDL2 window, libxmp through SDL audio,
// the terminal), over the offline capture and over test doubles.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/console.h"
#include "common/frame.h"

namespace sv {

// A 320x200 RGB565 screen with one locked surface whose pixels are the
// FrameBuffer.
class Display {
 public:
  virtual ~Display() = default;
  // Called as a run starts, long before Open, so that a display may start
  // what Open would otherwise wait for while the set-up works. Shows
  // nothing and decides nothing: Open still does.
  virtual void Prepare() {}
  // Opens the 320x200 16-bit console. False when no display can be opened.
  virtual bool Open() = 0;
  // Creates and locks the surface; its pixels stay valid until Unlock.
  virtual FrameBuffer Lock() = 0;
  virtual void Unlock() = 0;
  // Shows the frame; waits for the next tick of the frame clock.
  virtual void Present() = 0;
  virtual void Close() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when ESC was pressed (or the window closed) since the last test.
  virtual bool EscPressed() = 0;
  // Sleeps until ESC is pressed (or the window closed).
  virtual void WaitForEsc() = 0;
};

// The sound kit's configuration record. Times are in 1/65536 s.
struct SoundConfig {
  std::int32_t bufferLength = 8192;  // length of the mixing buffer
  std::int32_t minFree = 0;          // free space before the background refill mixes more
  int mixRate = 44100;
  bool stereo = true;
  bool bits16 = true;
  bool setupScreen = true;  // show the interactive device set-up
};

class SoundKit {
 public:
  virtual ~SoundKit() = default;
  // Brings up the device, showing the set-up screen when asked to. False on
  // failure or when the user quits the screen.
  virtual bool Init(const SoundConfig& config) = 0;
  // Loads an XM module from an open file. False when it is not a module.
  virtual bool LoadModule(std::FILE* file) = 0;
  virtual bool UploadSamples() = 0;
  // Starts playback from order 0, row 0, in the background.
  virtual bool Play() = 0;
  // Order and row of the sound being heard now.
  virtual SongPosition Position() = 0;
  // Moves the playing music to where a playback from the start is at
  // `sample` on the capture clock (kSampleRate a second, platform/
  // offline_music.h): Position() answers from there on, and the music goes
  // on from that sample, or stays where it is while paused. False where the
  // kit cannot seek; the music then goes on as it was.
  virtual bool SeekTo(std::int64_t /*sample*/) { return false; }
  virtual void Stop() = 0;
  virtual void FreeModule() = 0;
  virtual void Close() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void SleepMs(int milliseconds) = 0;
};

// Told about every draw step the show calls, for a viewer who studies the
// show (the window's inspector). Optional: the show runs the same without.
class DrawWatch {
 public:
  virtual ~DrawWatch() = default;
  // `slot` 0-15, or -1 for the closing fade's step.
  virtual void DrawStarted(int slot) = 0;
  virtual void DrawEnded(int slot) = 0;
};

// A move through the show a viewer asks for.
enum class SeekMove {
  kStart,
  kNextChapter,
  kPreviousChapter,  // the start of the chapter shown, once 2 s into it
  kForward,          // 5 s
  kBack,
  kFrameForward,  // one frame, while paused
  kFrameBack,
};

// Where the viewer's seeks come from (the window's keys). Optional: a show
// without it runs as before.
class SeekRequests {
 public:
  virtual ~SeekRequests() = default;
  // The moves asked for since the last call, oldest first; they are taken
  // together as one seek. Empty when there were none.
  virtual void TakeMoves(std::vector<SeekMove>& moves) = 0;
  // A frame of the capture clock asked for before those moves (the page's
  // timeline), which they then go on from; -1 when none was.
  virtual std::int64_t TakeFrame() { return -1; }
  // The frame a seek shows, told before it is presented.
  virtual void Shown(std::int64_t /*frame*/) {}
  // False on a machine without threads (the page): the background work
  // seeking needs is then done a slice at a time between the show's frames.
  virtual bool Threads() const { return true; }
};

// Everything the driver is lent for one run.
struct Platform {
  Console& console;
  Display& display;
  Keyboard& keyboard;
  SoundKit& sound;
  Clock& clock;
  SeekRequests* seeks = nullptr;  // nobody seeks
};

}  // namespace sv
