/*
 * Answers which code paths can run here, from what was built in and, for SSSE3 on x86, from what
 * the processor reports.
 */
#include "common/code_path.h"

#include <array>

namespace sv {

namespace {

bool ProcessorHasSsse3() {
#if defined(SOLVENTIA_SSSE3_AT_RUN_TIME)
  return __builtin_cpu_supports("ssse3");
#elif defined(SOLVENTIA_SSSE3_PATH)
  return true;
#else
  return false;
#endif
}

}  // namespace

bool PathRuns(CodePath path) {
  switch (path) {
    case CodePath::kPlain:
      return true;
    case CodePath::kSse2:
      return kBuiltWithSse2;
    case CodePath::kSsse3: {
      // The processor is asked once and the answer kept.
      static const bool runs = ProcessorHasSsse3();
      return runs;
    }
  }
  return false;
}

CodePath BestPath(std::span<const CodePath> paths) {
  CodePath best = CodePath::kPlain;
  for (const CodePath path : paths) {
    // Relies on CodePath listing its values from slowest to fastest. Plain is the answer when
    // nothing in `paths` runs.
    if (PathRuns(path) && path > best) best = path;
  }
  return best;
}

std::span<const CodePath> RunningPaths() {
  static const auto paths = [] {
    struct Running {
      // Needs room for every path tried below.
      std::array<CodePath, 3> list{};
      std::size_t count = 0;
    } running;
    for (const CodePath path : {CodePath::kPlain, CodePath::kSse2, CodePath::kSsse3}) {
      if (PathRuns(path)) running.list[running.count++] = path;
    }
    return running;
  }();
  // The span points into the static list, so it outlives the call.
  return {paths.list.data(), paths.count};
}

const char* PathName(CodePath path) {
  switch (path) {
    case CodePath::kPlain:
      return "plain";
    case CodePath::kSse2:
      return "SSE2";
    case CodePath::kSsse3:
      return "SSSE3";
  }
  return "?";
}

}  // namespace sv
