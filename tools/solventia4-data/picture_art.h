// The drawing of each picture; pictures.cpp lists them under their names.
#pragma once

#include "picture_canvas.h"
#include "picture_text.h"

namespace sv::data {

// Procedural surfaces (picture_surfaces.cpp). The 256 x 256 tiles wrap
// seamlessly both ways.
Canvas DrawTunnelPanels();   // fdt.jpg
Canvas DrawCorridorBricks(); // fdf.jpg
Canvas DrawSlime();          // ranzig2.jpg
Canvas DrawCells();          // ranzig3.jpg
Canvas DrawGears();          // mech.jpg
Canvas DrawTreadPlate();     // silver.jpg
Canvas DrawFractal();        // fab.jpg, 640 x 400

// Title cards, logos and text (picture_cards.cpp).
Canvas DrawGroupCard(Typesetter& type);                 // plimsic.jpg
Canvas DrawBeatWord(Typesetter& type, int which);       // we, call, it, vmach: 0..3
Canvas DrawTitleCard(Typesetter& type);                 // streep.jpg
Canvas DrawFogCard(Typesetter& type);                   // qrb-fog.jpg
Canvas DrawDedication(Typesetter& type);                // brandt!.jpg
Canvas DrawGreeting(Typesetter& type, int which);       // greet01..greet16: 1..16
// The letters' coverage of a greeting, where DrawGreeting draws them, the
// size of the greeting: for measuring how they stand off what is around.
Map GreetingLetters(Typesetter& type, int which);
Canvas DrawOverlayLine(Typesetter& type, int which);    // 1.jpg .. 11.jpg: 1..11
Canvas DrawZoomMark(Typesetter& type, int which);       // zm_s4, zm_qrb, zm_vornm: 0..2

// The show's mark, "s4" in a broken ring, as coverage in a square of `size`.
Map ShowMark(Typesetter& type, int size);
// The QRB mark, the letters in a rounded frame, as coverage of width x height.
Map QrbMark(Typesetter& type, int width, int height);

}  // namespace sv::data
