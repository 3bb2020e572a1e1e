#pragma once
// What the outline tests share: 32-bit test pixels, the fog's soft round
// patch, whether a linear sample of the pixels may show, and how far a point
// lies inside a convex polygon.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/alpha_outline.h"

namespace alpha_support {

using gfx::AlphaOutline;
using gfx::AlphaReach;

// 32-bit pixels (blue, green, red, alpha), rows without padding.
struct Pixels {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> bytes;
  uint8_t Alpha(uint32_t x, uint32_t y) const { return bytes[(size_t{y} * w + x) * 4 + 3]; }
};

inline Pixels Make(uint32_t w, uint32_t h,
                   const std::function<uint8_t(uint32_t, uint32_t)>& alpha) {
  Pixels p{w, h, std::vector<uint8_t>(size_t{w} * h * 4, 0x80)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.bytes[(size_t{y} * w + x) * 4 + 3] = alpha(x, y);
  return p;
}

// The soft round patch of the fog's picture: 255 * 0.8 * (1 - d)^2 inside
// the inscribed disc (an ellipse in a wide texture), 0 outside it.
inline uint8_t Mist(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const float dx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * 2 - 1;
  const float dy = (static_cast<float>(y) + 0.5f) / static_cast<float>(h) * 2 - 1;
  const float a = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
  return static_cast<uint8_t>(255 * a * a * 0.8f);
}

inline Pixels MistPixels(uint32_t w, uint32_t h) {
  return Make(w, h, [&](uint32_t x, uint32_t y) { return Mist(x, y, w, h); });
}

inline AlphaReach ReachOf(const Pixels& p) {
  return gfx::AlphaReachOfPixels(p.bytes.data(), p.w, p.h, p.w * 4);
}

enum class Address { Wrap, Clamp };

inline int Wrapped(int i, int n, Address a) {
  if (a == Address::Clamp) return std::clamp(i, 0, n - 1);
  return ((i % n) + n) % n;
}

// Whether a linear sample at (u, v) reads a texel with alpha != 0 at a
// weight above 0.
inline bool SampleShows(const Pixels& p, double u, double v, Address a) {
  const double s = u * p.w - 0.5, t = v * p.h - 0.5;
  const double x0 = std::floor(s), y0 = std::floor(t);
  const double fx = s - x0, fy = t - y0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const double weight = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
      if (weight <= 0) continue;
      const int x = Wrapped(static_cast<int>(x0) + i, static_cast<int>(p.w), a);
      const int y = Wrapped(static_cast<int>(y0) + j, static_cast<int>(p.h), a);
      if (p.Alpha(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) != 0) return true;
    }
  }
  return false;
}

// The distance of (x, y) inside the edges of the convex polygon of `n`
// points `at(i)` (negative outside).
template <class At>
double InsidePolygon(uint32_t n, const At& at, double x, double y) {
  double area = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const Vector2 p = at(i), q = at((i + 1) % n);
    area += double{p.x} * q.y - double{q.x} * p.y;
  }
  const double sign = area > 0 ? 1 : -1;
  double least = 1e30;
  for (uint32_t i = 0; i < n; ++i) {
    const Vector2 p = at(i), q = at((i + 1) % n);
    const double ex = double{q.x} - p.x, ey = double{q.y} - p.y, len = std::hypot(ex, ey);
    if (len == 0) continue;  // a repeated corner
    least = std::min(least, (ex * (y - p.y) - ey * (x - p.x)) * sign / len);
  }
  return least;
}

inline double Inside(const AlphaOutline& o, double u, double v) {
  return InsidePolygon(
      o.count, [&](uint32_t i) { return o.corners[i]; }, u, v);
}

}  // namespace alpha_support
