/*
 * Turns SDL's controller events into the viewer's actions and keeps the handles of the controllers
 * it has opened. Start brings the subsystem up, Handle is then fed events, and Stop, which the
 * destructor also runs, gives everything back. Until Start has succeeded, Handle answers nothing
 * and opens nothing.
 */
#include "platform/game_controllers.h"

#include <SDL.h>

#include <algorithm>

namespace sv {

std::optional<ControllerAction> ControllerActionOf(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START: return ControllerAction::kPause;
    case SDL_CONTROLLER_BUTTON_B:
    case SDL_CONTROLLER_BUTTON_BACK: return ControllerAction::kEnd;
    case SDL_CONTROLLER_BUTTON_Y: return ControllerAction::kInspector;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return ControllerAction::kPreviousChapter;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return ControllerAction::kNextChapter;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return ControllerAction::kLouder;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return ControllerAction::kQuieter;
    default: return std::nullopt;
  }
}

GameControllers::~GameControllers() { Stop(); }

bool GameControllers::Start() {
  if (started_) return true;
  started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  return started_;
}

void GameControllers::Stop() {
  // Handles are closed while the subsystem behind them is still up. A second Stop finds an empty
  // list and started_ false, and so does nothing.
  for (SDL_GameController* controller : open_) SDL_GameControllerClose(controller);
  open_.clear();
  if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  started_ = false;
}

std::optional<ControllerAction> GameControllers::Handle(const SDL_Event& event) {
  if (!started_) return std::nullopt;
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      if (SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which)) {
        // Each arrives once, but a controller seen at start-up may be
        // announced again.
        if (std::find(open_.begin(), open_.end(), controller) == open_.end()) {
          open_.push_back(controller);
        } else {
          // SDL hands back the same pointer for a device already open and counts the open, so the
          // extra count is returned here.
          SDL_GameControllerClose(controller);
        }
      }
      return std::nullopt;
    case SDL_CONTROLLERDEVICEREMOVED:
      for (auto it = open_.begin(); it != open_.end(); ++it) {
        // On removal `which` is an instance id, not the device index it is on arrival, so the
        // handles are searched by id.
        if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == event.cdevice.which) {
          SDL_GameControllerClose(*it);
          open_.erase(it);
          break;
        }
      }
      return std::nullopt;
    case SDL_CONTROLLERBUTTONDOWN:
      return ControllerActionOf(event.cbutton.button);
    default:
      return std::nullopt;
  }
}

}  // namespace sv
