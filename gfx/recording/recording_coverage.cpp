/*
 * Estimates how many target pixels a recorded draw covers by summing the areas of its triangles
 * after clipping them to the target rectangle. Each triangle's vertices are read from the recorded
 * bytes, brought to pixel coordinates and clipped against the four edges in turn. Overlapping
 * triangles count each time, and neither culling, depth nor blending is considered, so the sum can
 * exceed width times height.
 */
#include "gfx/recording/recording_coverage.h"

#include <array>
#include <cmath>
#include <cstring>

namespace gfx {
namespace {

struct Point {
  double x = 0, y = 0;
};

// Sutherland-Hodgman: the part of `in` on the side of one edge of the
// target where `inside` holds; `cross` gives the crossing of a segment.
template <typename Inside, typename Cross>
size_t ClipEdge(const Point* in, size_t n, Point* out, Inside inside, Cross cross) {
  size_t m = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point& a = in[i];
    const Point& b = in[(i + 1) % n];
    const bool ia = inside(a), ib = inside(b);
    if (ia) out[m++] = a;
    // Called only when the ends lie on different sides, so the divisor in `cross` is never zero.
    if (ia != ib) out[m++] = cross(a, b);
  }
  return m;
}

// The area of triangle abc inside [0, w] x [0, h].
double ClippedArea(const Point& a, const Point& b, const Point& c, double w, double h) {
  // A triangle gains at most one vertex per edge it is clipped by.
  std::array<Point, 8> p{a, b, c}, q{};
  // Three vertices plus one for each of four edges make seven at most, which fits the arrays of
  // eight.
  size_t n = 3;
  const auto atX = [](double x) {
    return [x](const Point& u, const Point& v) {
      const double t = (x - u.x) / (v.x - u.x);
      return Point{x, u.y + (v.y - u.y) * t};
    };
  };
  const auto atY = [](double y) {
    return [y](const Point& u, const Point& v) {
      const double t = (y - u.y) / (v.y - u.y);
      return Point{u.x + (v.x - u.x) * t, y};
    };
  };
  n = ClipEdge(
      p.data(), n, q.data(), [](const Point& u) { return u.x >= 0; }, atX(0));
  n = ClipEdge(
      q.data(), n, p.data(), [w](const Point& u) { return u.x <= w; }, atX(w));
  n = ClipEdge(
      p.data(), n, q.data(), [](const Point& u) { return u.y >= 0; }, atY(0));
  // Four passes swap the two arrays back and forth, so the final polygon ends up in `p`.
  n = ClipEdge(
      q.data(), n, p.data(), [h](const Point& u) { return u.y <= h; }, atY(h));
  double twice = 0;
  for (size_t i = 0; i < n; ++i) {
    const Point& u = p[i];
    const Point& v = p[(i + 1) % n];
    // Shoelace sum: (0,0), (4,0), (0,2) gives 8, so an area of 4. The sign follows the winding,
    // which alternates along a strip; hence the absolute value below.
    twice += u.x * v.y - v.x * u.y;
  }
  return std::fabs(twice) * 0.5;
}

}  // namespace

double CoveredPixels(const Call& draw, float width, float height) {
  if (draw.kind != CallKind::DrawPrimitive && draw.kind != CallKind::DrawPrimitiveUP &&
      draw.kind != CallKind::DrawIndexedPrimitive) {
    return 0;
  }
  const size_t stride = draw.draw.stride;
  const uint32_t position = draw.draw.fvf & 0x00E;
  const bool pretransformed = position == fvf::kXyzRhw;
  // Also keeps a zero stride out of the division below and the position read within one vertex.
  if (stride < (pretransformed ? 16u : 12u) || position == 0) return 0;
  const size_t vertices = draw.vertices.size() / stride;
  const Matrix toClip = draw.draw.world * draw.draw.view * draw.draw.projection;
  const double w = width, h = height;

  // Vertex i on the target; false when it has no place there.
  const auto place = [&](size_t i, Point& out) {
    if (i >= vertices) return false;
    float v[4];
    std::memcpy(v, draw.vertices.data() + i * stride, pretransformed ? 16 : 12);
    double x = v[0], y = v[1];
    if (!pretransformed) {
      const Vector4 c = Vec4Transform({v[0], v[1], v[2], 1.0f}, toClip);
      // Written as a negation so that a NaN fails too; one rejected vertex drops its whole
      // triangle.
      if (!(c.w > 1e-6f)) return false;
      // Clip space runs from -1 to 1 with y up, pixels from 0 with y down: on 800 x 600, (0.5,
      // 0.5) lands at (600, 150).
      x = (c.x / c.w + 1.0) * 0.5 * w;
      y = (1.0 - c.y / c.w) * 0.5 * h;
    }
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    out = {x, y};
    return true;
  };
  const bool indexed = draw.kind == CallKind::DrawIndexedPrimitive;
  const auto vertexAt = [&](size_t k) -> size_t {
    if (!indexed) return k;
    return k < draw.indices.size() ? draw.indices[k] : vertices;  // past the end: no place
  };
  double area = 0;
  for (uint32_t t = 0; t < draw.count; ++t) {
    size_t k[3];
    switch (draw.primitive) {
      case PrimitiveType::TriangleList:
        // Widened before multiplying, so a large count cannot wrap in 32 bits.
        k[0] = size_t{t} * 3, k[1] = k[0] + 1, k[2] = k[0] + 2;
        break;
      case PrimitiveType::TriangleStrip:
        k[0] = t, k[1] = size_t{t} + 1, k[2] = size_t{t} + 2;
        break;
      case PrimitiveType::TriangleFan:
        k[0] = 0, k[1] = size_t{t} + 1, k[2] = size_t{t} + 2;
        break;
      default:
        return 0;  // points and lines
    }
    Point a, b, c;
    if (place(vertexAt(k[0]), a) && place(vertexAt(k[1]), b) && place(vertexAt(k[2]), c)) {
      area += ClippedArea(a, b, c, w, h);
    }
  }
  return area;
}

}  // namespace gfx
