#pragma once
// Sines and tangents of four floats at once with SSE2, for the loops that
// run over every particle of every frame. Each result is within a few units
// in the last place of the exact value (as std::sin and std::tan are, though
// not always the same float).
//
// The argument is reduced by whole periods in double arithmetic, with the
// period in two parts of which k times the first is exact: the reduction
// loses nothing for |x| below kReduceLimit, which keeps the sine of a clock
// right after days. Lanes beyond it (and infinite or NaN ones) take the std
// function itself, one lane at a time.
//
// Without SSE2 (PELLUCIDE_SIMD_MATH undefined) callers keep their scalar code.

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define PELLUCIDE_SIMD_MATH 1
#include <emmintrin.h>

#include <cmath>
#include <cstdint>

namespace simd {

// |x| / (pi/2) stays below 2^20, where k times a 33-bit part of pi/2 (or pi)
// is exact in double: 1.6e6 seconds of a clock are about 18 days.
inline constexpr float kReduceLimit = 1.6e6f;

// The widest angle of TanSmall4 (11.5 degrees).
inline constexpr float kSmallTan = 0.2f;

// x = r + k p for the reduction's period p: r in float, k as integers (only
// its low bits matter to the callers). Lanes at or beyond kReduceLimit hold
// meaningless values.
struct Reduced {
  __m128 r;
  __m128i k;
};

namespace detail {

inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }
inline __m128 Set(float v) { return _mm_set1_ps(v); }
inline __m128 SignBit() { return _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN)); }
inline __m128 Abs(__m128 v) { return _mm_andnot_ps(SignBit(), v); }

// a where the mask is set, b elsewhere.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// The sign bit where k is odd.
inline __m128 OddSign(__m128i k) { return _mm_castsi128_ps(_mm_slli_epi32(k, 31)); }

// pi/2 = kPio2A + kPio2B, the first with 33 significant bits; the rounding
// of k kPio2B (below 2^-66 for k below 2^20) is far below a float's last
// place even for the floats nearest a multiple of pi/2. Twice each is pi.
inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
inline constexpr double kPio2A = 1.57079632673412561417e+00;
inline constexpr double kPio2B = 6.07710050650619224932e-11;

// x = r + k (a + b), with k the nearest integer to x * inv: k times a is
// exact in double for |k| below 2^20, and so is x - k a. With kCoarseK, k
// comes from a float product and may be the next integer near a half-way
// point, which leaves |r| up to 2^-23 |x| past half a period.
template <bool kCoarseK>
Reduced Reduce(__m128 x, double inv, double a, double b) {
  const __m128d xlo = _mm_cvtps_pd(x), xhi = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  __m128i k;
  __m128d klo, khi;
  if constexpr (kCoarseK) {
    k = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(static_cast<float>(inv))));
    klo = _mm_cvtepi32_pd(k);
    khi = _mm_cvtepi32_pd(_mm_shuffle_epi32(k, _MM_SHUFFLE(3, 2, 3, 2)));
  } else {
    // The conversions round to nearest (the default rounding mode).
    const __m128i ilo = _mm_cvtpd_epi32(_mm_mul_pd(xlo, _mm_set1_pd(inv)));
    const __m128i ihi = _mm_cvtpd_epi32(_mm_mul_pd(xhi, _mm_set1_pd(inv)));
    k = _mm_unpacklo_epi64(ilo, ihi);
    klo = _mm_cvtepi32_pd(ilo);
    khi = _mm_cvtepi32_pd(ihi);
  }
  const auto part = [&](__m128d xd, __m128d kd) {
    const __m128d r = _mm_sub_pd(xd, _mm_mul_pd(kd, _mm_set1_pd(a)));
    return _mm_cvtpd_ps(_mm_sub_pd(r, _mm_mul_pd(kd, _mm_set1_pd(b))));
  };
  return {_mm_movelh_ps(part(xlo, klo), part(xhi, khi)), k};
}

// Polynomials fitted for the least largest relative error, z = r^2.
// sin r for |r| <= 1.8 (2.5e-8 before rounding): half a turn and the
// reduction's slack for |x| below kReduceLimit.
inline __m128 SinPoly(__m128 r, __m128 z) {
  __m128 p = Set(2.55897856e-6f);
  p = Add(Mul(p, z), Set(-1.97863397e-4f));
  p = Add(Mul(p, z), Set(8.33271814e-3f));
  p = Add(Mul(p, z), Set(-1.66666448e-1f));
  return Add(Mul(Mul(r, z), p), r);
}

// tan r for |r| <= pi/4 (2e-8).
inline __m128 TanPoly(__m128 r, __m128 z) {
  __m128 p = Set(9.41130366e-3f);
  p = Add(Mul(p, z), Set(3.07688287e-3f));
  p = Add(Mul(p, z), Set(2.44564946e-2f));
  p = Add(Mul(p, z), Set(5.34040351e-2f));
  p = Add(Mul(p, z), Set(1.33388851e-1f));
  p = Add(Mul(p, z), Set(3.33331536e-1f));
  return Add(Mul(Mul(r, z), p), r);
}

// tan r for |r| <= kSmallTan (6e-10).
inline __m128 SmallTanPoly(__m128 r, __m128 z) {
  __m128 p = Set(5.57037250e-2f);
  p = Add(Mul(p, z), Set(1.33292402e-1f));
  p = Add(Mul(p, z), Set(3.33333607e-1f));
  return Add(Mul(Mul(r, z), p), r);
}

inline constexpr float kQuarterPiF = 0.785398185f;

// Lanes the reduction does not take: |x| >= kReduceLimit, infinite or NaN.
inline int OutOfRange(__m128 x) {
  return _mm_movemask_ps(_mm_cmpnlt_ps(Abs(x), Set(kReduceLimit)));
}

// Replaces the lanes in `lanes` by f of the same lane of x.
template <class F>
[[gnu::noinline]] __m128 PerLane(__m128 x, __m128 v, int lanes, F f) {
  alignas(16) float xs[4], vs[4];
  _mm_store_ps(xs, x);
  _mm_store_ps(vs, v);
  for (int j = 0; j < 4; ++j) {
    if (lanes & (1 << j)) vs[j] = f(xs[j]);
  }
  return _mm_load_ps(vs);
}

// tan x by quarter turns for any x the reduction takes: tan r, or
// -1 / tan r after an odd quarter turn.
[[gnu::noinline]] inline __m128 TanByQuarters(__m128 x) {
  const Reduced q = Reduce<false>(x, kTwoOverPi, kPio2A, kPio2B);
  const __m128 t = TanPoly(q.r, Mul(q.r, q.r));
  const __m128i one = _mm_set1_epi32(1);
  const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q.k, one), one));
  return Select(odd, _mm_div_ps(Set(-1.0f), t), t);
}

}  // namespace detail

// sin x in each lane.
inline __m128 Sin4(__m128 x) {
  using namespace detail;
  // By half turns: sin(r + k pi) = (-1)^k sin r.
  const Reduced h = Reduce<true>(x, 0.5 * kTwoOverPi, 2 * kPio2A, 2 * kPio2B);
  __m128 v = _mm_xor_ps(SinPoly(h.r, Mul(h.r, h.r)), OddSign(h.k));
  if (const int lanes = OutOfRange(x)) [[unlikely]] {
    v = PerLane(x, v, lanes, [](float a) { return std::sin(a); });
  }
  return v;
}

// tan x for |x| <= kSmallTan, with the shortest polynomial.
inline __m128 TanSmall4(__m128 x) { return detail::SmallTanPoly(x, _mm_mul_ps(x, x)); }

// tan x for |x| <= pi/4, without a reduction.
inline __m128 TanQuarter4(__m128 x) { return detail::TanPoly(x, _mm_mul_ps(x, x)); }

// tan x in each lane.
inline __m128 Tan4(__m128 x) {
  using namespace detail;
  const __m128 ax = Abs(x);
  if (_mm_movemask_ps(_mm_cmple_ps(ax, Set(kSmallTan))) == 0xF) return TanSmall4(x);
  if (_mm_movemask_ps(_mm_cmple_ps(ax, Set(kQuarterPiF))) == 0xF) return TanQuarter4(x);
  __m128 v = TanByQuarters(x);
  if (const int lanes = OutOfRange(x)) [[unlikely]] {
    v = PerLane(x, v, lanes, [](float a) { return std::tan(a); });
  }
  return v;
}

}  // namespace simd

#endif
