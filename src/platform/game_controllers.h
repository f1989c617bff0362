// Game controllers (SDL's game controller interface), opened as they are
// plugged in and closed as they go, their buttons read as the viewer's
// keys: A or Start pause, B or Back end the show, Y the inspector, the
// shoulder buttons the previous and next chapter, the d-pad the volume.
#pragma once

#include <optional>
#include <vector>

union SDL_Event;
struct _SDL_GameController;

namespace sv {

enum class ControllerAction { kPause, kEnd, kInspector, kPreviousChapter, kNextChapter, kLouder, kQuieter };

// What a button (an SDL_GameControllerButton) does; nothing for the others.
std::optional<ControllerAction> ControllerActionOf(int button);

class GameControllers {
 public:
  GameControllers() = default;
  ~GameControllers();
  GameControllers(const GameControllers&) = delete;
  GameControllers& operator=(const GameControllers&) = delete;

  // Brings SDL's game controllers up (those plugged in arrive as events);
  // false when SDL cannot, which leaves the show without them.
  bool Start();
  void Stop();
  // Opens and closes controllers as they come and go; a button pressed is
  // the action returned.
  std::optional<ControllerAction> Handle(const SDL_Event& event);

 private:
  bool started_ = false;
  std::vector<_SDL_GameController*> open_;
};

}  // namespace sv
