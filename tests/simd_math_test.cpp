// Four-wide sine and tangent against the double-precision functions, in
// units in the last place of the float result, over tables of arguments:
// small and large clock values, the floats nearest the zeros and poles, and
// the lanes beyond the reduction, which must give the std functions' own
// results.

#include "common/simd_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#ifdef PELLUCIDE_SIMD_MATH

namespace {

uint32_t Bits(float v) {
  uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// The distance of got from the exact value, in units in the last place of
// the float nearest it.
double Ulps(float got, double exact) {
  const float nearest = static_cast<float>(exact);
  const float next = std::nextafter(std::fabs(nearest), std::numeric_limits<float>::infinity());
  const double ulp = static_cast<double>(next) - std::fabs(static_cast<double>(nearest));
  return std::fabs(static_cast<double>(got) - exact) / ulp;
}

// A small deterministic generator for the tables.
struct Lcg {
  uint32_t s;
  float Next01() {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f;
  }
};

using Fn4 = __m128 (*)(__m128);

// From the exact value: the float nearest it is half a unit away already.
constexpr double kFewUlps = 3.0;

// The largest error of f over xs against exact(x), four lanes at a time (a
// short tail repeats the last argument).
double WorstUlps(Fn4 f, double (*exact)(double), const std::vector<float>& xs, float* worstAt) {
  double worst = 0;
  for (size_t i = 0; i < xs.size(); i += 4) {
    alignas(16) float in[4], out[4];
    for (size_t j = 0; j < 4; ++j) in[j] = xs[std::min(i + j, xs.size() - 1)];
    _mm_store_ps(out, f(_mm_load_ps(in)));
    for (int j = 0; j < 4; ++j) {
      const double u = Ulps(out[j], exact(in[j]));
      if (!(u <= worst)) {
        worst = u;
        *worstAt = in[j];
      }
    }
  }
  return worst;
}

double Sin(double x) { return std::sin(x); }
double Tan(double x) { return std::tan(x); }

std::vector<float> Uniform(float lo, float hi, int count, uint32_t seed) {
  Lcg g{seed};
  std::vector<float> xs;
  for (int i = 0; i < count; ++i) xs.push_back(lo + (hi - lo) * g.Next01());
  return xs;
}

// The floats on either side of k * period for k up to `last`, spread out.
std::vector<float> NearMultiples(double period, double last, int count) {
  std::vector<float> xs;
  for (int i = 1; i <= count; ++i) {
    const double k = std::floor(last * i / count);
    const float f = static_cast<float>(k * period);
    for (float v : {f, std::nextafter(f, 0.0f), std::nextafter(f, 1e30f)}) {
      xs.push_back(v);
      xs.push_back(-v);
    }
  }
  return xs;
}

struct Table {
  const char* name;
  std::vector<float> xs;
};

TEST(SimdSin, WithinAFewUlpsFromSmallArgumentsToDaysOfSeconds) {
  const Table tables[] = {
      {"around zero", Uniform(-10, 10, 40000, 1)},
      {"tiny", {0.0f, -0.0f, 1e-30f, -1e-30f, 1e-38f, 1e-44f, 3e-8f, -2e-5f, 1e-3f}},
      {"a minute", Uniform(0, 60, 20000, 2)},
      {"hours", Uniform(3000, 200000, 40000, 3)},
      {"days", Uniform(2e5f, simd::kReduceLimit, 40000, 4)},
      {"near the zeros", NearMultiples(3.14159265358979323846, simd::kReduceLimit / 3.2, 4000)},
      {"near the peaks", NearMultiples(1.57079632679489661923, simd::kReduceLimit / 1.6, 4000)},
  };
  for (const Table& t : tables) {
    float at = 0;
    const double worst = WorstUlps(simd::Sin4, Sin, t.xs, &at);
    EXPECT_LE(worst, kFewUlps) << t.name << ", at " << at;
  }
}

TEST(SimdTan, WithinAFewUlpsOverEachRange) {
  struct Case {
    Fn4 f;
    Table table;
  };
  const Case cases[] = {
      {simd::TanSmall4, {"small", Uniform(-simd::kSmallTan, simd::kSmallTan, 40000, 5)}},
      {simd::TanSmall4, {"tiny", {0.0f, -0.0f, 1e-30f, -1e-38f, 1e-44f, 3e-8f, -2e-5f}}},
      {simd::TanQuarter4, {"quarter", Uniform(-0.7853981f, 0.7853981f, 40000, 6)}},
      {simd::Tan4, {"any", Uniform(-20, 20, 40000, 7)}},
      {simd::Tan4, {"large", Uniform(-simd::kReduceLimit, simd::kReduceLimit, 40000, 8)}},
      {simd::Tan4,
       {"near the poles", NearMultiples(1.57079632679489661923, simd::kReduceLimit / 1.6, 4000)}},
  };
  for (const Case& c : cases) {
    float at = 0;
    const double worst = WorstUlps(c.f, Tan, c.table.xs, &at);
    EXPECT_LE(worst, kFewUlps) << c.table.name << ", at " << at;
  }
}

TEST(SimdSinTan, BeyondTheReductionTheStdFunctionsGiveEachLane) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float lanes[][4] = {
      {simd::kReduceLimit, -simd::kReduceLimit, 1e7f, 3.0e38f},
      {inf, -inf, nan, 1.0f},  // the last lane is reduced as usual
      {2.5e6f, 0.5f, -7e9f, 123.0f},
  };
  for (const auto& l : lanes) {
    alignas(16) float s[4], t[4];
    _mm_store_ps(s, simd::Sin4(_mm_loadu_ps(l)));
    _mm_store_ps(t, simd::Tan4(_mm_loadu_ps(l)));
    for (int j = 0; j < 4; ++j) {
      SCOPED_TRACE(l[j]);
      if (!(std::fabs(l[j]) < simd::kReduceLimit)) {
        EXPECT_EQ(Bits(s[j]), Bits(std::sin(l[j])));
        EXPECT_EQ(Bits(t[j]), Bits(std::tan(l[j])));
      } else {
        EXPECT_LE(Ulps(s[j], std::sin(static_cast<double>(l[j]))), kFewUlps);
        EXPECT_LE(Ulps(t[j], std::tan(static_cast<double>(l[j]))), kFewUlps);
      }
    }
  }
}

}  // namespace

#endif
