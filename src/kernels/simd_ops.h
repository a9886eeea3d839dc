#pragma once
// Four-lane double arithmetic for the fast search, in four renderings: plain
// arrays that any compiler vectorises as far as the target allows, AVX2 with
// FMA, WebAssembly SIMD128, and SIMD128 with two relaxed SIMD instructions.
// The search only ever holds integers below 2^53 in these lanes, so every
// operation, fused or not, is exact and all renderings agree bit for bit.

#include <cstdint>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// Four lanes as two halves in the compilers' generic two-lane vectors, which
// every 64-bit target holds in its baseline registers (SSE2, NEON) and any
// other lowers to scalar code. Masks are 64-bit lanes of all ones or all
// zeros, as the vector comparisons give them.
struct ScalarOps {
  using D2 = double __attribute__((vector_size(16)));
  using I2 = long long __attribute__((vector_size(16)));
  struct V {
    D2 lo, hi;
  };
  struct M {
    I2 lo, hi;
  };
  static V load(const double* p) noexcept {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
  }
  static void store(double* p, V a) noexcept { __builtin_memcpy(p, &a, sizeof a); }
  static V set1(double x) noexcept { return {D2{x, x}, D2{x, x}}; }
  static V zero() noexcept { return set1(0.0); }
  static V add(V a, V b) noexcept { return {a.lo + b.lo, a.hi + b.hi}; }
  static V sub(V a, V b) noexcept { return {a.lo - b.lo, a.hi - b.hi}; }
  static V mul(V a, V b) noexcept { return {a.lo * b.lo, a.hi * b.hi}; }
  // a * b + c; exact here, so fusing or not makes no difference.
  static V fmadd(V a, V b, V c) noexcept { return {a.lo * b.lo + c.lo, a.hi * b.hi + c.hi}; }
  static M less(V a, V b) noexcept { return {a.lo < b.lo, a.hi < b.hi}; }
  static M equal(V a, V b) noexcept { return {a.lo == b.lo, a.hi == b.hi}; }
  static M both(M a, M b) noexcept { return {a.lo & b.lo, a.hi & b.hi}; }
  static M either(M a, M b) noexcept { return {a.lo | b.lo, a.hi | b.hi}; }
  static M none_set() noexcept { return {I2{0, 0}, I2{0, 0}}; }
  // Lanes where m is set take b, the others a.
  static D2 blend_half(D2 a, D2 b, I2 m) noexcept {
    I2 ai;
    I2 bi;
    __builtin_memcpy(&ai, &a, sizeof ai);
    __builtin_memcpy(&bi, &b, sizeof bi);
    const I2 r = (bi & m) | (ai & ~m);
    D2 out;
    __builtin_memcpy(&out, &r, sizeof out);
    return out;
  }
  static V blend(V a, V b, M m) noexcept { return {blend_half(a.lo, b.lo, m.lo), blend_half(a.hi, b.hi, m.hi)}; }
  static V min(V a, V b) noexcept { return blend(a, b, less(b, a)); }
  static V max(V a, V b) noexcept { return blend(a, b, less(a, b)); }
  static int mask_bits(M m) noexcept {
    return (m.lo[0] != 0 ? 1 : 0) | (m.lo[1] != 0 ? 2 : 0) | (m.hi[0] != 0 ? 4 : 0) | (m.hi[1] != 0 ? 8 : 0);
  }
  static bool any(M m) noexcept { return (m.lo[0] | m.lo[1] | m.hi[0] | m.hi[1]) != 0; }
  static double sum(V a) noexcept { return (a.lo[0] + a.lo[1]) + (a.hi[0] + a.hi[1]); }
  static double lane(V a, int i) noexcept { return i < 2 ? a.lo[i] : a.hi[i - 2]; }
};

#if defined(__AVX2__) && defined(__FMA__)
struct Avx2Ops {
  using V = __m256d;
  using M = __m256d;
  static V load(const double* p) noexcept { return _mm256_load_pd(p); }
  static void store(double* p, V a) noexcept { _mm256_store_pd(p, a); }
  static V set1(double x) noexcept { return _mm256_set1_pd(x); }
  static V zero() noexcept { return _mm256_setzero_pd(); }
  static V add(V a, V b) noexcept { return _mm256_add_pd(a, b); }
  static V sub(V a, V b) noexcept { return _mm256_sub_pd(a, b); }
  static V mul(V a, V b) noexcept { return _mm256_mul_pd(a, b); }
  static V fmadd(V a, V b, V c) noexcept { return _mm256_fmadd_pd(a, b, c); }
  static V min(V a, V b) noexcept { return _mm256_min_pd(a, b); }
  static V max(V a, V b) noexcept { return _mm256_max_pd(a, b); }
  static M less(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M equal(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M both(M a, M b) noexcept { return _mm256_and_pd(a, b); }
  static M either(M a, M b) noexcept { return _mm256_or_pd(a, b); }
  static M none_set() noexcept { return _mm256_setzero_pd(); }
  static bool any(M m) noexcept { return _mm256_movemask_pd(m) != 0; }
  // Written out, because GCC re-derives a mask that feeds several blends
  // with an extra integer compare on every use.
  static V blend(V a, V b, M m) noexcept {
    V r;
    __asm__("vblendvpd %3, %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b), "x"(m));
    return r;
  }
  static int mask_bits(M m) noexcept { return _mm256_movemask_pd(m); }
  static double sum(V a) noexcept {
    const __m128d lo = _mm256_castpd256_pd128(a);
    const __m128d hi = _mm256_extractf128_pd(a, 1);
    const __m128d pair = _mm_add_pd(lo, hi);
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
  }
  static double lane(V a, int i) noexcept {
    alignas(32) double l[4];
    _mm256_store_pd(l, a);
    return l[i];
  }
};
#endif

#if defined(__wasm_simd128__)
// Four lanes as two f64x2. The generic vectors above lower here to f64x2.min
// and max, whose NaN and signed-zero rules cost engines several instructions
// on every call, and to a lane extract per mask bit. The search's minimum
// and maximum are the comparison and the pick the generic form spells out,
// which are pmin and pmax (one instruction on x86 and Arm), and its masks
// are read whole by bitmask and any_true.
struct Simd128Ops {
  struct V {
    v128_t lo, hi;
  };
  using M = V;
  static V load(const double* p) noexcept { return {wasm_v128_load(p), wasm_v128_load(p + 2)}; }
  static void store(double* p, V a) noexcept {
    wasm_v128_store(p, a.lo);
    wasm_v128_store(p + 2, a.hi);
  }
  static V set1(double x) noexcept {
    const v128_t s = wasm_f64x2_splat(x);
    return {s, s};
  }
  static V zero() noexcept { return set1(0.0); }
  static V add(V a, V b) noexcept { return {wasm_f64x2_add(a.lo, b.lo), wasm_f64x2_add(a.hi, b.hi)}; }
  static V sub(V a, V b) noexcept { return {wasm_f64x2_sub(a.lo, b.lo), wasm_f64x2_sub(a.hi, b.hi)}; }
  static V mul(V a, V b) noexcept { return {wasm_f64x2_mul(a.lo, b.lo), wasm_f64x2_mul(a.hi, b.hi)}; }
  // a * b + c; exact here, so that there is no fused form to miss.
  static V fmadd(V a, V b, V c) noexcept { return add(mul(a, b), c); }
  static M less(V a, V b) noexcept { return {wasm_f64x2_lt(a.lo, b.lo), wasm_f64x2_lt(a.hi, b.hi)}; }
  static M equal(V a, V b) noexcept { return {wasm_f64x2_eq(a.lo, b.lo), wasm_f64x2_eq(a.hi, b.hi)}; }
  static M both(M a, M b) noexcept { return {wasm_v128_and(a.lo, b.lo), wasm_v128_and(a.hi, b.hi)}; }
  static M either(M a, M b) noexcept { return {wasm_v128_or(a.lo, b.lo), wasm_v128_or(a.hi, b.hi)}; }
  static M none_set() noexcept {
    const v128_t z = wasm_i64x2_splat(0);
    return {z, z};
  }
  // Lanes where m is set take b, the others a.
  static V blend(V a, V b, M m) noexcept {
    return {wasm_v128_bitselect(b.lo, a.lo, m.lo), wasm_v128_bitselect(b.hi, a.hi, m.hi)};
  }
  // b < a ? b : a and a < b ? b : a, lane by lane: ScalarOps' min and max.
  static V min(V a, V b) noexcept { return {wasm_f64x2_pmin(a.lo, b.lo), wasm_f64x2_pmin(a.hi, b.hi)}; }
  static V max(V a, V b) noexcept { return {wasm_f64x2_pmax(a.lo, b.lo), wasm_f64x2_pmax(a.hi, b.hi)}; }
  static int mask_bits(M m) noexcept {
    return static_cast<int>(wasm_i64x2_bitmask(m.lo) | (wasm_i64x2_bitmask(m.hi) << 2));
  }
  static bool any(M m) noexcept { return wasm_v128_any_true(wasm_v128_or(m.lo, m.hi)); }
  static double sum(V a) noexcept {
    return (wasm_f64x2_extract_lane(a.lo, 0) + wasm_f64x2_extract_lane(a.lo, 1)) +
           (wasm_f64x2_extract_lane(a.hi, 0) + wasm_f64x2_extract_lane(a.hi, 1));
  }
  static double lane(V a, int i) noexcept {
    alignas(16) double l[4];
    store(l, a);
    return l[i];
  }
};
#endif

#if defined(__wasm_relaxed_simd__)
// SIMD128 with two of the relaxed instructions, each one instruction on x86
// and Arm where the strict forms are two and three: a multiply-add that may
// or may not round in between (exact here either way), and a lane select
// that may read only one bit of each mask lane (the search's masks are whole
// lanes of ones or zeros, which every reading agrees on). This compiler knows
// them by their draft names and numbers; web/tools/relaxed_opcodes.mjs moves
// the module to the standard's numbers.
struct Relaxed128Ops : Simd128Ops {
  using I2 = long long __attribute__((vector_size(16)));
  using D2 = double __attribute__((vector_size(16)));
  static v128_t madd(v128_t a, v128_t b, v128_t c) noexcept {
    return reinterpret_cast<v128_t>(__builtin_wasm_fma_f64x2(reinterpret_cast<D2>(a), reinterpret_cast<D2>(b),
                                                             reinterpret_cast<D2>(c)));
  }
  static v128_t select(v128_t b, v128_t a, v128_t m) noexcept {
    return reinterpret_cast<v128_t>(__builtin_wasm_laneselect_i64x2(
        reinterpret_cast<I2>(b), reinterpret_cast<I2>(a), reinterpret_cast<I2>(m)));
  }
  static V fmadd(V a, V b, V c) noexcept { return {madd(a.lo, b.lo, c.lo), madd(a.hi, b.hi, c.hi)}; }
  // Lanes where m is set take b, the others a.
  static V blend(V a, V b, M m) noexcept { return {select(b.lo, a.lo, m.lo), select(b.hi, a.hi, m.hi)}; }
};
#endif
