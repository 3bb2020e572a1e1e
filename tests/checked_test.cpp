// The checked conversions that document values take on their way to
// integers, indices, counts and divisors.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/checked.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
// The smallest positive float. It is finite and not zero, so FiniteOr and SafeDivisor must let it
// through; a check against some small threshold would lose it.
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

// Size does not matter here: the largest float of either sign is kept, and only NaN and the
// infinities give way to the fallback.
TEST(Checked, FiniteOrKeepsFiniteValuesAndReplacesTheRest) {
  const struct {
    float v, fallback, want;
  } cases[] = {
      {0.0f, 7.0f, 0.0f},
      {-0.5f, 7.0f, -0.5f},
      {kMax, 7.0f, kMax},
      {-kMax, 7.0f, -kMax},
      {kDenormal, 7.0f, kDenormal},
      {kNaN, 7.0f, 7.0f},
      {-kNaN, 1.0f, 1.0f},
      {kInf, 0.0f, 0.0f},
      {-kInf, 0.0f, 0.0f},
      {std::bit_cast<float>(0x7F800001u), 2.0f, 2.0f},  // a signalling NaN
  };
  for (const auto& c : cases) {
    const float got = FiniteOr(c.v, c.fallback);
    // Bits are compared because == takes 0.0 and -0.0 for equal and would hide a changed sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.want)) << c.v;
  }
}

// The fallback is for NaN alone. 10.5 in [-10, 10] gives 10, and 0.0 in [1, 4] gives the bound 1,
// not the fallback 2. The range 0 to 255 is the one the slide fade uses for its alpha.
TEST(Checked, ToIntClampedTruncatesClampsAndFallsBackOnNaN) {
  const struct {
    float v;
    int32_t lo, hi, fallback, want;
  } cases[] = {
      // Truncation toward zero inside the range.
      {0.0f, -10, 10, 5, 0},
      {3.99f, -10, 10, 5, 3},
      {-3.99f, -10, 10, 5, -3},
      {-0.5f, -10, 10, 5, 0},
      // At and beyond the bounds: the nearest bound.
      {10.0f, -10, 10, 5, 10},
      {10.5f, -10, 10, 5, 10},
      {11.0f, -10, 10, 5, 10},
      {-11.0f, -10, 10, 5, -10},
      {1e10f, -10, 10, 5, 10},
      {-1e10f, -10, 10, 5, -10},
      {kMax, -10, 10, 5, 10},
      {-kMax, -10, 10, 5, -10},
      {kInf, -10, 10, 5, 10},
      {-kInf, -10, 10, 5, -10},
      // NaN has no nearest bound.
      {kNaN, -10, 10, 5, 5},
      {-kNaN, 0, 255, 0, 0},
      // The whole int32 range: the float just below 2^31 is the largest that fits.
      {2147483520.0f, kIntMin, kIntMax, 0, 2147483520},
      {2147483648.0f, kIntMin, kIntMax, 0, kIntMax},
      {-2147483648.0f, kIntMin, kIntMax, 0, kIntMin},
      {-2147483904.0f, kIntMin, kIntMax, 0, kIntMin},
      // A range that does not hold 0.
      {0.0f, 1, 4, 2, 1},
      {2.7f, 1, 4, 2, 2},
      // A byte.
      {255.9f, 0, 255, 0, 255},
      {-1.0f, 0, 255, 0, 0},
  };
  // kIntMax has no exact float and rounds up to 2147483648, so the cases around 2^31 catch a bound
  // that is compared as a float and lets that value through.
  for (const auto& c : cases) {
    EXPECT_EQ(ToIntClamped(c.v, c.lo, c.hi, c.fallback), c.want)
        << c.v << " in [" << c.lo << ", " << c.hi << "]";
  }
}

// A plain cast keeps the low 32 bits, so both 2^32 + 5 and -2^32 + 5 would turn into a
// harmless-looking 5. The clamp gives the nearest end instead.
TEST(Checked, ToInt32ClampedNeverWrapsOntoAnotherValue) {
  const struct {
    // The inputs are 64 bits wide, and the sums in the table are made at that width so that they
    // do not overflow themselves.
    int64_t v;
    int32_t want;
  } cases[] = {
      {0, 0},
      {5, 5},
      {-5, -5},
      {kIntMax, kIntMax},
      {kIntMin, kIntMin},
      {int64_t{kIntMax} + 1, kIntMax},
      {int64_t{kIntMin} - 1, kIntMin},
      {(int64_t{1} << 32) + 5, kIntMax},  // would wrap to 5
      {-(int64_t{1} << 32) + 5, kIntMin},
      {std::numeric_limits<int64_t>::max(), kIntMax},
      {std::numeric_limits<int64_t>::min(), kIntMin},
  };
  for (const auto& c : cases) EXPECT_EQ(ToInt32Clamped(c.v), c.want) << c.v;
}

// 16385 with a cap of 16384 gives 16384, and 0 with a floor of 1 gives 1, so a caller that passes
// a floor of 1 may divide by the result.
TEST(Checked, CountClampedCapsAndFloors) {
  const struct {
    uint32_t n, lo, hi, want;
  } cases[] = {
      {0, 0, 16384, 0},
      {1, 0, 16384, 1},
      {16384, 0, 16384, 16384},
      {16385, 0, 16384, 16384},
      {UINT32_MAX, 0, 16384, 16384},
      {0, 1, UINT32_MAX, 1},  // a frame count of 0 counts as 1
      {1, 1, UINT32_MAX, 1},
      {7, 1, UINT32_MAX, 7},
      {UINT32_MAX, 1, UINT32_MAX, UINT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountClamped(c.n, c.lo, c.hi), c.want)
        << c.n << " in [" << c.lo << ", " << c.hi << "]";
  }
}

// Zero of either sign is refused, but the smallest denormal passes, so a quotient can still
// overflow to infinity: 1 divided by it does.
TEST(Checked, SafeDivisorRefusesZeroAndValuesThatAreNotFinite) {
  const struct {
    float d, fallback, want;
  } cases[] = {
      {2.0f, 1.0f, 2.0f}, {-0.25f, 1.0f, -0.25f}, {kDenormal, 1.0f, kDenormal},
      {kMax, 1.0f, kMax}, {0.0f, 1.0f, 1.0f},     {-0.0f, 3.0f, 3.0f},
      {kNaN, 1.0f, 1.0f}, {kInf, 1.0f, 1.0f},     {-kInf, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    const float got = SafeDivisor(c.d, c.fallback);
    EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(c.want)) << c.d;
  }
}

// Unlike ToIntClamped, this gives the least integer for NaN and for values beyond either end:
// 2147483648.0 becomes -2147483648, not the maximum. The result alone therefore does not tell an
// overflow from a true -2147483648.
TEST(Checked, TruncateToInt32GivesTheIndefiniteIntegerOutOfRange) {
  const struct {
    float v;
    int32_t want;
  } cases[] = {
      {127.9f, 127},
      {-2.55f, -2},
      {-2147483648.0f, kIntMin},
      {2147483520.0f, 2147483520},
      {2147483648.0f, kIntMin},
      {-2147483904.0f, kIntMin},
      {kInf, kIntMin},
      {-kInf, kIntMin},
      {kNaN, kIntMin},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.v), c.want) << c.v;
}

}  // namespace
