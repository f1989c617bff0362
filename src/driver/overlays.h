// The driver's own pictures laid into the frame: full-screen cards,
// greeting logos at fixed places and the numbered overlays with black as
// the see-through colour. Nothing is ever written outside the frame and no
// picture is read past its pixels.
#pragma once

#include <array>

#include "assets/picture_table.h"
#include "common/frame.h"

namespace sv {

// (The places are the picture table's: assets/picture_table.h.)

// Copies the picture's first 64000 pixels over the frame, black included.
// A shorter (or empty) picture copies only the pixels it has.
void ShowFullScreenPicture(FrameBuffer frame, const HicolorPicture& picture);

// Copies the picture opaquely at its placement.
void PlacePicture(FrameBuffer frame, const HicolorPicture& picture, const Placement& placement);

// Numbered overlay k (0..10) at its position, pulled in so that it ends
// before column 319 and row 199; pixels of value 0 leave the frame as it is.
void PlaceKeyedOverlay(FrameBuffer frame, const PictureTable& pictures, int k);

}  // namespace sv
