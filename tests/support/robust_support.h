// Shared by the robustness tests: the generated archive taken apart, the
// console text a start-up prints when some members fail, and runs of the
// show over a folder of hostile data.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "assets/archive.h"
#include "assets/archive_writer.h"
#include "assets/members.h"
#include "assets/picture_table.h"
#include "assets/requirements.h"
#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/fixture.h"

namespace sv::test {

// The members of an archive in file order, read the way the show reads them.
inline std::vector<ArchiveMember> ReadMembers(const std::string& path) {
  std::vector<ArchiveMember> members;
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  if (!stream) return members;
  while (!std::feof(stream) && !std::ferror(stream)) {
    const MemberHeader header = ScanMemberHeader(stream);
    if (header.name[0] == '\0' || header.size < 0) break;
    ArchiveMember m{header.name, std::vector<std::uint8_t>(static_cast<std::size_t>(header.size))};
    m.data.resize(std::fread(m.data.data(), 1, m.data.size(), stream));
    members.push_back(std::move(m));
  }
  std::fclose(stream);
  return members;
}

// For a child that runs the real show: software drawing and no system EGL,
// which the offscreen driver would otherwise load and unload again at the
// end, leaving the leak checker to blame us for what that library held.
inline void UseSoftwareVideoInThisChild() {
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so", 1);
}

inline std::filesystem::path GeneratedArchive() { return BuildDir() / "pvorn.qpk"; }
inline std::filesystem::path GeneratedMusic() { return BuildDir() / "pump2.xm"; }

inline const MemberRequirement& Requirement(const std::string& name) {
  for (const MemberRequirement& r : ShowMembers()) {
    if (name == r.name) return r;
  }
  static const MemberRequirement none{"", false, 0, 0, 0, 0, ""};
  return none;
}

// The pictures each set-up step loads, in the show's set-up order.
inline const std::vector<std::vector<std::string>>& SetupPictures() {
  static const std::vector<std::vector<std::string>> steps = {
      {},                                                   // ribbons
      {kTunnelTexture.name},                                // tunnel
      {kCirclingWindowPicture.name},                        // circling window
      {kSpringRingBackground.name},                         // spring ring
      {kFirePalette.name},                                  // fire
      {},                                                   // polar plasma
      {kPlasmaBackground.name},                             // picture plasma
      {},                                                   // polar table plasma
      {kRanzig3Texture.name, kRanzig2Texture.name},         // twin planes
      {kRanzig2Texture.name},                               // floor
      {kRanzig3Texture.name},                               // sectors
      {kRanzig3Texture.name, kRanzig2Texture.name},         // polar textures
      {},                                                   // bursts
      {kCorridorTexture.name},                              // corridor
      {kZoomPictures[0].name, kZoomPictures[1].name, kZoomPictures[2].name},  // zoom overlay
  };
  return steps;
}

// What a member that fails prints on the console each time it is loaded.
using FailureText = std::function<std::string(const std::string& member)>;

inline std::string Broken(const std::string&) { return "Error reading jpeg-file\r\n"; }
inline std::string Grey(const std::string&) {
  return "Grayscale images are not supported.\r\nError reading jpeg-file\r\n";
}

// The console text from "Initalizing queue(s)" to "Loading xmfile\r\n" when
// the members in `failing` fail (fire.col: missing or short).
inline std::string LoadingText(const std::set<std::string>& failing, const FailureText& said = Broken) {
  std::string text = "Initalizing queue(s)";
  for (const auto& step : SetupPictures()) {
    for (const std::string& m : step) {
      if (!failing.count(m)) continue;
      text += m == kFirePalette.name ? "fire.col missing or short: missing palette entries are black\r\n" : said(m);
    }
    text += ".";
  }
  text += "\r\nLoading VureZorirar";
  for (const char* m : kPictureMembers) {
    if (failing.count(m)) text += said(m);
    text += ".";
  }
  return text + "\r\nLoading xmfile\r\n";
}

inline const std::string kBannerText =
    "\r\nA PLIMSIC production in the year two thousand twenty-six\r\n\n\n\n"
    ":: P :: L :: I :: M :: S :: I :: C :: :: V :: O :: R :: N ::\r\n"
    "                    s o l v e n t i a  4\r\n\n\n\n";
inline const std::string kClosingText =
    "The VornMachine demo system by PLIMSIC, 2026\r\n"
    "\r\nNever mind the VornMachine, just mind its impact on you...\r\n";

inline std::set<std::string> AllMembers() {
  std::set<std::string> all;
  for (const MemberRequirement& r : ShowMembers()) all.insert(r.name);
  return all;
}

// Song positions that visit every part of the schedule, its title cards,
// greetings and numbered overlays, then its end.
inline std::vector<SongPosition> EveryPartOfTheSchedule() {
  return {300,  520,  593,  609,  611,  613,  616,  700,  1100, 1285, 1295, 1305, 1320, 1335,
          1540, 1560, 1600, 1800, 1820, 1900, 2050, 2070, 2100, 2310, 2330, 2600, 2900, 3080,
          3090, 3100, 3110, 3125, 3200, 3340, 3355, 3365, 3380, 3600, 3900, 4353};
}

struct ShowOutcome {
  int status = -1;
  std::string console;
  std::string errors;  // the loaders' error stream
  std::vector<std::vector<Pixel>> frames;
};

// The whole show in-process over the archive bytes in the current folder:
// every part of the schedule, then three frames of the closing fade and ESC.
inline ShowOutcome RunShowHere(const std::vector<std::string>& args = {"/n"}) {
  FakeMachine machine;
  machine.display.keepFrames = true;
  machine.sound.positions = EveryPartOfTheSchedule();
  machine.keyboard.escAfterFrames = static_cast<int>(machine.sound.positions.size()) - 1 + 3;
  std::vector<const char*> argv = {"solventia4"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  ShowHooks hooks;
  hooks.loaderErrors = std::tmpfile();
  ShowOutcome outcome;
  outcome.status = RunShow(static_cast<int>(argv.size()) - 1, argv.data(), machine.platform, hooks);
  if (hooks.loaderErrors) {
    std::rewind(hooks.loaderErrors);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, hooks.loaderErrors)) > 0) outcome.errors.append(buffer, n);
    std::fclose(hooks.loaderErrors);
  }
  outcome.console = machine.console.Text();
  outcome.frames = std::move(machine.display.frames);
  return outcome;
}

// Every slot drawn directly after the show's own set-up (slots 4 and 6 too,
// which the schedule never picks), two frames each, and the closing fade.
inline std::vector<std::vector<Pixel>> DrawEverySlotHere() {
  Random random;
  NullConsole console;
  auto effects = std::make_unique<ShowEffects>();
  effects->SetupAll(SetupEnv{random, PictureSource{Archive{}, nullptr, nullptr}});
  std::vector<Pixel> pixels(kScreenPixels, 0);
  const FrameBuffer frame(pixels.data(), kScreenPixels);
  std::vector<std::vector<Pixel>> frames;
  FadeCounters counters;
  for (int slot = 0; slot < kEffectSlots; ++slot) {
    for (int i = 0; i < 2; ++i) {
      counters.fadeInLevel = 100 + i;
      effects->Draw(static_cast<Slot>(slot), frame, counters);
      frames.push_back(pixels);
    }
  }
  for (int i = 1; i <= 2; ++i) {
    counters.endFadeLevel = i;
    effects->DrawFadeOut(frame, counters);
    frames.push_back(pixels);
  }
  effects->ReleaseAll();
  return frames;
}

}  // namespace sv::test
