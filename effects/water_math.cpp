/*
 * Pure functions that turn slider results and the effect time into shader inputs; they share no
 * state, so they can be called in any order. Directions come from rotating fixed axes, and the
 * other values from short closed formulas.
 */
#include "effects/water_math.h"

#include <algorithm>
#include <cmath>

namespace water {
namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

Vector4 Rotated(const Vector3& v, float degrees) {
  const Vector3 r = Vec3TransformNormal(v, MatrixRotationZ(degrees * kDegrees));
  return {r.x, r.y, r.z, 0};
}

}  // namespace

WaveVectors WavesDirections(unsigned int headingDegrees, bool sideways) {
  // Converting to float before subtracting lets headings above 360 work: 450 gives -90, the same
  // direction as 90, where unsigned arithmetic would wrap.
  const float angle = 360.0f - static_cast<float>(headingDegrees);
  WaveVectors v;
  v.dir = Rotated({1, 0, 0}, angle);
  v.norm = sideways ? Rotated({-1, 0, 0}, angle) : Rotated({0, 1, 0}, angle);
  return v;
}

Vector4 WaterDirection(unsigned int headingDegrees) {
  return Rotated({1, 0, 0}, static_cast<float>(headingDegrees));
}

GlossTerms Gloss(float glossResult) {
  // NaN fails both comparisons of clamp's bounds; take it as the smallest gloss.
  const float S =
      std::isnan(glossResult) ? kMinGloss : std::clamp(glossResult, kMinGloss, kMaxGloss);
  const float q = 2.0f / S - 1.0f;
  // Falls as q grows: S = 0.5 gives q = 3 and h of about 2.366, S = 0.0001 gives q = 19999 and h
  // of about 1.007.
  const float h = (std::sqrt(q) + q) / (q - 1.0f);
  return {S, q, h};
}

Vector4 BumpTransform(float T, float strength) {
  const float half = T * 0.5f;
  const float b = half * 9.0f;
  const float c = strength * std::cos(b), s = strength * std::sin(b);
  return {c, -s, s, c};
}

// The fixed 1 and 2 keep the length above zero even for lightZ = 0; lightZ = 2 has length 3 and
// gives (1/3, 2/3, 2/3).
Vector3 HalfVector(float lightZ) { return Vec3Normalize({1, 2, lightZ}); }

Vector3 ColourTriple(uint32_t c) {
  return {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
          static_cast<float>((c >> 16) & 0xFF) / 255.0f};
}

Vector2 UnderwaterFrequency(float waveLength, uint32_t width, uint32_t height) {
  const float k = 1.0f / waveLength;
  // One zero side is enough for the fallback. The casts keep the fraction: 1920 x 1080 gives
  // 1.778, so a waveLength of 0.1 returns about (17.78, 10).
  const float aspect =
      width && height ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
  return {k * aspect, k};
}

}  // namespace water
