// Sprites drawn as the outline their texture shows within, on the recording
// device: which systems take the polygons, the buffers they get, and that a
// fog frame drawn as polygons shows what its quads show (every sample that
// may be visible lies inside the drawn polygon; every corner lies in the
// quad with the quad's texture coordinates).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_device.h"
#include "lights/light_2d.h"
#include "objects/fog.h"
#include "objects/sprite_array_obj.h"
#include "tests/alpha_test_support.h"
#include "tests/particle_kinds_support.h"
#include "tests/recorded_data.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

using namespace alpha_support;
using gfx::CallKind;

// Tests sprites drawn as the polygon their texture's alpha shows within, against the same sprites
// drawn as quads. A fixture fills a texture with known alpha, builds a sprite system from a cloned
// fog constructor, draws it on a recording device and reads back the vertices and indices of that
// draw. The outline decides the buffer layout: m corners per sprite give m vertices and m - 2
// triangles, while a system without one has 4 vertices and 2 triangles. Buffers must be filled, by
// Update or BuildVertices, after the outline or count changes and before a draw is read.
enum class Alpha { Mist, Opaque, Transparent };

class SpriteOutline : public ::testing::Test {
 protected:
  void SetUp() override { services_.SetCanvas(640, 480); }

  // A 64 x 64 image whose texture holds `alpha`.
  DS_ImageFileLink Image(const char16_t* name, Alpha alpha) {
    // The bitmap record only supplies a registered 64 x 64 image; the texels that matter are
    // written over its first texture frame below. The system must be built after this, since it is
    // asked for its outline straight after construction.
    DocResources& res = services_.Resources();
    DS_ImageFileLink link = res.RegisterImage(Record(name, Bmp(64, 64)));
    const TextureSet& set = res.GetTextureSet(link);
    if (!set.frames.empty() && set.frames[0]) {
      const uint8_t a = alpha == Alpha::Opaque ? 255 : 0;
      // pixels_ keeps the alpha of the latest image made, so a test that samples it must not make
      // another image in between. The constant a plays no part in the Mist case.
      pixels_ = alpha == Alpha::Mist ? MistPixels(64, 64)
                                     : Make(64, 64, [a](uint32_t, uint32_t) { return a; });
      uint32_t pitch = 0;
      if (auto* bytes = static_cast<uint8_t*>(set.frames[0]->Lock(pitch))) {
        std::copy(pixels_.bytes.begin(), pixels_.bytes.end(), bytes);
        set.frames[0]->Unlock();
      }
    }
    return link;
  }

  // The night slide's fog.
  static DS_FogConstructor Fog() {
    DS_FogConstructor f;
    kinds::WholeView(f);
    f.count.value = 10;
    f.spriteSize.value = 420;
    f.sizeMin = 0.7f;
    f.sizeMax = 1.2f;
    return f;
  }

  // Clears the recorded calls first, so that the draw read back is this one and not an earlier
  // one. It returns the vertices of the first draw alone, or an empty vector when nothing was
  // drawn, which the callers' size checks then catch.
  std::vector<DX_V::PCT> Drawn(DS_SpriteArrayObj& o) {
    device_.ClearCalls();
    o.Draw(light_);
    const auto draws = device_.Draws();
    return draws.empty() ? std::vector<DX_V::PCT>{} : VerticesOf<DX_V::PCT>(*draws.front());
  }

  // Must stay declared before device_, which is a reference into it: members are initialized in
  // declaration order. It is also destroyed after light_, which is declared later.
  TestServices services_{640, 480};
  gfx::RecordingDevice& device_ = services_.device;
  DS_2D_Light light_;
  Pixels pixels_;
};

TEST_F(SpriteOutline, FogSpritesAreOctagonFans) {
  DS_FogConstructor f = Fog();
  f.image = Image(u"mist.bmp", Alpha::Mist);
  DS_SpriteArrayObj o(f.Clone());
  ASSERT_TRUE(o.Outlined());
  ASSERT_EQ(o.outline.count, 8u);
  EXPECT_EQ(o.SpriteCorners(), 8u);
  EXPECT_EQ(o.vertexCount, 80u);
  // A fan over 8 corners has 8 - 2 = 6 triangles of 3 indices, so 10 sprites need 180 indices and
  // 60 triangles.
  EXPECT_EQ(o.indexCount, 10u * 6 * 3);
  EXPECT_EQ(o.primitiveCount, 60u);

  o.Update(0.05f);
  device_.ClearCalls();
  o.Draw(light_);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->primitive, gfx::PrimitiveType::TriangleList);
  EXPECT_EQ(draws[0]->count, 60u);
  EXPECT_EQ(draws[0]->vertexCount, 80u);
  // A fan from each octagon's first corner.
  ASSERT_EQ(draws[0]->indices.size(), 180u);
  // Indices 18 to 35 belong to the second sprite. Its vertices start at 8, so this also checks
  // that the fan is shifted by the corners per sprite: its first triangle is 8, 9, 10 and its last
  // 8, 14, 15.
  const std::vector<uint16_t> second(draws[0]->indices.begin() + 18,
                                     draws[0]->indices.begin() + 36);
  EXPECT_EQ(second, (std::vector<uint16_t>{8, 9, 10, 8, 10, 11, 8, 11, 12, 8, 12, 13, 8, 13, 14, 8,
                                           14, 15}));
  for (const DX_V::PCT& v : VerticesOf<DX_V::PCT>(*draws[0])) {
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  }
}

struct FlipCase {
  const char* name;
  int flipH, flipV;
};

// Runs the comparison once for each flip combination, because a flip mirrors the texture inside
// the quad and the polygon has to be mirrored with it.
class SpriteOutlineFrame : public SpriteOutline, public ::testing::WithParamInterface<FlipCase> {};

// The frame drawn as polygons against the same frame drawn as quads.
TEST_P(SpriteOutlineFrame, ShowsWhatTheQuadsShow) {
  const FlipCase& c = GetParam();
  DS_FogConstructor f = Fog();
  f.flipH.value = c.flipH;
  f.flipV.value = c.flipV;
  f.image = Image(u"mist.bmp", Alpha::Mist);
  DS_SpriteArrayObj o(f.Clone());
  ASSERT_TRUE(o.Outlined());
  // Passes 0 to 2.9 in steps of 0.1, so the comparison is made on particles that have been updated
  // many times and not on their starting state.
  for (int i = 0; i < 30; ++i) o.Update(0.1f * static_cast<float>(i));
  // A copy, since SetOutline({}) below clears the system's own outline while its corners are still
  // needed for the checks.
  const gfx::AlphaOutline outline = o.outline;
  const uint32_t m = outline.count;
  // Rebuilds from the particles as they stand. No Update runs between the two builds, so polygons
  // and quads describe the same moment and can be compared sprite by sprite.
  o.BuildVertices();
  const std::vector<DX_V::PCT> poly = Drawn(o);
  o.SetOutline({});
  ASSERT_FALSE(o.Outlined());
  o.BuildVertices();
  const std::vector<DX_V::PCT> quads = Drawn(o);
  ASSERT_EQ(poly.size(), 10u * m);
  ASSERT_EQ(quads.size(), 40u);

  int shown = 0;
  for (uint32_t i = 0; i < 10; ++i) {
    const DX_V::PCT* q = &quads[4 * i];
    const DX_V::PCT* p = &poly[size_t{m} * i];
    // The quad: corner 1 at (u0, v0), R to corner 3, U to corner 0.
    const double ox = q[1].x, oy = q[1].y;
    const double rx = q[3].x - ox, ry = q[3].y - oy, ux = q[0].x - ox, uy = q[0].y - oy;
    // The cross product of the quad's edges R and U, its signed area. It is the divisor below, so
    // a quad that has collapsed to a line must stop the test here.
    const double det = rx * uy - ry * ux;
    ASSERT_GT(std::fabs(det), 1.0);
    for (uint32_t k = 0; k < m; ++k) {
      const double dx = p[k].x - ox, dy = p[k].y - oy;
      // Solves d = a * R + b * U by Cramer's rule, which gives the corner's place within the quad
      // as fractions and holds for rotated quads too. A corner at the middle of the quad has a = b
      // = 0.5.
      const double a = (dx * uy - dy * ux) / det, b = (rx * dy - ry * dx) / det;
      // A range check written as a distance: within 0.5 + 1e-4 of 0.5 means from -0.0001 to
      // 1.0001, so the corner lies in the quad up to rounding.
      EXPECT_NEAR(a, 0.5, 0.5 + 1e-4) << "sprite " << i << " corner " << k;
      EXPECT_NEAR(b, 0.5, 0.5 + 1e-4) << "sprite " << i << " corner " << k;
      // The quad's texture coordinates at that place: the outline's corner.
      EXPECT_EQ(p[k].u, outline.corners[k].x);
      EXPECT_EQ(p[k].v, outline.corners[k].y);
      // With a horizontal flip u runs against R: an outline corner at u = 0.25 has to sit at a =
      // 0.75.
      EXPECT_NEAR(c.flipH ? 1 - a : a, p[k].u, 1e-4);
      EXPECT_NEAR(c.flipV ? 1 - b : b, p[k].v, 1e-4);
      EXPECT_EQ(p[k].color, q[0].color);
      EXPECT_EQ(p[k].z, q[0].z);
    }
    // Every place of the quad whose sample may show is inside the polygon.
    const auto at = [&](uint32_t k) { return Vector2{p[k].x, p[k].y}; };
    for (int j = 0; j <= 96; ++j) {
      for (int l = 0; l <= 96; ++l) {
        // Samples the centres of a 97 x 97 grid. As 97 shares no factor with the 64 texels of a
        // side, the samples fall at varying places within the texels instead of repeating one
        // offset.
        const double a = (l + 0.5) / 97, b = (j + 0.5) / 97;
        const double u = c.flipH ? 1 - a : a, v = c.flipV ? 1 - b : b;
        if (!SampleShows(pixels_, u, v, Address::Wrap)) continue;
        ++shown;
        const double x = ox + a * rx + b * ux, y = oy + a * ry + b * uy;
        // Strictly greater than zero, so a sample that shows may not lie on the polygon's edge
        // either. The assertion ends the test at the first miss, which keeps thousands of samples
        // from flooding the log.
        ASSERT_GT(InsidePolygon(m, at, x, y), 0.0) << "sprite " << i << " at " << a << ", " << b;
      }
    }
  }
  // Guards against a test that passes because nearly every sample was skipped: more than half of
  // the 94090 samples must have been checked, that is over 47045.
  EXPECT_GT(shown, 10 * 97 * 97 / 2);
}

INSTANTIATE_TEST_SUITE_P(Flips, SpriteOutlineFrame,
                         ::testing::Values(FlipCase{"none", 0, 0}, FlipCase{"h", 1, 0},
                                           FlipCase{"v", 0, 1}, FlipCase{"hv", 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  uint32_t count;
  unsigned spriteSize;
  bool strip;
  Alpha image;
  int overlay;  // 0 none, 1 transparent, 2 opaque
  bool outlined;
};

class SpriteOutlinePath : public SpriteOutline, public ::testing::WithParamInterface<PathCase> {};

// The expected layout comes from the table, and the outline's own corner count is used when there
// is one, so the cases do not depend on how many corners the texture yields.
TEST_P(SpriteOutlinePath, TakesPolygonsWhereTheyPay) {
  const PathCase& c = GetParam();
  DS_FogConstructor f = Fog();
  f.count.value = c.count;
  f.spriteSize.value = c.spriteSize;
  f.isStrip = c.strip;
  if (c.strip) f.frameCount = 2;
  f.image = Image(u"sprite.bmp", c.image);
  if (c.overlay != 0) {
    // This replaces pixels_ with the overlay's alpha, which is harmless here because the test
    // reads no samples.
    f.overlayImage = Image(u"over.bmp", c.overlay == 1 ? Alpha::Transparent : Alpha::Opaque);
  }
  DS_SpriteArrayObj o(f.Clone());
  EXPECT_EQ(o.Outlined(), c.outlined);
  const uint32_t corners = c.outlined ? o.outline.count : 4;
  EXPECT_EQ(o.SpriteCorners(), corners);
  EXPECT_EQ(o.vertexCount, corners * c.count);
  o.Update(0.05f);
  const auto v = Drawn(o);
  ASSERT_EQ(v.size(), size_t{corners} * c.count);
  for (const DX_V::PCT& p : v) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Cases come in pairs around a limit where there is one: the largest outlined count and one more,
// or size 54, which grows to 54 x 1.2 = 64.8, and size 53, which stops at 63.6. The others each
// change one condition of the night fog.
INSTANTIATE_TEST_SUITE_P(
    Systems, SpriteOutlinePath,
    ::testing::Values(PathCase{"night_fog", 10, 420, false, Alpha::Mist, 0, true},
                      PathCase{"largest_count", ParticleGeomArray::kMaxOutlinedSprites, 420, false,
                               Alpha::Mist, 0, true},
                      PathCase{"many_sprites", ParticleGeomArray::kMaxOutlinedSprites + 1, 420,
                               false, Alpha::Mist, 0, false},
                      // 53 x 1.2 is the smallest size that may reach 64 pixels.
                      PathCase{"smallest_size", 10, 54, false, Alpha::Mist, 0, true},
                      PathCase{"small_sprites", 10, 53, false, Alpha::Mist, 0, false},
                      PathCase{"strip", 10, 420, true, Alpha::Mist, 0, false},
                      PathCase{"opaque_texture", 10, 420, false, Alpha::Opaque, 0, false},
                      PathCase{"transparent_texture", 10, 420, false, Alpha::Transparent, 0, false},
                      PathCase{"transparent_overlay", 10, 420, false, Alpha::Mist, 1, true},
                      PathCase{"opaque_overlay", 10, 420, false, Alpha::Mist, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without an image there is no alpha to outline, so the 10 sprites fall back to 4 vertices each.
TEST_F(SpriteOutline, MissingImageDrawsQuads) {
  DS_FogConstructor f = Fog();
  DS_SpriteArrayObj o(f.Clone());
  EXPECT_FALSE(o.Outlined());
  EXPECT_EQ(o.vertexCount, 40u);
}

TEST_F(SpriteOutline, CountChangesSwitchTheLayout) {
  DS_FogConstructor f = Fog();
  f.image = Image(u"mist.bmp", Alpha::Mist);
  DS_SpriteArrayObj o(f.Clone());
  ASSERT_TRUE(o.Outlined());
  const uint32_t m = o.outline.count;
  // The system holds the clone passed to it, so the count has to be changed there; changing f
  // would not reach it. The cast is valid because that clone is a fog constructor.
  auto& d = static_cast<DS_FogConstructor&>(o.System());
  // The layout must switch within SetValue itself, before any Update: 1000 quads need 4000
  // vertices and 2000 triangles.
  d.count.SetValue(1000);
  EXPECT_FALSE(o.Outlined());
  EXPECT_EQ(o.vertexCount, 4000u);
  EXPECT_EQ(o.primitiveCount, 2000u);
  o.Update(0.05f);
  EXPECT_EQ(Drawn(o).size(), 4000u);
  d.count.SetValue(20);
  EXPECT_TRUE(o.Outlined());
  EXPECT_EQ(o.vertexCount, 20 * m);
  EXPECT_EQ(o.primitiveCount, 20 * (m - 2));
  o.Update(0.1f);
  const auto v = Drawn(o);
  ASSERT_EQ(v.size(), size_t{20} * m);
  // Every sprite was written: none is left at the buffer's zeros.
  for (uint32_t i = 0; i < 20; ++i) EXPECT_NE(v[size_t{m} * i].x, 0.0f) << i;
}

TEST_F(SpriteOutline, SetOutlineRemakesTheBuffers) {
  DS_FogConstructor f = Fog();
  f.image = Image(u"mist.bmp", Alpha::Mist);
  DS_SpriteArrayObj o(f.Clone());
  ASSERT_TRUE(o.Outlined());
  // Too few corners to hold a quad: the sprites are drawn as quads.
  gfx::AlphaOutline triangle;
  triangle.count = 3;
  triangle.corners[0] = {0.5f, 0.1f};
  triangle.corners[1] = {0.9f, 0.9f};
  triangle.corners[2] = {0.1f, 0.9f};
  o.SetOutline(triangle);
  EXPECT_FALSE(o.Outlined());
  EXPECT_EQ(o.vertexCount, 40u);
  EXPECT_EQ(o.primitiveCount, 20u);
  // A rectangle inside the quad: four corners, two triangles of a fan.
  gfx::AlphaOutline box;
  box.count = 4;
  box.corners[0] = {0.25f, 0.25f};
  box.corners[1] = {0.75f, 0.25f};
  box.corners[2] = {0.75f, 0.75f};
  box.corners[3] = {0.25f, 0.75f};
  o.SetOutline(box);
  EXPECT_TRUE(o.Outlined());
  EXPECT_EQ(o.vertexCount, 40u);
  // Four-cornered polygons need as many vertices and triangles as quads, so these counts cannot
  // tell the two apart. The fan's indices and the 0.75 texture coordinates below do.
  EXPECT_EQ(o.primitiveCount, 20u);
  o.Update(0.05f);
  device_.ClearCalls();
  o.Draw(light_);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_GE(draws[0]->indices.size(), 12u);
  EXPECT_EQ(std::vector<uint16_t>(draws[0]->indices.begin(), draws[0]->indices.begin() + 12),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
  const auto v = VerticesOf<DX_V::PCT>(*draws[0]);
  ASSERT_EQ(v.size(), 40u);
  EXPECT_EQ(v[2].u, 0.75f);
  EXPECT_EQ(v[2].v, 0.75f);
  // No outline: quads again.
  o.SetOutline({});
  EXPECT_FALSE(o.Outlined());
  EXPECT_EQ(o.primitiveCount, 20u);
  EXPECT_EQ(o.indexCount, 60u);
}

// A sprite with its own texture range, or with a value that is not finite,
// is drawn as its quad inside the polygon's vertices.
TEST_F(SpriteOutline, OtherRangesAndFaultsDrawTheQuad) {
  DS_FogConstructor f = Fog();
  f.count.value = 3;
  f.image = Image(u"mist.bmp", Alpha::Mist);
  DS_SpriteArrayObj o(f.Clone());
  ASSERT_TRUE(o.Outlined());
  const uint32_t m = o.outline.count;
  // Set directly before BuildVertices, with no Update in between that could overwrite them. The
  // outline is in coordinates of the whole texture, so it does not fit a sprite showing half of
  // it.
  o.particles[0].uRange = {0, 0.5f};
  o.particles[1].pos.x = std::numeric_limits<float>::quiet_NaN();
  o.particles[2].halfW = std::numeric_limits<float>::infinity();
  o.BuildVertices();
  const auto poly = Drawn(o);
  o.SetOutline({});
  o.BuildVertices();
  const auto quads = Drawn(o);
  ASSERT_EQ(poly.size(), size_t{3} * m);
  ASSERT_EQ(quads.size(), 12u);
  for (uint32_t i = 0; i < 3; ++i) {
    const DX_V::PCT* p = &poly[size_t{m} * i];
    const DX_V::PCT* q = &quads[4 * i];
    // The quad's corners round the fan, the last repeated.
    const int order[4] = {1, 3, 2, 0};
    for (uint32_t k = 0; k < m; ++k) {
      const DX_V::PCT& e = q[order[std::min(k, 3u)]];
      // Compares raw bytes, so position, colour and texture coordinates must match the quad path
      // exactly, not within a tolerance.
      EXPECT_EQ(std::memcmp(&p[k], &e, sizeof e), 0) << "sprite " << i << " corner " << k;
      EXPECT_TRUE(std::isfinite(p[k].x) && std::isfinite(p[k].y) && std::isfinite(p[k].z));
    }
  }
}

}  // namespace
