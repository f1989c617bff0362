// The archive members the effects load at set-up, each defined once with
// the size its draw reads. The effects load through these, the archive
// check (requirements.cpp) accepts by them, and the tests build their
// archives from them. The driver's own pictures are in picture_table.h.
#pragma once

#include <array>

namespace sv {

struct EffectMember {
  const char* name;
  // The size the draw reads. A picture that fails or holds fewer pixels is
  // replaced by a black one of this size; with `atLeast`, larger pictures
  // are read as they are.
  int width;
  int height;
  bool atLeast;
  const char* why;  // where it is shown, for the archive check's messages
};

inline constexpr EffectMember kTunnelTexture{"fdt.jpg", 256, 256, false, "tunnel texture"};
inline constexpr EffectMember kCirclingWindowPicture{"fab.jpg", 640, 400, true, "picture under the circling window"};
inline constexpr EffectMember kSpringRingBackground{"mech.jpg", 320, 200, false, "spring ring background"};
inline constexpr EffectMember kPlasmaBackground{"silver.jpg", 320, 200, false, "plasma background"};
// The two textures the twin planes, the floor, the sectors and the polar
// textures share.
inline constexpr EffectMember kRanzig3Texture{"ranzig3.jpg", 256, 256, false, "texture"};
inline constexpr EffectMember kRanzig2Texture{"ranzig2.jpg", 256, 256, false, "texture"};
inline constexpr EffectMember kCorridorTexture{"fdf.jpg", 256, 256, false, "corridor texture"};
// The full-size pictures above, for whatever goes over all of them.
inline constexpr std::array<EffectMember, 7> kEffectPictures = {
    kTunnelTexture,  kCirclingWindowPicture, kSpringRingBackground, kPlasmaBackground,
    kRanzig3Texture, kRanzig2Texture,        kCorridorTexture};
// The zoom overlay's sprites, which may be any size of at least 2x2.
inline constexpr std::array<EffectMember, 3> kZoomPictures = {{
    {"zm_s4.jpg", 2, 2, true, "zooming picture"},
    {"zm_qrb.jpg", 2, 2, true, "zooming picture"},
    {"zm_vornm.jpg", 2, 2, true, "zooming picture"},
}};

// The fire's palette: an 8-byte header and 256 entries of blue, green and
// red.
struct RawMember {
  const char* name;
  int leastBytes;
  const char* why;
};
inline constexpr RawMember kFirePalette{"fire.col", 8 + 256 * 3, "fire palette"};

}  // namespace sv
