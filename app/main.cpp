// solventia4: the show.
#include "driver/show.h"
#include "platform/system_platform.h"

int main(int argc, char** argv) {
  sv::SystemPlatform platform;
  return sv::RunShow(argc, argv, platform.Services());
}
