// solventia4: the show.
#include "driver/show.h"
#include "platform/stop_signal.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  sv::SystemPlatform platform;
  sv::ShowHooks hooks;
  hooks.stopRequested = &sv::StopRequested;
  return sv::RunShow(argc, argv, platform.Services(), hooks);
}
