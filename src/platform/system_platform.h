// The real machine's services: an SDL2 window and keyboard, libxmp music
// through SDL audio, the terminal as the console, a sleeping clock.
#pragma once

#include <memory>

#include <vector>

#include "platform/info_overlay.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace sv {

class SystemPlatform {
 public:
  explicit SystemPlatform(const Settings& settings);
  ~SystemPlatform();
  SystemPlatform(const SystemPlatform&) = delete;
  SystemPlatform& operator=(const SystemPlatform&) = delete;

  Platform& Services();
  // The viewer's inspector, told about the show's draw steps.
  DrawWatch& Draws();
  // The show's chapters, for the inspector's list.
  void SetChapters(std::vector<InspectorChapter> chapters);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv
