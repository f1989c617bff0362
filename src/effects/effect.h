// What every effect's set-up step is lent by the driver.
#pragma once

#include "assets/pictures.h"
#include "common/frame.h"
#include "common/random.h"

namespace sv {

struct SetupEnv {
  Random& random;                 // the show's one random sequence
  const PictureSource& pictures;  // the archive and where loaders complain
};

// The driver's two fade counters, read by the floor's fade-in (slot 10) and
// by the closing fade.
struct FadeCounters {
  std::int32_t fadeInLevel = 0;
  std::int32_t endFadeLevel = 0;
};

}  // namespace sv
