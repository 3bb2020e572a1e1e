// Where a texture may show: the reach of small synthetic textures, the
// octagon made of it, and that every sample a linear filter could make
// visible lies inside that octagon, whatever the address mode.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/alpha_outline.h"
#include "tests/alpha_test_support.h"
#include "tests/test_services.h"

namespace {

using gfx::AlphaOutline;
using gfx::AlphaReach;
using Kind = AlphaReach::Kind;
using namespace alpha_support;

// Every sample that may show lies inside the outline by a quarter texel at
// least, with both address modes, on a grid of four samples a texel.
void ExpectCovers(const Pixels& p, const AlphaOutline& o) {
  ASSERT_FALSE(o.Empty());
  const double margin = 0.25 / std::max(p.w, p.h);
  int shown = 0, outside = 0;
  for (Address a : {Address::Wrap, Address::Clamp}) {
    for (uint32_t j = 0; j <= 4 * p.h; ++j) {
      for (uint32_t i = 0; i <= 4 * p.w; ++i) {
        const double u = (i + 0.37) / (4.0 * p.w), v = (j + 0.61) / (4.0 * p.h);
        if (!SampleShows(p, u, v, a)) continue;
        ++shown;
        if (Inside(o, u, v) < margin) ++outside;
      }
    }
  }
  EXPECT_GT(shown, 0);
  EXPECT_EQ(outside, 0) << "of " << shown << " visible samples";
}

struct ReachCase {
  const char* name;
  Pixels pixels;
  Kind kind;
  uint32_t corners;  // of the outline; 0 for none
  float maxArea;     // the outline's share of the quad at most
};

class AlphaOutlineCases : public ::testing::TestWithParam<ReachCase> {};

TEST_P(AlphaOutlineCases, FitsTheVisibleTexels) {
  const ReachCase& c = GetParam();
  const AlphaReach r = ReachOf(c.pixels);
  EXPECT_EQ(r.kind, c.kind);
  const AlphaOutline o = gfx::OutlineOf(r);
  EXPECT_EQ(o.count, c.corners);
  if (c.corners == 0) {
    EXPECT_TRUE(o.Empty());
    EXPECT_EQ(o.Area(), 1.0f);
    return;
  }
  EXPECT_LE(o.Area(), c.maxArea);
  for (uint32_t i = 0; i < o.count; ++i) {
    EXPECT_GE(o.corners[i].x, 0.0f);
    EXPECT_LE(o.corners[i].x, 1.0f);
    EXPECT_GE(o.corners[i].y, 0.0f);
    EXPECT_LE(o.corners[i].y, 1.0f);
  }
  ExpectCovers(c.pixels, o);
}

Pixels MistWithCorner() {
  Pixels p = MistPixels(64, 64);
  p.bytes[3] = 255;  // texel (0, 0)
  return p;
}

Pixels MistWithEdgeTexel() {
  Pixels p = MistPixels(64, 64);
  p.bytes[(size_t{32} * 64 + 63) * 4 + 3] = 1;  // the middle of the right column
  return p;
}

// An opaque block in the top left quarter, off the edges, beside the patch:
// the hull takes in most of that corner of the quad.
Pixels MistWithOpaqueCorner() {
  return Make(64, 64, [](uint32_t x, uint32_t y) {
    return x >= 1 && y >= 1 && x < 24 && y < 24 ? uint8_t{255} : Mist(x, y, 64, 64);
  });
}

// Opaque off the edges but for the bottom right quarter, which holds the
// patch's quarter.
Pixels MistWithThreeOpaqueCorners() {
  return Make(64, 64, [](uint32_t x, uint32_t y) {
    const bool inner = x >= 1 && y >= 1 && x < 63 && y < 63;
    return inner && (x < 32 || y < 32) ? uint8_t{255} : Mist(x, y, 64, 64);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Textures, AlphaOutlineCases,
    ::testing::Values(
        // pi / 4 of the quad for the disc itself; the octagon around it with
        // its margin of texels a little more.
        ReachCase{"mist_disc", MistPixels(64, 64), Kind::Bounded, 8, 0.82f},
        ReachCase{"mist_disc_128", MistPixels(128, 128), Kind::Bounded, 8, 0.80f},
        // Half a texel of margin is more of a short side.
        ReachCase{"wide_ellipse", MistPixels(64, 32), Kind::Bounded, 8, 0.84f},
        ReachCase{"small_square",
                  Make(32, 32,
                       [](uint32_t x, uint32_t y) {
                         return x >= 12 && x < 20 && y >= 10 && y < 16 ? uint8_t{255} : uint8_t{0};
                       }),
                  Kind::Bounded, 4, 0.1f},
        ReachCase{
            "one_texel",
            Make(16, 16,
                 [](uint32_t x, uint32_t y) { return x == 5 && y == 9 ? uint8_t{1} : uint8_t{0}; }),
            Kind::Bounded, 4, 0.04f},
        ReachCase{"full_square", Make(16, 16, [](uint32_t, uint32_t) { return uint8_t{255}; }),
                  Kind::Unknown, 0, 1},
        ReachCase{"opaque_corner_texel", MistWithCorner(), Kind::Unknown, 0, 1},
        ReachCase{"visible_edge_texel", MistWithEdgeTexel(), Kind::Unknown, 0, 1},
        // One corner of the quad taken in: seven corners, still worth it...
        ReachCase{"opaque_corner_block", MistWithOpaqueCorner(), Kind::Bounded, 7, 0.9f},
        // ...three: the octagon saves too little, the quad is drawn.
        ReachCase{"opaque_three_corners", MistWithThreeOpaqueCorners(), Kind::Bounded, 0, 1},
        ReachCase{"transparent", Make(16, 16, [](uint32_t, uint32_t) { return uint8_t{0}; }),
                  Kind::Transparent, 0, 1},
        ReachCase{"no_texels", Pixels{}, Kind::Unknown, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AlphaOutline, UnreadablePixelsReachEverywhere) {
  const Pixels p = MistPixels(16, 16);
  EXPECT_EQ(gfx::AlphaReachOfPixels(nullptr, 16, 16, 64).kind, Kind::Unknown);
  EXPECT_EQ(gfx::AlphaReachOfPixels(p.bytes.data(), 0, 16, 64).kind, Kind::Unknown);
  EXPECT_EQ(gfx::AlphaReachOfPixels(p.bytes.data(), 16, 0, 64).kind, Kind::Unknown);
  // Rows shorter than their pixels: not a layout to read.
  EXPECT_EQ(gfx::AlphaReachOfPixels(p.bytes.data(), 16, 16, 60).kind, Kind::Unknown);
  // Padded rows are read row by row.
  std::vector<uint8_t> padded(size_t{16} * 80, 0);
  for (uint32_t y = 0; y < 16; ++y)
    std::copy_n(p.bytes.begin() + y * 64, 64, padded.begin() + y * 80);
  const AlphaReach a = gfx::AlphaReachOfPixels(padded.data(), 16, 16, 80), b = ReachOf(p);
  ASSERT_EQ(a.kind, Kind::Bounded);
  EXPECT_EQ(a.lo, b.lo);
  EXPECT_EQ(a.hi, b.hi);
}

TEST(AlphaOutline, UnionReachesWhereEitherDoes) {
  const auto one = [](uint32_t tx, uint32_t ty) {
    return ReachOf(Make(16, 16, [=](uint32_t x, uint32_t y) {
      return x == tx && y == ty ? uint8_t{9} : uint8_t{0};
    }));
  };
  const AlphaReach a = one(3, 4), b = one(11, 12);
  const AlphaReach ab = gfx::Union(a, b);
  ASSERT_EQ(ab.kind, Kind::Bounded);
  for (int d = 0; d < AlphaReach::kDirections; ++d) {
    EXPECT_EQ(ab.lo[d], std::min(a.lo[d], b.lo[d]));
    EXPECT_EQ(ab.hi[d], std::max(a.hi[d], b.hi[d]));
  }
  // Texel 3 reaches from half a texel beyond its linear reach, (3 - 1) / 16.
  EXPECT_FLOAT_EQ(ab.lo[0], 2.0f / 16);
  EXPECT_FLOAT_EQ(ab.hi[0], 13.0f / 16);
  AlphaReach transparent;
  transparent.kind = Kind::Transparent;
  EXPECT_EQ(gfx::Union(transparent, a).lo, a.lo);
  EXPECT_EQ(gfx::Union(a, transparent).hi, a.hi);
  EXPECT_EQ(gfx::Union(transparent, transparent).kind, Kind::Transparent);
  EXPECT_EQ(gfx::Union(a, AlphaReach{}).kind, Kind::Unknown);
  EXPECT_EQ(gfx::Union(AlphaReach{}, transparent).kind, Kind::Unknown);
  // The outline of the union holds both texels' samples.
  Pixels both = Make(16, 16, [](uint32_t x, uint32_t y) {
    return (x == 3 && y == 4) || (x == 11 && y == 12) ? uint8_t{9} : uint8_t{0};
  });
  const AlphaOutline o = gfx::OutlineOf(ab);
  EXPECT_GE(o.count, 4u);
  ExpectCovers(both, o);
}

// A texture that gives what a backend gives: its layout, and a lock that
// may fail.
class FakeTexture : public gfx::Texture {
 public:
  FakeTexture(Pixels p, gfx::Format f, bool locks) : p_(std::move(p)), f_(f), locks_(locks) {}
  uint32_t Width() const override { return p_.w; }
  uint32_t Height() const override { return p_.h; }
  gfx::SurfaceRef SurfaceLevel(uint32_t) override { return nullptr; }
  void* Lock(uint32_t& pitch) override {
    pitch = p_.w * 4;
    ++locked;
    return locks_ ? p_.bytes.data() : nullptr;
  }
  void Unlock() override { ++unlocked; }
  gfx::Format PixelFormat() const override { return f_; }
  int locked = 0, unlocked = 0;

 private:
  Pixels p_;
  gfx::Format f_;
  bool locks_;
};

TEST(AlphaOutline, ReadsOnlyTexturesWithAnAlphaChannel) {
  const Pixels mist = MistPixels(32, 32);
  FakeTexture argb(mist, gfx::Format::A8R8G8B8, true);
  const AlphaReach r = gfx::AlphaReachOf(&argb);
  EXPECT_EQ(r.kind, Kind::Bounded);
  EXPECT_EQ(r.hi, ReachOf(mist).hi);
  EXPECT_EQ(argb.locked, 1);
  EXPECT_EQ(argb.unlocked, 1);
  // Without alpha every texel shows; an unknown layout is not read.
  for (gfx::Format f : {gfx::Format::X8R8G8B8, gfx::Format::Unknown, gfx::Format::V8U8}) {
    FakeTexture t(mist, f, true);
    EXPECT_EQ(gfx::AlphaReachOf(&t).kind, Kind::Unknown);
    EXPECT_EQ(t.locked, 0);
  }
  FakeTexture refuses(mist, gfx::Format::A8R8G8B8, false);
  EXPECT_EQ(gfx::AlphaReachOf(&refuses).kind, Kind::Unknown);
  EXPECT_EQ(refuses.unlocked, 0);
  EXPECT_EQ(gfx::AlphaReachOf(nullptr).kind, Kind::Unknown);
}

TEST(AlphaOutline, ReadsARecordingTexture) {
  TestServices services;
  gfx::TextureRef t =
      services.device.CreateTexture(32, 32, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  ASSERT_NE(t, nullptr);
  // Its pixels start transparent.
  EXPECT_EQ(gfx::AlphaReachOf(t.get()).kind, Kind::Transparent);
  const Pixels mist = MistPixels(32, 32);
  uint32_t pitch = 0;
  auto* bytes = static_cast<uint8_t*>(t->Lock(pitch));
  ASSERT_NE(bytes, nullptr);
  ASSERT_EQ(pitch, 32u * 4);
  std::copy(mist.bytes.begin(), mist.bytes.end(), bytes);
  t->Unlock();
  const AlphaReach r = gfx::AlphaReachOf(t.get());
  EXPECT_EQ(r.kind, Kind::Bounded);
  EXPECT_EQ(r.lo, ReachOf(mist).lo);
}

}  // namespace
