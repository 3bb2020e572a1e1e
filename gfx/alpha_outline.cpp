#include "gfx/alpha_outline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace gfx {

namespace {

// The four directions of AlphaReach as (u, v) weights.
constexpr double kDirU[AlphaReach::kDirections] = {1, 0, 1, 1};
constexpr double kDirV[AlphaReach::kDirections] = {0, 1, 1, -1};

struct Point {
  double u, v;
};

}  // namespace

AlphaReach ChannelReachOfPixels(const uint8_t* bgra, uint32_t width, uint32_t height,
                                uint32_t pitch, int channel, double margin) {
  AlphaReach r;
  if (!bgra || width == 0 || height == 0 || pitch < size_t{width} * 4 || channel < 0 ||
      channel > 3) {
    return r;
  }
  const double w = width, h = height;
  double lo[AlphaReach::kDirections], hi[AlphaReach::kDirections];
  bool any = false;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* row = bgra + size_t{y} * pitch;
    uint32_t first = width, last = 0;
    for (uint32_t x = 0; x < width; ++x) {
      if (row[size_t{x} * 4 + static_cast<size_t>(channel)] == 0) continue;
      first = std::min(first, x);
      last = x;
    }
    if (first == width) continue;
    // The reach of the row's outermost set texels; a linear function's
    // extremes over the row's squares lie at their corners.
    const double u0 = (first - margin) / w, u1 = (last + 1 + margin) / w;
    const double v0 = (y - margin) / h, v1 = (y + 1 + margin) / h;
    const double rowLo[AlphaReach::kDirections] = {u0, v0, u0 + v0, u0 - v1};
    const double rowHi[AlphaReach::kDirections] = {u1, v1, u1 + v1, u1 - v0};
    for (int d = 0; d < AlphaReach::kDirections; ++d) {
      lo[d] = any ? std::min(lo[d], rowLo[d]) : rowLo[d];
      hi[d] = any ? std::max(hi[d], rowHi[d]) : rowHi[d];
    }
    any = true;
  }
  if (!any) {
    r.kind = AlphaReach::Kind::Transparent;
    return r;
  }
  r.kind = AlphaReach::Kind::Bounded;
  for (int d = 0; d < AlphaReach::kDirections; ++d) {
    r.lo[d] = static_cast<float>(lo[d]);
    r.hi[d] = static_cast<float>(hi[d]);
  }
  return r;
}

AlphaReach ChannelReachOf(Texture* texture, int channel, double margin) {
  if (!texture) return {};
  uint32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(texture->Lock(pitch));
  if (!pixels) return {};
  const AlphaReach r =
      ChannelReachOfPixels(pixels, texture->Width(), texture->Height(), pitch, channel, margin);
  texture->Unlock();
  return r;
}

namespace {

// A visible texel on the outermost rows or columns (its reach passes the
// unit square): with wrapping addresses it shows at the opposite edge too.
AlphaReach UnlessAtAnEdge(const AlphaReach& r) {
  if (r.kind == AlphaReach::Kind::Bounded &&
      (r.lo[0] < 0 || r.lo[1] < 0 || r.hi[0] > 1 || r.hi[1] > 1)) {
    return {};
  }
  return r;
}

// A linear sample reaches half a texel past a texel's square; half a texel
// more keeps the rasteriser's rounding inside.
constexpr double kAlphaMargin = 1.0;
constexpr int kAlpha = 3;

}  // namespace

AlphaReach AlphaReachOfPixels(const uint8_t* bgra, uint32_t width, uint32_t height,
                              uint32_t pitch) {
  return UnlessAtAnEdge(ChannelReachOfPixels(bgra, width, height, pitch, kAlpha, kAlphaMargin));
}

AlphaReach AlphaReachOf(Texture* texture) {
  if (!texture || texture->PixelFormat() != Format::A8R8G8B8) return {};
  return UnlessAtAnEdge(ChannelReachOf(texture, kAlpha, kAlphaMargin));
}

AlphaReach Union(const AlphaReach& a, const AlphaReach& b) {
  using Kind = AlphaReach::Kind;
  if (a.kind == Kind::Unknown || b.kind == Kind::Unknown) return {};
  if (a.kind == Kind::Transparent) return b;
  if (b.kind == Kind::Transparent) return a;
  AlphaReach r;
  r.kind = Kind::Bounded;
  for (int d = 0; d < AlphaReach::kDirections; ++d) {
    r.lo[d] = std::min(a.lo[d], b.lo[d]);
    r.hi[d] = std::max(a.hi[d], b.hi[d]);
  }
  return r;
}

float AlphaOutline::Area() const {
  if (Empty()) return 1;
  double twice = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Vector2& p = corners[i];
    const Vector2& q = corners[(i + 1) % count];
    twice += double{p.x} * q.y - double{q.x} * p.y;
  }
  return static_cast<float>(std::fabs(twice) / 2);
}

AlphaOutline OutlineOf(const AlphaReach& reach) {
  AlphaOutline out;
  if (reach.kind != AlphaReach::Kind::Bounded) return out;
  // The unit square cut by the eight half-planes, one at a time. Each cut
  // of a convex polygon adds at most one corner.
  constexpr size_t kMax = 4 + 2 * AlphaReach::kDirections;
  Point poly[kMax], next[kMax];
  size_t n = 4;
  poly[0] = {0, 0}, poly[1] = {1, 0}, poly[2] = {1, 1}, poly[3] = {0, 1};
  for (int d = 0; d < AlphaReach::kDirections; ++d) {
    for (int side = 0; side < 2; ++side) {
      // Keeps the points with s * (dir . p) <= limit.
      const double s = side == 0 ? 1 : -1;
      const double limit = side == 0 ? double{reach.hi[d]} : -double{reach.lo[d]};
      const auto value = [&](const Point& p) { return s * (kDirU[d] * p.u + kDirV[d] * p.v); };
      size_t m = 0;
      for (size_t i = 0; i < n; ++i) {
        const Point& a = poly[i];
        const Point& b = poly[(i + 1) % n];
        const double va = value(a) - limit, vb = value(b) - limit;
        if (va <= 0 && m < kMax) next[m++] = a;
        if ((va < 0 && vb > 0) || (va > 0 && vb < 0)) {
          const double t = va / (va - vb);
          if (m < kMax) next[m++] = {a.u + t * (b.u - a.u), a.v + t * (b.v - a.v)};
        }
      }
      n = m;
      std::copy(next, next + n, poly);
      if (n < 3) return out;
    }
  }
  // Corners closer than this are one (a cut through a corner repeats it).
  constexpr double kSame = 1e-6;
  for (size_t i = 0; i < n; ++i) {
    const Vector2 c{static_cast<float>(std::clamp(poly[i].u, 0.0, 1.0)),
                    static_cast<float>(std::clamp(poly[i].v, 0.0, 1.0))};
    if (out.count > 0) {
      const Vector2& prev = out.corners[out.count - 1];
      if (std::fabs(prev.x - c.x) < kSame && std::fabs(prev.y - c.y) < kSame) continue;
    }
    if (out.count < AlphaOutline::kMaxCorners) out.corners[out.count++] = c;
  }
  while (out.count > 1 && std::fabs(out.corners[0].x - out.corners[out.count - 1].x) < kSame &&
         std::fabs(out.corners[0].y - out.corners[out.count - 1].y) < kSame) {
    --out.count;
  }
  if (out.Empty() || out.Area() > kMaxOutlineArea) out.count = 0;
  return out;
}

}  // namespace gfx
