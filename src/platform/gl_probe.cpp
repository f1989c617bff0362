/*
 * Finds out whether OpenGL draws on a GPU or on the CPU, by its renderer string or by the device
 * nodes present. GlProbe asks in a forked child, which answers with one byte on a pipe; Start
 * forks, and Take or the destructor collects the child and closes the pipe. The other functions
 * ask in the calling process.
 */
#include "platform/gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace sv {
namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER

// The probe's answers on its pipe.
constexpr char kProbeSoftware = 's';
constexpr char kProbeHardware = 'h';
constexpr int kProbePatienceMs = 3000;

// Whether the current OpenGL context's renderer string names a software
// rasteriser; false when it cannot be asked.
bool CurrentGlOnTheCpu() {
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  return getString != nullptr && SoftwareGlRenderer(reinterpret_cast<const char*>(getString(kGlRenderer)));
}

// In the probe's child: what OpenGL runs on here, asked of a hidden window.
[[noreturn]] void AnswerProbe(int answer) {
  const int quiet = ::open("/dev/null", O_WRONLY);
  if (quiet >= 0) ::dup2(quiet, 1);  // the console is the show's own
  // The child inherits the parent's signal handling. Defaults let these signals end it, and the
  // hint must come before SDL starts to keep SDL's own handlers out.
  for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  char result = kProbeHardware;  // when unsure, the show tries a renderer itself
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window != nullptr && GlRunsOnTheCpu(window)) result = kProbeSoftware;
  }
  (void)!::write(answer, &result, 1);
  ::_exit(0);
}

}  // namespace

bool SoftwareGlRenderer(const char* glRenderer) {
  if (glRenderer == nullptr) return false;
  std::string name(glRenderer);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"llvmpipe", "softpipe", "swrast", "software rasterizer"}) {
    if (name.find(word) != std::string::npos) return true;
  }
  return false;
}

bool MayHaveGpu() {
  // With `error` passed, a missing /dev/dri gives no entries instead of an exception.
  std::error_code error;
  for (const char* node : {"/dev/nvidiactl", "/dev/nvidia0", "/dev/dxg"}) {
    if (std::filesystem::exists(node, error)) return true;
  }
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

bool GlRunsOnTheCpu(SDL_Window* window) {
  // SDL makes the new context current, which glGetString needs to answer.
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (context == nullptr) return false;  // the renderer will find out
  const bool software = CurrentGlOnTheCpu();
  SDL_GL_MakeCurrent(window, nullptr);
  SDL_GL_DeleteContext(context);
  return software;
}

bool OpenGlFamily(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // Six letters are compared, so "opengles2" passes as well as "opengl".
  return SDL_GetRendererInfo(renderer, &info) == 0 && info.name != nullptr && std::strncmp(info.name, "opengl", 6) == 0;
}

bool RendersOnTheCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // A renderer that cannot be described counts as drawing on the CPU.
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if ((info.flags & SDL_RENDERER_SOFTWARE) != 0 || (info.name != nullptr && std::strcmp(info.name, "software") == 0)) {
    return true;
  }
  return OpenGlFamily(renderer) && CurrentGlOnTheCpu();
}

GlProbe::~GlProbe() {
  if (pid_ < 0) return;
  ::kill(pid_, SIGKILL);
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::close(answer_);
}

void GlProbe::Start() {
  if (pid_ >= 0) return;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Empties the stdio buffers before the fork, so the child holds no copy of pending text that
  // could be printed twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    AnswerProbe(fds[1]);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = child;
  answer_ = fds[0];
}

std::optional<bool> GlProbe::Take() {
  if (pid_ < 0) return std::nullopt;
  std::optional<bool> software;
  pollfd ready{answer_, POLLIN, 0};
  char answer = 0;
  // Start closed the parent's write end, so a child that dies silently ends the poll early and
  // read returns 0, leaving `software` empty.
  if (::poll(&ready, 1, kProbePatienceMs) == 1 && ::read(answer_, &answer, 1) == 1) {
    software = answer == kProbeSoftware;
  }
  // The child may still be running, and waitpid would block on it. The crash test below leaves
  // SIGKILL out, so a probe ended here for lateness stays without an answer, while one that died
  // of SIGSEGV counts as software.
  if (!software) ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // A probe that crashed in the GL driver: the show would too.
  if (!software && WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL) software = true;
  ::close(answer_);
  // The pid has been collected and may be reused by the system, so the destructor must not signal
  // it.
  pid_ = -1;
  answer_ = -1;
  return software;
}

}  // namespace sv
