/*
 * Conversions that settle NaN, infinity and range by testing the value before it is cast or handed
 * back.
 */
#include "common/checked.h"

#include <algorithm>
#include <cmath>
#include <limits>

float FiniteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

int32_t ToIntClamped(float v, int32_t lo, int32_t hi, int32_t fallback) {
  if (std::isnan(v)) return fallback;
  // In double, where every int32 and the truncation of every float are exact.
  const double t = std::trunc(static_cast<double>(v));
  // Infinities pass through trunc and stop at these bounds, so the cast sees only values strictly
  // between lo and hi.
  if (t <= lo) return lo;
  if (t >= hi) return hi;
  return static_cast<int32_t>(t);
}

int32_t ToInt32Clamped(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

uint32_t CountClamped(uint32_t n, uint32_t lo, uint32_t hi) { return std::clamp(n, lo, hi); }

float SafeDivisor(float d, float fallback) { return std::isfinite(d) && d != 0.0f ? d : fallback; }
