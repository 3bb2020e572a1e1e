#include "effects/noise.h"

#include <cmath>

float LatticeNoise(uint32_t n) {
  const uint32_t m = n ^ (n << 13);
  const uint32_t r = (m * (m * m * 15731u + 789221u) - 771171059u) & 0x7FFFFFFFu;
  return 1.0f - static_cast<float>(r) / 1073741824.0f;
}

float ValueNoise(float x) {
  if (!std::isfinite(x)) x = 0;
  // Floor, not truncation: the cell of -0.5 is [-1, 0). Beyond 2^24 a float
  // has no fraction left, and the index wraps instead of overflowing.
  const double p = std::floor(static_cast<double>(x));
  const double frac = static_cast<double>(x) - p;
  double wrapped = std::fmod(p, 4294967296.0);
  if (wrapped < 0) wrapped += 4294967296.0;
  const uint32_t n = static_cast<uint32_t>(wrapped);
  const float w = (1.0f - static_cast<float>(std::cos(frac * 3.14159265358979))) * 0.5f;
  return LatticeNoise(n) * (1.0f - w) + LatticeNoise(n + 1u) * w;
}

float FractalNoise(float x, float period, float persistence, int octaves) {
  float sum = 0, amplitude = 1, frequency = 1;
  for (int k = 0; k < octaves; ++k) {
    sum += amplitude * ValueNoise(frequency * x / period);
    amplitude *= persistence;
    frequency *= 2;
  }
  return sum;
}
