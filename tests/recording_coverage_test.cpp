// The pixels a recorded draw covers, as the frame's overdraw is measured.

#include "gfx/recording/recording_coverage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using gfx::Call;
using gfx::CallKind;
using gfx::CoveredPixels;
using gfx::PrimitiveType;

constexpr float kW = 640, kH = 480;

// A draw of `points` (x, y) as pretransformed vertices (z 0, rhw 1, a colour).
Call Screen(PrimitiveType type, uint32_t count, const std::vector<float>& points) {
  Call c;
  c.kind = CallKind::DrawPrimitiveUP;
  c.primitive = type;
  c.count = count;
  c.draw.fvf = gfx::fvf::kXyzRhw | gfx::fvf::kDiffuse;
  c.draw.stride = 20;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    const float v[5] = {points[i], points[i + 1], 0, 1, 0};
    const auto* b = reinterpret_cast<const uint8_t*>(v);
    c.vertices.insert(c.vertices.end(), b, b + sizeof v);
  }
  return c;
}

TEST(CoveredPixels, PretransformedStripsListsAndFansCountTheirArea) {
  struct Case {
    const char* what;
    Call draw;
    double pixels;
  };
  const Case cases[] = {
      {"a full-screen strip", Screen(PrimitiveType::TriangleStrip, 2, {0, kH, 0, 0, kW, kH, kW, 0}),
       kW * kH},
      {"half of it off the left",
       Screen(PrimitiveType::TriangleStrip, 2, {-kW / 2, kH, -kW / 2, 0, kW / 2, kH, kW / 2, 0}),
       kW * kH / 2},
      {"wholly outside",
       Screen(PrimitiveType::TriangleStrip, 2, {kW, 0, kW, 10, kW + 9, 0, kW + 9, 10}), 0},
      {"far larger than the target",
       Screen(PrimitiveType::TriangleList, 1, {-1e5f, -1e5f, 1e5f, -1e5f, 0, 1e5f}), kW * kH},
      {"two overlapping triangles count twice",
       Screen(PrimitiveType::TriangleList, 2, {0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 0, 10}), 100},
      {"a fan of two triangles",
       Screen(PrimitiveType::TriangleFan, 2, {0, 0, 20, 0, 20, 20, 0, 20}), 400},
      {"a clockwise triangle as much as an anticlockwise one",
       Screen(PrimitiveType::TriangleList, 1, {0, 0, 0, 10, 10, 0}), 50},
      {"lines cover nothing", Screen(PrimitiveType::LineList, 1, {0, 0, 100, 100}), 0},
      {"more primitives than vertices: only the whole ones",
       Screen(PrimitiveType::TriangleList, 5, {0, 0, 10, 0, 0, 10}), 50},
  };
  for (const Case& c : cases) EXPECT_NEAR(CoveredPixels(c.draw, kW, kH), c.pixels, 1e-3) << c.what;
}

TEST(CoveredPixels, NonFiniteVerticesAndOtherCallsCoverNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(CoveredPixels(Screen(PrimitiveType::TriangleList, 1, {nan, 0, 10, 0, 0, 10}), kW, kH),
            0);
  EXPECT_EQ(CoveredPixels(Screen(PrimitiveType::TriangleList, 1, {inf, 0, 10, 0, 0, 10}), kW, kH),
            0);
  Call clear = Screen(PrimitiveType::TriangleList, 1, {0, 0, 10, 0, 0, 10});
  clear.kind = CallKind::Clear;
  EXPECT_EQ(CoveredPixels(clear, kW, kH), 0);
  Call noPosition = Screen(PrimitiveType::TriangleList, 1, {0, 0, 10, 0, 0, 10});
  noPosition.draw.fvf = gfx::fvf::kDiffuse;
  EXPECT_EQ(CoveredPixels(noPosition, kW, kH), 0);
  Call shortStride = noPosition;
  shortStride.draw.fvf = gfx::fvf::kXyzRhw;
  shortStride.draw.stride = 8;
  EXPECT_EQ(CoveredPixels(shortStride, kW, kH), 0);
}

// A quad of untransformed vertices (x, y, z, u, v) drawn indexed.
Call Indexed(const std::vector<float>& xy, const std::vector<uint16_t>& indices) {
  Call c;
  c.kind = CallKind::DrawIndexedPrimitive;
  c.primitive = PrimitiveType::TriangleList;
  c.count = static_cast<uint32_t>(indices.size() / 3);
  c.draw.fvf = gfx::fvf::kXyz | gfx::fvf::kTex1;
  c.draw.stride = 20;
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    const float v[5] = {xy[i], xy[i + 1], 0.5f, 0, 0};
    const auto* b = reinterpret_cast<const uint8_t*>(v);
    c.vertices.insert(c.vertices.end(), b, b + sizeof v);
  }
  c.indices = indices;
  return c;
}

TEST(CoveredPixels, UntransformedVerticesGoThroughTheDrawsTransforms) {
  // A canvas of 0..100 x 0..100 shown over the whole target: a quad over its
  // middle quarter covers a quarter of the target.
  Call c = Indexed({25, 25, 75, 25, 75, 75, 25, 75}, {0, 1, 2, 0, 2, 3});
  c.draw.projection = MatrixOrthoOffCenterLH(0, 100, 0, 100, 0, 1);
  EXPECT_NEAR(CoveredPixels(c, kW, kH), kW * kH / 4, 1e-2);
  // The world transform moves it half off the target.
  c.draw.world = MatrixTranslation(50, 0, 0);
  EXPECT_NEAR(CoveredPixels(c, kW, kH), kW * kH / 8, 1e-2);
  // An index past the vertices drops its triangle, not the draw.
  c.draw.world = MatrixIdentity();
  c.indices[5] = 9;
  EXPECT_NEAR(CoveredPixels(c, kW, kH), kW * kH / 8, 1e-2);
  // Behind the eye (w <= 0): a projection that gives every vertex w = 0.
  Matrix flat = c.draw.projection;
  for (int r = 0; r < 4; ++r) flat.m[r][3] = 0;
  c.draw.projection = flat;
  EXPECT_EQ(CoveredPixels(c, kW, kH), 0);
}

}  // namespace
