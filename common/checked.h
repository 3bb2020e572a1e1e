#pragma once
// Checked conversions for values that come from a scene document. Loading
// takes every stored value as it is; where one becomes an integer, an
// index, a size, a count or a divisor it goes through one of these at the
// point of use, so that a damaged document gives a defined, harmless value
// instead of undefined behaviour: a value that is not finite gives the
// caller's fallback (the field's default), one out of range the nearest
// bound.

#include <cstdint>

// `v` when it is finite, else `fallback`.
float FiniteOr(float v, float fallback);

// `v` truncated toward zero and clamped to [lo, hi]. NaN, which has no
// nearest bound, gives `fallback`; infinities give the bound on their side.
int32_t ToIntClamped(float v, int32_t lo, int32_t hi, int32_t fallback);

// A 64-bit stored integer (a link's stamp taken as a resource id) clamped to
// the int32 range, so that an out-of-range stamp never wraps onto a real id.
int32_t ToInt32Clamped(int64_t v);

// A stored count clamped to [lo, hi]: a cap on what it allocates or loops
// over, or a floor (a frame count of 0 counts as 1).
uint32_t CountClamped(uint32_t n, uint32_t lo, uint32_t hi);

// `d` when it is finite and not zero, else `fallback`: never a division by
// zero or by a value that is not finite.
float SafeDivisor(float d, float fallback);

// Float to int32 as the x86 conversion instruction does it: truncation
// toward zero, and INT32_MIN for NaN and for values out of range. For the
// stored forms that define a low byte this way (alpha bytes), never for
// indices, sizes or edges, which take ToIntClamped. Inline: particle
// systems convert an alpha for every particle of every frame.
inline int32_t TruncateToInt32(float v) {
  // Both bounds are exact floats: -2^31 is the smallest int32, 2^31 is past the largest.
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
