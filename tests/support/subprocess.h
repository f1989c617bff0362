// Programs of the build run as child processes by the tests: standard
// output on a pipe read as it comes, standard input and the error stream
// from and to files, in a folder and an environment of the test's choosing.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "support/fixture.h"

namespace sv::test {

// A sanitizer that reserves its shadow memory up front (AddressSanitizer,
// ThreadSanitizer): no cap on the address space leaves room for it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerShadow = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizerShadow = true;
#else
inline constexpr bool kSanitizerShadow = false;
#endif
#else
inline constexpr bool kSanitizerShadow = false;
#endif

// A cap on a child's address space (ulimit -v), in KiB, set by
// CapAddressSpace as ChildSetup::inChild. The sanitizers reserve terabytes
// of shadow up front, so tests under them cannot use one.
inline rlim_t g_addressSpaceCapKiB = 0;
inline void CapAddressSpace() {
  const rlimit limit{g_addressSpaceCapKiB * 1024, g_addressSpaceCapKiB * 1024};
  if (g_addressSpaceCapKiB > 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
}

// Variables added to (or, with an empty value, removed from) the child's
// environment.
using EnvChanges = std::vector<std::pair<std::string, std::string>>;

struct ChildSetup {
  std::filesystem::path cwd;          // empty: the test's own folder
  std::string input = "/dev/null";    // standard input, a file
  std::string errors{};               // the error stream's file; empty: the test's own
  EnvChanges env{};
  void (*inChild)() = nullptr;        // runs in the child just before exec
  std::string output{};               // standard output's file; empty: the pipe Output() reads
};

// One run of `args` (args[0] a path, or a program on PATH). Killed and
// reaped if still running when it goes.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const ChildSetup& setup) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int in = open(setup.input.c_str(), O_RDONLY);
      const int out = setup.output.empty() ? fds[1] : open(setup.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = setup.errors.empty() ? 2 : open(setup.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || out < 0 || err < 0 || (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0)) _exit(127);
      dup2(in, 0), dup2(out, 1), dup2(err, 2);
      for (const auto& [name, value] : setup.env) {
        if (value.empty()) {
          unsetenv(name.c_str());
        } else {
          setenv(name.c_str(), value.c_str(), 1);
        }
      }
      if (setup.inChild) setup.inChild();
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    out_ = fds[0];
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads standard output until `text` has appeared or, with an empty text,
  // until the child closes it. False when `patience` ran out first (or the
  // child closed it without the text).
  bool ReadUntil(const std::string& text, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (text.empty() || output_.find(text) == std::string::npos) {
      if (out_ < 0) return text.empty();
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long long>(left, 100))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        close(out_);
        out_ = -1;
        continue;
      }
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  const std::string& Output() const { return output_; }
  // Closes the reading end, as `| head` does once it has what it wants.
  void CloseOutput() {
    if (out_ >= 0) close(out_);
    out_ = -1;
  }

  void Signal(int number) {
    if (pid_ > 0) kill(pid_, number);
  }
  // Waits for the end: the exit status, or -1 when it was killed by a
  // signal or never started.
  int Wait() {
    if (pid_ <= 0) return status_;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) {
        pid_ = -1;
        return status_;
      }
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    endSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return status_;
  }
  // After Wait: the signal that ended it, 0 when it exited.
  int EndSignal() const { return endSignal_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  int endSignal_ = 0;
  std::string output_;
};

struct ProgramRun {
  int status = -1;  // exit status, or -1 when killed or not started
  std::string out;
  std::string err;
};

// Runs `args` to its end in `cwd` with `input` on standard input.
inline ProgramRun RunProgramIn(const std::filesystem::path& cwd, const std::vector<std::string>& args,
                               const std::string& input = "", const EnvChanges& env = {},
                               void (*inChild)() = nullptr) {
  TempDir streams;
  WriteFile(streams.File("in"), input);
  ProgramRun run;
  {
    ChildProcess child(args, {cwd, streams.File("in"), streams.File("err"), env, inChild});
    child.ReadUntil("", std::chrono::hours(1));
    run.status = child.Wait();
    run.out = child.Output();
  }
  const auto err = ReadFile(streams.File("err"));
  run.err.assign(err.begin(), err.end());
  return run;
}

}  // namespace sv::test
