// Truncating float-to-int conversions for the vector paths. The WebAssembly
// build's SSE2 emulation converts lane by lane, so there they are
// WebAssembly SIMD's own saturating ones: the same for every value in the
// int range, which is all the callers convert (outside it x86 gives
// 0x80000000 and WebAssembly the nearest limit, or 0 for a NaN).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__wasm__)
#include <wasm_simd128.h>
#endif

namespace sv {

inline __m128i TruncateToInt32(__m128 v) {
#if defined(__wasm__)
  return static_cast<__m128i>(wasm_i32x4_trunc_sat_f32x4(static_cast<v128_t>(v)));
#else
  return _mm_cvttps_epi32(v);
#endif
}

// Into the low two lanes; the high two are 0.
inline __m128i TruncateToInt32(__m128d v) {
#if defined(__wasm__)
  return static_cast<__m128i>(wasm_i32x4_trunc_sat_f64x2_zero(static_cast<v128_t>(v)));
#else
  return _mm_cvttpd_epi32(v);
#endif
}

}  // namespace sv

#endif
