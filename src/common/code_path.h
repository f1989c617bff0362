// The ways a hot loop may be carried out. Every path gives the same bytes;
// the faster ones only do the same arithmetic several values at a time.
// The plain path is always built; the SSE2 one wherever the target has
// SSE2 (every x86-64 build, and the WebAssembly build, whose SIMD the same
// intrinsics compile to); SSSE3 in the x86 build, taken only where the
// running processor has it, as the build itself targets plain x86-64, and
// in the WebAssembly build.
#pragma once

#include <span>

namespace sv {

enum class CodePath { kPlain, kSse2, kSsse3 };

#if defined(__SSE2__)
inline constexpr bool kBuiltWithSse2 = true;
#else
inline constexpr bool kBuiltWithSse2 = false;
#endif

// SSSE3 on x86 is built whatever the target and asked for at run time;
// elsewhere (WebAssembly SIMD) only where the target has it.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SOLVENTIA_SSSE3_PATH 1
#define SOLVENTIA_SSSE3_AT_RUN_TIME 1
#elif defined(__SSSE3__)
#define SOLVENTIA_SSSE3_PATH 1
#endif

// SSE2 where the build has it, otherwise plain.
inline constexpr CodePath kSse2OrPlain = kBuiltWithSse2 ? CodePath::kSse2 : CodePath::kPlain;

// Whether this program has `path` built in and the processor runs it.
bool PathRuns(CodePath path);

// The fastest of `paths` that runs here: each loop names the ones it has.
CodePath BestPath(std::span<const CodePath> paths);

// Every path that runs here, plain first (what the tests compare).
std::span<const CodePath> RunningPaths();

const char* PathName(CodePath path);

}  // namespace sv
