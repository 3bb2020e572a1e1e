#pragma once
// The per-frame numbers of the water and wave effects, as plain functions of
// their parameters and of the effect time T, so that they can be checked
// apart from any device.

#include <cstdint>

#include "common/math.h"

namespace water {

// The waves' travel vector and the vector they displace along: the unit x
// axis (and, sideways, its opposite; else the unit y axis) rotated about z
// by (360 - heading) degrees.
struct WaveVectors {
  Vector4 dir{1, 0, 0, 0};
  Vector4 norm{0, 1, 0, 0};
};
WaveVectors WavesDirections(unsigned int headingDegrees, bool sideways);

// The water's flow vector: the unit x axis rotated by +heading degrees.
Vector4 WaterDirection(unsigned int headingDegrees);

// Gloss S drives q = 2 / S - 1 and h = (sqrt(q) + q) / (q - 1). A stored
// gloss of 0 would divide by zero, one of 1 (q = 1) too, and one above 2
// takes the root of a negative q: S is kept within [kMinGloss, kMaxGloss],
// where q >= 3 and every term is finite.
inline constexpr float kMinGloss = 0.0001f;  // the slider's smallest step
inline constexpr float kMaxGloss = 0.5f;
struct GlossTerms {
  float S, q, h;
};
GlossTerms Gloss(float glossResult);

// The rotating 2x2 bump transform (a cos b, -a sin b, a sin b, a cos b) with
// b = (T x 0.5) x 9, each product held as a 32-bit float.
Vector4 BumpTransform(float T, float strength);

// The unit vector along (1, 2, lightZ).
Vector3 HalfVector(float lightZ);

// A Windows colour (red in the lowest byte) as red, green, blue of byte / 255.
Vector3 ColourTriple(uint32_t windowsColour);

// The underwater ripple's "frequency": (k x W / H, k), k = 1 / waveLength.
// A canvas without a size yet counts as square.
Vector2 UnderwaterFrequency(float waveLength, uint32_t width, uint32_t height);

// The effect clock as the wave effects hand it on.
inline float WaveTime(float T) { return T * 0.08f; }

}  // namespace water
