// Runs the real show binary over the real platform in a folder of fixture
// data and checks what a user would see: the console bytes, the exit status
// and, under an X server, that the window shows a picture and ESC ends it.
//
//   solventia4-e2e signal SHOW   (headless: offscreen video, no sound device)
//   solventia4-e2e x11 SHOW      (run under xvfb-run)
//   solventia4-e2e limits SHOW   (under xvfb-run, with caps on the address space)
//   solventia4-e2e sizes SHOW    (under xvfb-run on a 1280x1024 screen, openbox on the path)
//   solventia4-e2e seek SHOW     (under xvfb-run, over the build's data and capture tool)
//
// Exit status 0 passed, 1 failed.
#include <png.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/frame.h"
#include "driver/schedule.h"
#include "driver/show.h"
#include "support/driver_doubles.h"
#include "support/fixture.h"
#include "support/subprocess.h"
#include "support/xm_fixture.h"

namespace {

namespace fs = std::filesystem;

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (ok) return;
  ++failures;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
}

std::string Visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else {
      out += c;
    }
  }
  return out;
}

const std::string kBanner =
    "\r\nA PLIMSIC production in the year two thousand twenty-six\r\n\n\n\n"
    ":: P :: L :: I :: M :: S :: I :: C :: :: V :: O :: R :: N ::\r\n"
    "                    s o l v e n t i a  4\r\n\n\n\n";

std::string BootText() {
  std::string text;
  for (const sv::BootLine& line : sv::kBootLines) {
    text += std::string(line.text) + std::string(static_cast<std::size_t>(line.dots), '.') + "done\r\n";
  }
  return text;
}

const std::string kLoading = "Initalizing queue(s)" + std::string(15, '.') + "\r\nLoading VureZorirar" +
                             std::string(35, '.') + "\r\nLoading xmfile\r\nUploading samples\r\n";
const std::string kClosing =
    "The VornMachine demo system by PLIMSIC, 2026\r\n"
    "\r\nNever mind the VornMachine, just mind its impact on you...\r\n";
const std::string kPictureModeLine = "\r\nGlowy (Brandt Kesselwig) says: U just experienced Solvendeus 4 :)\r\n";

// The show's data and a sound set-up that asks for no device. The music
// reaches the fog picture after two rows and stays there for seconds.
void MakeShowFolder(const sv::test::TempDir& dir) {
  sv::WriteArchive(dir.File("pvorn.qpk"), sv::test::ShowArchiveMembers());
  sv::test::XmShape shape;
  shape.orderList = {0, 1, 1, 1, 1, 1};
  shape.patternRows = {2, 128};
  shape.speed = 3;
  shape.bpm = 125;
  sv::test::WriteFile(dir.File("pump2.xm"), sv::test::TinyXm(shape));
  fs::create_directories(dir.Path() / "config" / "solventia4");
  sv::test::WriteFile(dir.File("config/solventia4/sound.conf"), std::string("device=none\n"));
}

// The show as a child process with its console on a pipe.
// With `limitKiB`, under that cap on its address space (ulimit -v).
rlim_t g_limitKiB = 0;
void LimitAddressSpace() {
  if (g_limitKiB == 0) return;
  const rlimit limit{g_limitKiB * 1024, g_limitKiB * 1024};
  if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
}

class ShowProcess {
 public:
  ShowProcess(const std::string& show, const sv::test::TempDir& dir, const std::vector<std::string>& args,
              bool offscreen, rlim_t limitKiB = 0, const std::string& hz = "")
      : child_(Args(show, args), Setup(dir, offscreen, limitKiB, hz)) {}

  // Reads the console until `text` has appeared or the show closed it.
  bool ReadUntil(const std::string& text, std::chrono::seconds patience) { return child_.ReadUntil(text, patience); }
  bool ReadToEnd(std::chrono::seconds patience) { return ReadUntil("", patience); }
  void CloseConsole() { child_.CloseOutput(); }
  void Signal(int number) { child_.Signal(number); }
  int Wait() { return child_.Wait(); }
  const std::string& Console() const { return child_.Output(); }

 private:
  static sv::test::ChildSetup Setup(const sv::test::TempDir& dir, bool offscreen, rlim_t limitKiB,
                                    const std::string& hz) {
    g_limitKiB = limitKiB;
    return {dir.Path(), "/dev/null", dir.File("show.err"),
            {{"XDG_CONFIG_HOME", dir.File("config")},
             {"SDL_VIDEODRIVER", offscreen ? "offscreen" : ""},
             {"SOLVENTIA_HZ", hz}},
            &LimitAddressSpace};
  }
  static std::vector<std::string> Args(const std::string& show, const std::vector<std::string>& args) {
    std::vector<std::string> all = {show};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  sv::test::ChildProcess child_;
};

void ExpectConsole(const std::string& got, const std::string& expected, const std::string& name) {
  Check(got == expected, name + ": console bytes differ\n--- got:\n" + Visible(got) + "\n--- expected:\n" +
                             Visible(expected));
}

// The show's status is 1 on every path, so a sanitizer's report (a leak, a
// fault) shows only on its error stream: none may be there.
void CheckErrorStream(const sv::test::TempDir& dir, const std::string& name) {
  const auto bytes = sv::test::ReadFile(dir.File("show.err"));
  const std::string errors(bytes.begin(), bytes.end());
  Check(errors.find("Sanitizer") == std::string::npos && errors.find("runtime error:") == std::string::npos,
        name + ": a sanitizer reported\n" + errors);
}

// Headless runs ended by SIGTERM, which the show takes as ESC, and by
// SIGHUP (its terminal closed), which it takes as SIGTERM.
void SignalRuns(const std::string& show) {
  struct Case {
    std::vector<std::string> args;
    int signal;
    std::string expected;
    std::string hz = "";  // SOLVENTIA_HZ
  };
  const std::vector<Case> cases = {
      {{"/n"}, SIGTERM, kBanner + kLoading + kClosing},
      {{}, SIGTERM, kBanner + BootText() + kLoading + kClosing},
      {{"/h"}, SIGTERM, kBanner + BootText() + kLoading + kClosing + kPictureModeLine},
      {{"/n"}, SIGHUP, kBanner + kLoading + kClosing},
      // One frame every 50 s: the frame wait ends on the signal.
      {{"/n"}, SIGTERM, kBanner + kLoading + kClosing, "0.02"},
  };
  for (const Case& c : cases) {
    const std::string name = "run with " + (c.args.empty() ? std::string("no switch") : c.args[0]) +
                             (c.hz.empty() ? "" : " at " + c.hz + " Hz") + " ended by " +
                             (c.signal == SIGHUP ? "SIGHUP" : "SIGTERM");
    sv::test::TempDir dir;
    MakeShowFolder(dir);
    ShowProcess process(show, dir, c.args, true, 0, c.hz);
    const bool started = process.ReadUntil("Uploading samples\r\n", std::chrono::seconds(120));
    Check(started, name + ": the show never got to its music\n" + Visible(process.Console()));
    // Let it show a few frames first.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    process.Signal(c.signal);
    // Wide: it takes well under a second; a hang or a wait for the next frame
    // is what fails.
    Check(process.ReadToEnd(std::chrono::seconds(30)), name + ": the show did not end after the signal");
    Check(process.Wait() == 1, name + ": exit status is not 1");
    ExpectConsole(process.Console(), c.expected, name);
    CheckErrorStream(dir, name);
  }

  // The console read only as far as the banner, as `| head -c 100` does:
  // the show's later writes fail and it runs on until SIGTERM, instead of
  // dying of SIGPIPE part-way through its start-up.
  sv::test::TempDir dir;
  MakeShowFolder(dir);
  ShowProcess process(show, dir, {"/n"}, true);
  Check(process.ReadUntil("s o l v e n t i a  4", std::chrono::seconds(120)), "a closed console: no banner");
  process.CloseConsole();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  process.Signal(SIGTERM);
  Check(process.Wait() == 1, "a closed console: the show did not end with status 1 (killed by SIGPIPE?)");
}

// How many pixels of a screenshot are not black.
long LitPixels(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return -1;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
  long lit = 0;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) lit += (rgb[i] | rgb[i + 1] | rgb[i + 2]) > 16;
  return lit;
}

int Run(const std::vector<std::string>& args) {
  sv::test::ChildProcess child(args, {});
  child.ReadUntil("", std::chrono::minutes(5));
  return child.Wait();
}

// A windowed run on an X server: the picture is on screen, ESC ends it.
void WindowRun(const std::string& show) {
  if (!std::getenv("DISPLAY")) {
    Check(false, "no DISPLAY: run this under xvfb-run");
    return;
  }
  sv::test::TempDir dir;
  MakeShowFolder(dir);
  // The data builder's icon, found beside the data as in the build folder.
  fs::copy_file(sv::test::BuildDir() / "solventia4.png", dir.Path() / "solventia4.png");
  ShowProcess process(show, dir, {"/n"}, false);
  Check(process.ReadUntil("Uploading samples\r\n", std::chrono::seconds(120)),
        "the windowed show never got to its music\n" + Visible(process.Console()));
  const std::string shot = dir.File("shot.png");
  long lit = 0;
  for (int attempt = 0; attempt < 60 && lit <= 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (Run({"import", "-window", "root", shot}) == 0) lit = LitPixels(shot);
  }
  Check(lit > 1000, "the screen stayed black (" + std::to_string(lit) + " lit pixels)");
  std::printf("screenshot: %ld pixels not black\n", lit);
  const sv::test::ProgramRun icon = sv::test::RunProgramIn(dir.Path(), {"xprop", "-name", "solventia 4", "_NET_WM_ICON"});
  Check(icon.out.find("Icon (128 x 128)") != std::string::npos,
        "the window has no 128x128 icon: " + icon.out.substr(0, 200) + icon.err);
  Run({"xdotool", "search", "--name", "solventia 4", "windowfocus", "--sync", "key", "Escape"});
  const bool ended = process.ReadToEnd(std::chrono::seconds(30));
  if (!ended) process.Signal(SIGTERM);
  Check(ended, "ESC did not end the show");
  Check(process.Wait() == 1, "exit status is not 1");
  ExpectConsole(process.Console(), kBanner + kLoading + kClosing, "windowed run");
  CheckErrorStream(dir, "windowed run");
}

// Windowed runs under caps on the address space: each either shows its
// frames and ends with the closing texts when told to, or ends early with
// "not enough memory"; none crashes.
void LimitedRuns(const std::string& show) {
  if (!std::getenv("DISPLAY")) {
    Check(false, "no DISPLAY: run this under xvfb-run");
    return;
  }
  int shown = 0;
  for (const rlim_t kib : {50'000, 70'000, 100'000, 200'000, 400'000, 800'000}) {
    const std::string name = "under ulimit -v " + std::to_string(kib);
    sv::test::TempDir dir;
    MakeShowFolder(dir);
    ShowProcess process(show, dir, {"/n"}, false, kib);
    if (process.ReadUntil("Uploading samples\r\n", std::chrono::seconds(120))) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      process.Signal(SIGTERM);
    }
    Check(process.ReadToEnd(std::chrono::seconds(60)), name + ": the show did not end");
    const int status = process.Wait();
    const std::string& console = process.Console();
    if (status == 127 && console.empty()) {
      // The system's loader could not map the libraries: the show never ran.
      std::printf("%s: too small to load the program at all\n", name.c_str());
      continue;
    }
    Check(status == 1, name + ": exit status " + std::to_string(status) + ", not 1");
    const bool closed = console.size() >= kClosing.size() &&
                        console.compare(console.size() - kClosing.size(), kClosing.size(), kClosing) == 0;
    const std::string shortage = "not enough memory\r\n";
    const bool short_ = console.size() >= shortage.size() &&
                        console.compare(console.size() - shortage.size(), shortage.size(), shortage) == 0;
    Check(closed || short_, name + ": ended with neither the closing texts nor \"not enough memory\"\n" +
                                Visible(console));
    shown += closed;
  }
  // The larger caps leave room for the whole show.
  Check(shown >= 3, "only " + std::to_string(shown) + " of the limited runs got to the end of their show");
}

// The window's size from the command line: as asked, fullscreen (with a
// window manager, so that the window really takes the screen), and too
// large for the screen (fitted, with a warning).
void SizeRuns(const std::string& show) {
  if (!std::getenv("DISPLAY")) {
    Check(false, "no DISPLAY: run this under xvfb-run");
    return;
  }
  struct Case {
    std::vector<std::string> args;
    std::string geometry;
    bool windowManager;
    std::string warning;  // on the error stream
  };
  const std::vector<Case> cases = {
      {{"/n", "--window", "640x480"}, "640x480", false, ""},
      {{"--fullscreen", "/n"}, "1280x1024", true, ""},
      {{"/n", "--window=2560x1920"}, "1280x960", false,
       "solventia4: the window 2560x1920 is larger than the screen (1280x1024): opened at 1280x960"},
  };
  for (const Case& c : cases) {
    const std::string name = "a run with " + c.args[0] + " " + c.args[1];
    std::optional<sv::test::ChildProcess> manager;
    if (c.windowManager) manager.emplace(std::vector<std::string>{"openbox", "--sm-disable"}, sv::test::ChildSetup{});
    sv::test::TempDir dir;
    MakeShowFolder(dir);
    ShowProcess process(show, dir, c.args, false);
    Check(process.ReadUntil("Uploading samples\r\n", std::chrono::seconds(120)),
          name + ": the show never got to its music\n" + Visible(process.Console()));
    // The window manager may take a moment to make it fullscreen.
    std::string geometry;
    for (int attempt = 0; attempt < 40 && geometry.find(c.geometry) == std::string::npos; ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      geometry = sv::test::RunProgramIn(dir.Path(), {"xdotool", "search", "--name", "solventia 4", "getwindowgeometry"}).out;
    }
    Check(geometry.find("Geometry: " + c.geometry) != std::string::npos, name + ": the window is not " + c.geometry +
                                                                            ":\n" + geometry);
    process.Signal(SIGTERM);
    Check(process.ReadToEnd(std::chrono::seconds(30)), name + ": the show did not end");
    Check(process.Wait() == 1, name + ": exit status is not 1");
    const auto bytes = sv::test::ReadFile(dir.File("show.err"));
    const std::string errors(bytes.begin(), bytes.end());
    Check(c.warning.empty() ? errors.find("larger than the screen") == std::string::npos
                            : errors.find(c.warning + "\n") != std::string::npos,
          name + ": the error stream is\n" + errors);
    if (manager) {
      manager->Signal(SIGTERM);
      manager->Wait();
    }
  }
}


// Seeks with the window's keys while paused: each frame saved with F12 is
// the capture tool's frame of that place, byte for byte; then Page Down
// past the end ends the show as Esc does.
void SeekRun(const std::string& show) {
  if (!std::getenv("DISPLAY")) {
    Check(false, "no DISPLAY: run this under xvfb-run");
    return;
  }
  sv::test::TempDir dir;
  MakeShowFolder(dir);
  for (const char* name : {"pvorn.qpk", "pump2.xm"}) {
    fs::copy_file(sv::test::BuildDir() / name, dir.Path() / name, fs::copy_options::overwrite_existing);
  }
  fs::create_directories(dir.Path() / "pictures");
  ::setenv("XDG_PICTURES_DIR", dir.File("pictures").c_str(), 1);
  ShowProcess process(show, dir, {"/n"}, false);
  Check(process.ReadUntil("Uploading samples\r\n", std::chrono::seconds(120)),
        "the windowed show never got to its music\n" + Visible(process.Console()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto press = [](const std::string& key) {
    Run({"xdotool", "search", "--name", "solventia 4", "windowfocus", "--sync", "key", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  // The saved frames (not the enlarged pictures beside them).
  auto saved = [&dir] {
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "pictures")) {
      const std::string name = entry.path().filename().string();
      if (name.find('x') == std::string::npos) frames.push_back(entry.path().string());
    }
    std::sort(frames.begin(), frames.end());
    return frames;
  };
  // The frame F12 saves next: waited for (its files are written while a
  // loaded machine gets round to it), and told apart from those before it
  // by being new, since names sort by time only to the second.
  std::vector<std::string> frames;
  auto saveFrame = [&] {
    press("F12");
    for (int attempt = 0; attempt < 300; ++attempt) {
      for (const std::string& name : saved()) {
        if (std::find(frames.begin(), frames.end(), name) == frames.end() && !sv::test::ReadRgbPng(name).empty()) {
          frames.push_back(name);
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  };
  // Paused, then back to the start, so that the chapters counted below do
  // not hang on how far a slow machine had played.
  press("space");
  press("Home");
  // Four chapters on, one by one: the first effect's.
  for (int i = 0; i < 4; ++i) press("Next");
  saveFrame();
  press("period");
  saveFrame();
  Check(frames.size() == 2 && saved().size() == 2, "F12 saved " + std::to_string(saved().size()) + " frames, not 2");

  const sv::test::ProgramRun capture = sv::test::RunProgramIn(
      sv::test::BuildDir(), {(sv::test::BuildDir() / "solventia4-capture").string(), "--from",
                             std::to_string(sv::OrderOf(sv::kChapters[4].Start())) + ":" +
                                 std::to_string(sv::RowOf(sv::kChapters[4].Start())),
                             "--frames", "2", "--no-boot", "--raw", "-"});
  Check(capture.status == 0 && capture.out.size() == 2 * sv::kScreenPixels * 2, "the capture failed: " + capture.err);
  for (std::size_t k = 0; k < frames.size() && capture.status == 0; ++k) {
    std::vector<sv::Pixel> pixels(sv::kScreenPixels);
    std::memcpy(pixels.data(), capture.out.data() + k * pixels.size() * 2, pixels.size() * 2);
    Check(sv::test::ReadRgbPng(frames[k]) == sv::Rgb565ToRgb(pixels.data(), sv::kScreenPixels),
          "saved frame " + std::to_string(k) + " is not the capture's");
  }
  press("space");
  for (int i = 0; i < sv::kChapterCount; ++i) press("Next");
  const bool ended = process.ReadToEnd(std::chrono::seconds(30));
  if (!ended) process.Signal(SIGTERM);
  Check(ended, "Page Down past the end did not end the show");
  Check(process.Wait() == 1, "exit status is not 1");
  ExpectConsole(process.Console(), kBanner + kLoading + kClosing, "seeking run");
  CheckErrorStream(dir, "seeking run");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s signal|x11|limits|sizes|seek SHOW-BINARY\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string show = fs::absolute(argv[2]).string();
  if (mode == "signal") {
    SignalRuns(show);
  } else if (mode == "x11") {
    WindowRun(show);
  } else if (mode == "limits") {
    LimitedRuns(show);
  } else if (mode == "sizes") {
    SizeRuns(show);
  } else if (mode == "seek") {
    SeekRun(show);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  if (failures == 0) std::printf("passed\n");
  return failures == 0 ? 0 : 1;
}
