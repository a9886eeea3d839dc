/*
 * Gives the kernels one vocabulary of static operations over a value type V and a mask type M, so
 * that the same source compiles against either struct through an alias. Values are loaded,
 * combined and compared; comparisons give masks, which are merged, tested or used to blend, and
 * sums or single lanes come back as plain doubles. No state is held between calls. An operation
 * changed in one struct needs the same change in the other, or kernels built on the two could
 * choose differently.
 */
#pragma once
// Four-lane double arithmetic for the fast search, in two renderings: plain
// arrays that any compiler vectorises as far as the target allows, and AVX2
// with FMA. The search only ever holds integers below 2^53 in these lanes, so
// every operation, fused or not, is exact and both renderings agree bit for bit.

#include <cstdint>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#endif

struct ScalarOps {
  struct V {
    double l[4];
  };
  // A type of its own, so passing a mask where a value belongs fails to compile here, though it
  // would pass in Avx2Ops.
  struct M {
    bool l[4];
  };
  static V load(const double* p) noexcept { return {{p[0], p[1], p[2], p[3]}}; }
  static void store(double* p, V a) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = a.l[i];
  }
  static V set1(double x) noexcept { return {{x, x, x, x}}; }
  static V zero() noexcept { return set1(0.0); }
  static V add(V a, V b) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] + b.l[i];
    return r;
  }
  static V sub(V a, V b) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] - b.l[i];
    return r;
  }
  static V mul(V a, V b) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] * b.l[i];
    return r;
  }
  // a * b + c; exact here, so fusing or not makes no difference.
  static V fmadd(V a, V b, V c) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = a.l[i] * b.l[i] + c.l[i];
    return r;
  }
  static V min(V a, V b) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = b.l[i] < a.l[i] ? b.l[i] : a.l[i];
    return r;
  }
  static V max(V a, V b) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = b.l[i] > a.l[i] ? b.l[i] : a.l[i];
    return r;
  }
  // Strict: equal lanes stay clear, which is how the kernels let the earlier candidate keep a tie.
  static M less(V a, V b) noexcept {
    M m;
    for (int i = 0; i < 4; ++i) m.l[i] = a.l[i] < b.l[i];
    return m;
  }
  static M equal(V a, V b) noexcept {
    M m;
    for (int i = 0; i < 4; ++i) m.l[i] = a.l[i] == b.l[i];
    return m;
  }
  static M both(M a, M b) noexcept {
    M m;
    for (int i = 0; i < 4; ++i) m.l[i] = a.l[i] && b.l[i];
    return m;
  }
  static M either(M a, M b) noexcept {
    M m;
    for (int i = 0; i < 4; ++i) m.l[i] = a.l[i] || b.l[i];
    return m;
  }
  static M none_set() noexcept { return {{false, false, false, false}}; }
  static bool any(M m) noexcept { return m.l[0] || m.l[1] || m.l[2] || m.l[3]; }
  // Lanes where m is set take b, the others a.
  static V blend(V a, V b, M m) noexcept {
    V r;
    for (int i = 0; i < 4; ++i) r.l[i] = m.l[i] ? b.l[i] : a.l[i];
    return r;
  }
  static int mask_bits(M m) noexcept {
    int bits = 0;
    // Lane i becomes bit i, the order movemask uses: lanes 0 and 2 set give 1 + 4 = 5.
    for (int i = 0; i < 4; ++i) bits |= m.l[i] ? (1 << i) : 0;
    return bits;
  }
  static double sum(V a) noexcept { return (a.l[0] + a.l[1]) + (a.l[2] + a.l[3]); }
  static double lane(V a, int i) noexcept { return a.l[i]; }
};

#if defined(__AVX2__) && defined(__FMA__)
struct Avx2Ops {
  using V = __m256d;
  using M = __m256d;
  // p must be aligned to 32 bytes, or the aligned load can fault; CandidateTerms meets this
  // through its alignas(32).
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
  // An ordered comparison: a NaN in either operand leaves the lane clear, as < does on plain
  // doubles.
  static M less(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
  static M equal(V a, V b) noexcept { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
  static M both(M a, M b) noexcept { return _mm256_and_pd(a, b); }
  static M either(M a, M b) noexcept { return _mm256_or_pd(a, b); }
  static M none_set() noexcept { return _mm256_setzero_pd(); }
  static bool any(M m) noexcept { return _mm256_movemask_pd(m) != 0; }
  // Only the sign bit of each mask lane is looked at, so m must come from a comparison or a merge
  // of them; a lane holding 1.0 would count as clear.
  static V blend(V a, V b, M m) noexcept { return _mm256_blendv_pd(a, b, m); }
  static int mask_bits(M m) noexcept { return _mm256_movemask_pd(m); }
  // Adds lanes 0 + 2 and 1 + 3 first, where ScalarOps pairs 0 + 1 and 2 + 3. Lanes 1, 2, 3, 4 give
  // 4 + 6 here and 3 + 7 there; the two agree as long as the sums are exact.
  static double sum(V a) noexcept {
    const __m128d lo = _mm256_castpd256_pd128(a);
    const __m128d hi = _mm256_extractf128_pd(a, 1);
    const __m128d pair = _mm_add_pd(lo, hi);
    return _mm_cvtsd_f64(_mm_add_sd(pair, _mm_unpackhi_pd(pair, pair)));
  }
  // Goes through memory because i is a run-time value; it must be 0 to 3.
  static double lane(V a, int i) noexcept {
    alignas(32) double l[4];
    _mm256_store_pd(l, a);
    return l[i];
  }
};
#endif
