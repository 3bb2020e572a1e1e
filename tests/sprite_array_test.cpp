// Sprite geometry and the sprite runtime object on the recording device:
// buffers per count, the quads of each particle, strip and image animation,
// and the draw the light is asked for.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "doc/module_resources.h"
#include "gfx/recording/recording_device.h"
#include "lights/light_2d.h"
#include "objects/particle_system.h"
#include "objects/sprite_array_obj.h"
#include "tests/particle_kinds_support.h"
#include "tests/recorded_data.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

using gfx::CallKind;

// Numbers its particles in creation order and counts their updates.
class SpriteKind final : public ParticleKind<SpriteKind> {
  // SerializeFields is defined outside the class below, so this macro must be what declares it.
  // Removing the macro would break that definition as well.
  DS_STORED_CLASS("SpriteTestKind", 1);

 public:
  // Particle i is placed at x = 10 * i, so a drawn x coordinate tells which record it came from:
  // the fifth sprite sits at 40 and record 16383 at 163830. The tests below count on this spacing.
  void InitParticle(Particle& p) override {
    p.counter = serial++;
    p.pos = {10.0f * static_cast<float>(p.counter), 5, 0};
  }
  // One step per update, whether or not the vertices are rebuilt. This lets a test tell an updated
  // record from a redrawn one.
  void UpdateParticle(Particle& p) override { p.timerA += 1; }
  // Deliberately lopsided: (2, 1) hits and (1, 2) misses, so swapped arguments would show up in
  // the forwarding test.
  bool HitTest(float x, float y) const override { return x > y; }
  // Runs on when particles are added later and is not reset. Its final value is therefore the
  // number of InitParticle calls made on this kind, which shows whether old records were set up
  // again.
  int serial = 0;
};

// Only the base level is passed to the archive; serial is test bookkeeping and is not stored.
void SpriteKind::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_BaseSpriteProp>(*this); }

class SpriteArray : public ::testing::Test {
 protected:
  // The 640 x 480 canvas is what the view rectangle test computes from. Clearing the calls
  // afterwards lets a test expect exactly one vertex buffer creation for the sprites it makes.
  void SetUp() override {
    services_.SetCanvas(640, 480);
    device_.ClearCalls();  // what the light made for itself is not the sprites'
  }

  // The object gets a clone, so set up k before calling this. Later changes to k do not reach the
  // object; go through Kind(*o) instead.
  std::unique_ptr<DS_SpriteArrayObj> Make(const SpriteKind& k) {
    return std::make_unique<DS_SpriteArrayObj>(k.Clone());
  }
  // The cast holds because Make hands the object nothing but clones of a SpriteKind.
  static SpriteKind& Kind(DS_SpriteArrayObj& o) { return static_cast<SpriteKind&>(o.System()); }

  // Draws `o` and returns the draw calls it made.
  std::vector<const gfx::Call*> DrawOf(DS_SpriteArrayObj& o) {
    device_.ClearCalls();
    o.Draw(light_);
    return device_.Draws();
  }
  std::vector<DX_V::PCT> Drawn(DS_SpriteArrayObj& o) {
    auto draws = DrawOf(o);
    return draws.empty() ? std::vector<DX_V::PCT>{} : VerticesOf<DX_V::PCT>(*draws.front());
  }

  // The order of these members matters. device_ refers into services_, and light_ creates device
  // resources when it is built, so services_ has to be constructed first and destroyed last.
  TestServices services_{640, 480};
  gfx::RecordingDevice& device_ = services_.device;
  DS_2D_Light light_;
};

TEST_F(SpriteArray, BuffersHoldFourVerticesAndSixIndicesPerSprite) {
  SpriteKind k;
  k.count.value = 3;
  auto o = Make(k);
  EXPECT_EQ(o->vertexCount, 12u);
  EXPECT_EQ(o->indexCount, 18u);
  EXPECT_EQ(o->primitiveCount, 6u);
  EXPECT_EQ(o->primitive, gfx::PrimitiveType::TriangleList);
  const auto vbs = device_.CallsOf(CallKind::CreateVertexBuffer);
  ASSERT_EQ(vbs.size(), 1u);
  EXPECT_EQ(vbs[0]->size, 12 * sizeof(DX_V::PCT));
  // Rewritten every frame: dynamic in the default pool, so a lock discards
  // instead of waiting. The indices, written once, stay managed.
  EXPECT_EQ(vbs[0]->pool, gfx::Pool::Default);
  EXPECT_EQ(vbs[0]->usage, gfx::usage::kWriteOnly | gfx::usage::kDynamic);
  EXPECT_EQ(vbs[0]->value, DX_V::PCT::kFVF);
  const auto ibs = device_.CallsOf(CallKind::CreateIndexBuffer);
  ASSERT_EQ(ibs.size(), 1u);
  EXPECT_EQ(ibs[0]->pool, gfx::Pool::Managed);
  EXPECT_EQ(ibs[0]->usage & gfx::usage::kDynamic, 0u);

  o->Update(0.01f);
  const auto draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->kind, CallKind::DrawIndexedPrimitive);
  EXPECT_EQ(draws[0]->primitive, gfx::PrimitiveType::TriangleList);
  EXPECT_EQ(draws[0]->count, 6u);
  EXPECT_EQ(draws[0]->vertexCount, 12u);
  EXPECT_EQ(draws[0]->indices,
            (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 8, 9, 10, 10, 9, 11}));
}

TEST_F(SpriteArray, CountZeroMakesNothing) {
  SpriteKind k;
  k.count.value = 0;
  auto o = Make(k);
  EXPECT_EQ(o->vertexBuffer, nullptr);
  EXPECT_EQ(o->indexBuffer, nullptr);
  EXPECT_TRUE(o->particles.empty());
  // With no buffers made, both the update and the draw have to cope with null pointers and an
  // empty particle list.
  o->Update(0.1f);
  EXPECT_TRUE(DrawOf(*o).empty());
}

TEST_F(SpriteArray, CountZeroLeavesBuffersAndParticlesAsTheyWere) {
  SpriteKind k;
  k.count.value = 2;
  auto o = Make(k);
  o->Update(0.01f);
  const std::vector<DX_V::PCT> before = Drawn(*o);
  const gfx::VertexBuffer* vb = o->vertexBuffer.get();
  const gfx::IndexBuffer* ib = o->indexBuffer.get();

  // SetValue is used because the object has to react to the change, as the raised count below
  // shows; the plain writes to count.value are made before the object exists.
  Kind(*o).count.SetValue(0);
  EXPECT_EQ(o->vertexBuffer.get(), vb);
  EXPECT_EQ(o->indexBuffer.get(), ib);
  EXPECT_EQ(o->vertexCount, 8u);
  EXPECT_EQ(o->particles.size(), 2u);

  // The buffer was made for another count: it is not rewritten.
  o->particles[0].pos.x = 500;
  o->Update(0.02f);
  const std::vector<DX_V::PCT> after = Drawn(*o);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(std::memcmp(after.data(), before.data(), after.size() * sizeof(DX_V::PCT)), 0);
  EXPECT_EQ(o->particles[0].timerA, 2);  // but the records are still updated
}

TEST_F(SpriteArray, RaisingTheCountKeepsTheFirstParticles) {
  SpriteKind k;
  k.count.value = 10;
  auto o = Make(k);
  ASSERT_EQ(o->particles.size(), 10u);
  // The mark 42 separates kept records from new ones, whose drift is 0.
  for (Particle& p : o->particles) p.drift = 42;

  Kind(*o).count.SetValue(20);
  ASSERT_EQ(o->particles.size(), 20u);
  EXPECT_EQ(o->vertexCount, 80u);
  EXPECT_EQ(o->indexCount, 120u);
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o->particles[i].counter, i);
    EXPECT_EQ(o->particles[i].drift, i < 10 ? 42 : 0);
  }
  // Ten calls at creation and ten for the added records. Setting up all of them again would have
  // given 30, and the counters would no longer start at 0.
  EXPECT_EQ(Kind(*o).serial, 20);
}

TEST_F(SpriteArray, LoweringTheCountDrawsFewerAndUpdatesAll) {
  SpriteKind k;
  k.count.value = 20;
  auto o = Make(k);
  Kind(*o).count.SetValue(5);
  EXPECT_EQ(o->particles.size(), 20u);
  EXPECT_EQ(o->vertexCount, 20u);
  o->Update(0.01f);
  for (const Particle& p : o->particles) EXPECT_EQ(p.timerA, 1);
  const auto draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->count, 10u);
  const auto v = VerticesOf<DX_V::PCT>(*draws[0]);
  ASSERT_EQ(v.size(), 20u);
  EXPECT_FLOAT_EQ(v[4 * 4 + 1].x, 40);  // the fifth sprite, centred at x = 40 (size 0)
  EXPECT_EQ(Kind(*o).serial, 20);       // no new records
}

TEST_F(SpriteArray, CountsBeyondSixteenBitIndicesAreClamped) {
  SpriteKind k;
  k.count.value = 20000;
  auto o = Make(k);
  EXPECT_EQ(o->particles.size(), 16384u);
  EXPECT_EQ(o->vertexCount, 65536u);
  EXPECT_EQ(o->primitiveCount, 32768u);
  o->Update(0.01f);
  const auto draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->indices.back(), 65535);
  const auto v = VerticesOf<DX_V::PCT>(*draws[0]);
  ASSERT_EQ(v.size(), 65536u);
  EXPECT_FLOAT_EQ(v.back().x, 163830);  // the last record's centre: it was built
}

// The expected x and y are listed in vertex order, 0 to 3. Both axes must have a zero z component,
// because the test expects each corner to keep the centre's z.
struct QuadCase {
  const char* name;
  Vector3 pos, right, up;
  float halfW, halfH;
  float x[4], y[4];
};

class SpriteQuad : public SpriteArray, public ::testing::WithParamInterface<QuadCase> {};

// Vertices 0 and 1 lie on the minus side of the right axis and 2 and 3 on the plus side; even ones
// lie on the plus side of up. With default axes, vertex 0 is (100 - 20, 50 + 10) = (80, 60). With
// turned axes it is (0 + 1, 0 - 2) = (1, -2). BuildVertices is called directly so that no particle
// update comes between the values set here and the quad.
TEST_P(SpriteQuad, CornersFromCentreAxesAndHalfExtents) {
  const QuadCase& c = GetParam();
  SpriteKind k;
  auto o = Make(k);
  Particle& p = o->particles[0];
  p.pos = c.pos;
  p.right = c.right;
  p.up = c.up;
  p.halfW = c.halfW;
  p.halfH = c.halfH;
  p.argb = 0x80112233;
  o->BuildVertices();
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  const float us[4] = {0, 0, 1, 1}, vs[4] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(v[i].x, c.x[i]);
    EXPECT_FLOAT_EQ(v[i].y, c.y[i]);
    EXPECT_FLOAT_EQ(v[i].z, c.pos.z);
    EXPECT_EQ(v[i].color, 0x80112233u);
    EXPECT_EQ(v[i].u, us[i]);
    EXPECT_EQ(v[i].v, vs[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    SpriteCases, SpriteQuad,
    ::testing::Values(
        // Default axes: vertex 1 is the top-left corner, y grows downward.
        QuadCase{"default_axes",
                 {100, 50, 0},
                 {1, 0, 0},
                 {0, 1, 0},
                 20,
                 10,
                 {80, 80, 120, 120},
                 {60, 40, 60, 40}},
        QuadCase{
            "turned_axes", {0, 0, 3}, {0, 1, 0}, {1, 0, 0}, 2, 1, {1, -1, 1, -1}, {-2, -2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The aspect is height over width, 4 / 8 = 0.5, so a size of 40 gives a sprite 40 wide and 20
// high. Around (100, 100) the half extents 20 and 10 put vertex 1 at (80, 90) and vertex 2 at
// (120, 110).
TEST_F(SpriteArray, ImageSizeGivesTheSpriteSize) {
  DocResources* res = &services_.Resources();
  SpriteKind k;
  k.image = res->RegisterImage(Record(u"wide.bmp", Bmp(8, 4)));
  k.spriteSize.value = 40;
  auto o = Make(k);
  EXPECT_EQ(o->imageWidth, 8u);
  EXPECT_EQ(o->imageHeight, 4u);
  EXPECT_EQ(o->imageAspect, 0.5f);
  EXPECT_EQ(Kind(*o).imageAspect, 0.5f);
  o->particles[0].pos = {100, 100, 0};
  o->BuildVertices();
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[1].x, 80);
  EXPECT_FLOAT_EQ(v[1].y, 90);
  EXPECT_FLOAT_EQ(v[2].x, 120);
  EXPECT_FLOAT_EQ(v[2].y, 110);
}

struct FlipCase {
  const char* name;
  int flipH, flipV;
  float u, v;  // of vertex 0
};

class SpriteFlip : public SpriteArray, public ::testing::WithParamInterface<FlipCase> {};

// Unflipped, vertex 0 takes the low end of uRange and the high end of vRange, since it is a bottom
// corner. Each flip swaps the ends of its own range only. The ranges are exact binary fractions,
// which is why plain equality works here.
TEST_P(SpriteFlip, MirrorsTheTextureCoordinates) {
  const FlipCase& c = GetParam();
  SpriteKind k;
  k.flipH.value = c.flipH;
  k.flipV.value = c.flipV;
  auto o = Make(k);
  o->particles[0].uRange = {0.25f, 0.75f};
  o->particles[0].vRange = {0.125f, 0.5f};
  o->BuildVertices();
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].u, c.u);
  EXPECT_EQ(v[0].v, c.v);
  // The other corners follow: vertex 3 is the opposite one.
  EXPECT_EQ(v[3].u, c.u == 0.25f ? 0.75f : 0.25f);
  // The opposite corner has the other end of both ranges: from (0.25, 0.5) at vertex 0 follows
  // (0.75, 0.125) here.
  EXPECT_EQ(v[3].v, c.v == 0.5f ? 0.125f : 0.5f);
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteFlip,
                         ::testing::Values(FlipCase{"none", 0, 0, 0.25f, 0.5f},
                                           FlipCase{"horizontal", 1, 0, 0.75f, 0.5f},
                                           FlipCase{"vertical", 0, 1, 0.25f, 0.125f},
                                           FlipCase{"both", 1, 1, 0.75f, 0.125f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The replacement is made per component, not per vertex or sprite. An infinite half width can
// spoil more than x, because infinity times a zero axis component is NaN, so y and z are checked
// too.
TEST_F(SpriteArray, NonFinitePositionsNeverReachAVertex) {
  SpriteKind k;
  k.count.value = 2;
  auto o = Make(k);
  o->particles[0].pos = {std::numeric_limits<float>::quiet_NaN(), 10, 0};
  o->particles[0].halfW = 1;
  o->particles[1].halfW = std::numeric_limits<float>::infinity();
  o->particles[1].uRange = {std::numeric_limits<float>::quiet_NaN(), 1};
  o->BuildVertices();
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 8u);
  for (const DX_V::PCT& x : v) {
    EXPECT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z));
    EXPECT_TRUE(std::isfinite(x.u) && std::isfinite(x.v));
  }
  EXPECT_EQ(v[0].x, 0);
  EXPECT_EQ(v[0].y, 10);  // finite coordinates are kept
  EXPECT_EQ(v[4].u, 0);
}

// The u0 of sprite `i` in the vertices last drawn.
float U0(const std::vector<DX_V::PCT>& v, size_t i) { return v.at(4 * i + 1).u; }

// At 8 frames a second the period is 0.125 s and the test is strictly greater. The second update,
// at exactly 0.125, still shows frame 0; the third, at 0.1875, switches and becomes the new switch
// time. From then on each switch takes three updates, and frame 3 wraps to 0. The times are exact
// in binary, so the equal case is really tested.
TEST_F(SpriteArray, StripAdvancesWhenMoreThanOnePeriodHasPassed) {
  SpriteKind k;
  k.isStrip = true;
  k.frameCount = 4;
  k.frameRate = 8;
  k.count.value = 3;
  auto o = Make(k);
  // Local time runs at the scene's pace (speed 50); 1/16 s per update.
  const int expected[] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0};
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    o->Update(0.0625f * static_cast<float>(i + 1));
    const auto v = Drawn(*o);
    ASSERT_EQ(v.size(), 12u);
    // One shared state, evaluated per sprite: all sprites show the same frame.
    for (size_t s = 0; s < 3; ++s) EXPECT_EQ(U0(v, s), 0.25f * static_cast<float>(expected[i]));
    // The right edge is (frame + 1) / 4, so the last frame ends at 1 and does not wrap to 0.
    EXPECT_EQ(v[2].u, 0.25f * static_cast<float>(expected[i] + 1));
  }
}

// The first build is 8 periods late and still moves only one frame. When the time drops to 0.0625,
// the switch time returns to 0 and the frame is kept. With the old switch time of 1, the strip
// would have stood still until the clock passed 1.125.
TEST_F(SpriteArray, StripSwitchTimeResetsWhenTheClockRunsBackwards) {
  SpriteKind k;
  k.isStrip = true;
  k.frameCount = 4;
  k.frameRate = 8;
  auto o = Make(k);
  SpriteKind& d = Kind(*o);
  d.localTime = 1;
  o->BuildVertices();
  EXPECT_EQ(o->stripFrame, 1);
  EXPECT_EQ(o->stripLastSwitch, 1);

  d.localTime = 0.0625f;
  o->BuildVertices();
  EXPECT_EQ(o->stripLastSwitch, 0);
  EXPECT_EQ(o->stripFrame, 1);
  d.localTime = 0.1875f;  // more than a period after the reset switch time
  o->BuildVertices();
  EXPECT_EQ(o->stripFrame, 2);
}

// A strip of 2^32 - 1 frames lets the shared frame climb to INT_MAX (one
// switch per sprite per rebuild); the frame after it still has its edge.
TEST_F(SpriteArray, AStripFrameAtTheTopOfTheIntRangeKeepsItsRightEdge) {
  SpriteKind k;
  k.isStrip = true;
  k.frameCount = UINT32_MAX;
  k.frameRate = 0;  // never advances: the frame stays where it is put
  auto o = Make(k);
  // One more than this does not fit in an int. A right edge computed from a wrapped sum would come
  // out as -0.5 instead of 0.5.
  o->stripFrame = INT32_MAX;
  o->BuildVertices();
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  // float(INT32_MAX) and float(2^31) are both 2^31; w is 2^-32.
  EXPECT_EQ(v[1].u, 0.5f);
  EXPECT_EQ(v[2].u, 0.5f);
}

struct StripCase {
  const char* name;
  uint32_t frameCount;
  float frameRate;
  int flipH;
  float u0, u1;  // after a long time
};

class SpriteStrip : public SpriteArray, public ::testing::WithParamInterface<StripCase> {};

// Twenty updates reach 2 s, many periods at rate 8, so a strip that could move would have had time
// to. A rate of 0 has no finite period and keeps frame 0, a count of 0 is treated as 1 so the
// frame width stays finite, and a single frame can only wrap onto itself.
TEST_P(SpriteStrip, DegenerateStripsStayPut) {
  const StripCase& c = GetParam();
  SpriteKind k;
  k.isStrip = true;
  k.frameCount = c.frameCount;
  k.frameRate = c.frameRate;
  k.flipH.value = c.flipH;
  auto o = Make(k);
  o->particles[0].uRange = {0.3f, 0.4f};  // a strip takes its u pair from the animation
  for (int i = 1; i <= 20; ++i) o->Update(0.1f * static_cast<float>(i));
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[1].u, c.u0);
  EXPECT_EQ(v[2].u, c.u1);
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteStrip,
                         ::testing::Values(StripCase{"zero_rate", 4, 0, 0, 0, 0.25f},
                                           StripCase{"zero_rate_flipped", 4, 0, 1, 0.25f, 0},
                                           StripCase{"zero_frames_as_one", 0, 8, 0, 0, 1},
                                           StripCase{"one_frame", 1, 8, 0, 0, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The duration that counts is that of the frame now showing, and it must be exceeded: 0.1 does not
// step but 0.11 does. The switch time becomes the time passed in, not the moment the frame was
// due, so frame 1 lasts from 0.11 until after 0.31.
TEST(SpriteAnimatedTexture, StepsWhenTheFrameDurationHasPassed) {
  AnimatedTexture a;
  a.frameDurations = {0.1f, 0.2f};
  struct {
    float t;
    bool changed;
    size_t frame;
  } const steps[] = {{0.05f, false, 0}, {0.1f, false, 0}, {0.11f, true, 1}, {0.3f, false, 1},
                     {0.32f, true, 0},  {0.4f, false, 0}, {0.43f, true, 1}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.t);
    EXPECT_EQ(a.Step(s.t), s.changed);
    EXPECT_EQ(a.frame, s.frame);
  }
  EXPECT_EQ(a.lastSwitch, 0.43f);
}

// Both textures are loaded, but without durations there is nothing to time a step by. The loop
// runs to 10 s.
TEST_F(SpriteArray, AnImageWithoutDurationsNeverChangesItsTexture) {
  DocResources* res = &services_.Resources();
  SpriteKind k;
  k.image =
      res->RegisterImageSequence({Record(u"a.bmp", Bmp(4, 4)), Record(u"b.bmp", Bmp(4, 4))}, {});
  auto o = Make(k);
  ASSERT_EQ(o->frameTextures.size(), 2u);
  gfx::Texture* first = o->CurrentTexture();
  ASSERT_NE(first, nullptr);
  for (int i = 1; i <= 50; ++i) {
    o->Update(0.2f * static_cast<float>(i));
    EXPECT_EQ(o->CurrentTexture(), first);
  }
}

TEST_F(SpriteArray, DrawsTheCurrentFrameTexture) {
  DocResources* res = &services_.Resources();
  SpriteKind k;
  k.image = res->RegisterImageSequence({Record(u"a.bmp", Bmp(4, 4)), Record(u"b.bmp", Bmp(4, 4))},
                                       {0.1f, 0.1f});
  auto o = Make(k);
  const uint32_t a = gfx::RecordingDevice::IdOf(o->frameTextures[0].get());
  const uint32_t b = gfx::RecordingDevice::IdOf(o->frameTextures[1].get());
  o->Update(0.05f);
  auto draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->draw.textures[0], a);
  o->Update(0.15f);
  draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->draw.textures[0], b);
}

// The length of destBlends is also the expected number of draws: one without an overlay, two with
// it.
struct BlendCase {
  const char* name;
  int blendMode;
  bool overlay;
  std::vector<uint32_t> destBlends;  // per draw
};

class SpriteDraw : public SpriteArray, public ::testing::WithParamInterface<BlendCase> {};

// Additive mode applies to the last draw. Without an overlay that is the sprite itself; with one,
// the sprite is blended normally and only the overlay is added on top.
TEST_P(SpriteDraw, OverlayAndAdditiveBlending) {
  const BlendCase& c = GetParam();
  DocResources* res = &services_.Resources();
  SpriteKind k;
  k.blendMode.value = c.blendMode;
  k.image = res->RegisterImage(Record(u"sprite.bmp", Bmp(4, 4)));
  if (c.overlay) k.overlayImage = res->RegisterImage(Record(u"over.bmp", Bmp(2, 2)));
  auto o = Make(k);
  EXPECT_EQ(o->overlayTexture != nullptr, c.overlay);
  o->Update(0.01f);
  const auto draws = DrawOf(*o);
  ASSERT_EQ(draws.size(), c.destBlends.size());
  EXPECT_EQ(draws[0]->draw.textures[0], gfx::RecordingDevice::IdOf(o->CurrentTexture()));
  if (c.overlay) {
    EXPECT_EQ(draws[1]->draw.textures[0], gfx::RecordingDevice::IdOf(o->overlayTexture.get()));
  }
  for (size_t i = 0; i < draws.size(); ++i) {
    EXPECT_EQ(draws[i]->draw.RenderStateOr(gfx::RenderState::DestBlend, 0), c.destBlends[i]);
  }
}

const uint32_t kOne = static_cast<uint32_t>(gfx::Blend::One);
const uint32_t kInv = static_cast<uint32_t>(gfx::Blend::InvSrcAlpha);

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteDraw,
                         ::testing::Values(BlendCase{"normal", 0, false, {kInv}},
                                           BlendCase{"additive", 1, false, {kOne}},
                                           BlendCase{"normal_overlay", 0, true, {kInv, kInv}},
                                           BlendCase{"additive_overlay", 1, true, {kInv, kOne}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One library module holding an image sequence resource.
class SequenceModule final : public ModuleResources {
 public:
  bool HasModule(ds_string_view module) override { return module == u"seq.dll"; }
  std::optional<ResourceBytes> Find(ds_string_view module, ResourceType type, int64_t id) override {
    // Any other module, type or id finds nothing, so the sequence is reached only through the
    // exact key used in the test. The result points into bytes, which must stay unchanged while it
    // is in use.
    if (module != u"seq.dll" || type != ResourceType::DDS || id != 9) return std::nullopt;
    return ResourceBytes{bytes.data(), bytes.size()};
  }
  std::vector<uint8_t> bytes;
};

// Durations, then frame records, as a library sequence resource holds them.
std::vector<uint8_t> SequenceResource(const std::vector<float>& durations, int frames) {
  // Numbers are written low byte first by shifting, so the result does not depend on the machine.
  // Two durations take 4 + 8 bytes and the frame count 4, so the first frame record starts at byte
  // 16.
  std::vector<uint8_t> b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // The length takes a single byte after the three prefix bytes and counts characters, not bytes.
  // Keep the names short; f.bmp gives 5.
  auto str = [&](std::u16string_view s) {
    b.insert(b.end(), {0xFF, 0xFE, 0xFF, static_cast<uint8_t>(s.size())});
    for (char16_t c : s) {
      b.push_back(static_cast<uint8_t>(c));
      b.push_back(static_cast<uint8_t>(c >> 8));
    }
  };
  u32(static_cast<uint32_t>(durations.size()));
  // The bit pattern is stored, so each duration reads back exactly and can be compared with ==.
  for (float d : durations) u32(std::bit_cast<uint32_t>(d));
  u32(static_cast<uint32_t>(frames));
  for (int i = 0; i < frames; ++i) {
    u32(0);  // kind
    str(u"");
    const std::vector<uint8_t> image = Bmp(4, 4);
    u32(static_cast<uint32_t>(image.size()));
    b.insert(b.end(), image.begin(), image.end());
    str(u"f.bmp");
  }
  return b;
}

TEST_F(SpriteArray, LibraryImagesAreLookedUpAsSequences) {
  SequenceModule module;
  module.bytes = SequenceResource({0.1f, 0.2f}, 2);
  for (int source : {1, 0}) {
    SCOPED_TRACE(source);
    TestServices fresh;  // with an empty resource cache of its own for each source
    fresh.services.modules = &module;
    SpriteKind k;
    k.image = DS_ImageFileLink(u"seq.dll", 9);
    k.imageSource = source;
    // Declared after the fresh services, so it is destroyed before them and its textures are
    // released while their device still exists. The module sits outside the loop and outlives
    // both.
    auto o = Make(k);
    if (source == 1) {
      EXPECT_EQ(o->frameTextures.size(), 2u);
      EXPECT_NE(o->CurrentTexture(), nullptr);
      EXPECT_EQ(o->frameDurations, (std::vector<float>{0.1f, 0.2f}));
    } else {
      EXPECT_TRUE(o->frameDurations.empty());  // one library picture, no animation
    }
  }
}

TEST_F(SpriteArray, RebuildOnFrameOnlyWaitsForTheImageToStep) {
  DocResources* res = &services_.Resources();
  SpriteKind k;
  k.rebuildOnFrameOnly.value = 1;
  k.image = res->RegisterImageSequence({Record(u"a.bmp", Bmp(4, 4)), Record(u"b.bmp", Bmp(4, 4))},
                                       {0.1f, 0.1f});
  auto o = Make(k);
  o->particles[0].pos.x = 1;
  o->Update(0.05f);  // no image step: the buffer stays as made (zeros)
  EXPECT_EQ(Drawn(*o).at(1).x, 0);
  o->Update(0.15f);  // the image steps: rebuilt
  EXPECT_EQ(Drawn(*o).at(1).x, 1);
  o->particles[0].pos.x = 2;
  // Only 0.05 s have passed since the step at 0.15, less than the 0.1 s duration, so the buffer
  // keeps the old x of 1 although the particle has moved to 2.
  o->Update(0.2f);
  EXPECT_EQ(Drawn(*o).at(1).x, 1);
}

// The rectangle is worked out from the stored fraction: 0.5 * 640 = 320 when the object is made,
// then 0.5 * 1280 = 640 once ApplyViewRect is called for the wider canvas.
TEST_F(SpriteArray, ForwardsViewRectAndHitTestToTheDescription) {
  SpriteKind k;
  k.normLeft = 0.5f;
  auto o = Make(k);
  EXPECT_EQ(Kind(*o).viewRect.left.value, 320);
  services_.SetCanvas(1280, 480);
  o->ApplyViewRect();
  EXPECT_EQ(Kind(*o).viewRect.left.value, 640);
  EXPECT_TRUE(o->HitTest(2, 1));
  EXPECT_FALSE(o->HitTest(1, 2));
}

TEST_F(SpriteArray, DestructionReleasesBuffersAndDetachesTheCount) {
  const size_t before = device_.LiveResources(gfx::Pool::Managed);
  const size_t beforeDefault = device_.LiveResources(gfx::Pool::Default);
  {
    SpriteKind k;
    k.count.value = 4;
    auto o = Make(k);
    EXPECT_EQ(device_.LiveResources(gfx::Pool::Managed), before + 1);         // the indices
    EXPECT_EQ(device_.LiveResources(gfx::Pool::Default), beforeDefault + 1);  // the vertices
  }
  EXPECT_EQ(device_.LiveResources(gfx::Pool::Managed), before);
  EXPECT_EQ(device_.LiveResources(gfx::Pool::Default), beforeDefault);
}

// The quad of one sprite worked out value by value, as every build must give
// it bit for bit: vertex 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right.
std::array<DX_V::PCT, 4> ReferenceQuad(const Particle& p, float u0, float u1, float v0, float v1) {
  const float rx = p.halfW * p.right.x, ry = p.halfW * p.right.y, rz = p.halfW * p.right.z;
  const float ux = p.halfH * p.up.x, uy = p.halfH * p.up.y, uz = p.halfH * p.up.z;
  const float cx = p.pos.x - rx - ux, cy = p.pos.y - ry - uy, cz = p.pos.z - rz - uz;
  const float Rx = 2 * rx, Ry = 2 * ry, Rz = 2 * rz, Ux = 2 * ux, Uy = 2 * uy, Uz = 2 * uz;
  const uint32_t c = p.argb;
  return {DX_V::PCT{cx + Ux, cy + Uy, cz + Uz, c, u0, v1}, DX_V::PCT{cx, cy, cz, c, u0, v0},
          DX_V::PCT{cx + Rx + Ux, cy + Ry + Uy, cz + Rz + Uz, c, u1, v1},
          DX_V::PCT{cx + Rx, cy + Ry, cz + Rz, c, u1, v0}};
}

bool SameBits(const DX_V::PCT& a, const DX_V::PCT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Sprites of every orientation and size, mirrored ones (a negative half
// width) too, with colours whose bits are a NaN or a denormal as floats.
void Scatter(std::vector<Particle>& ps, uint32_t seed) {
  kinds::Lcg g{seed};
  const uint32_t colours[] = {0xFFFFFFFFu, 0x00000001u, 0x80112233u, 0x7F800001u, 0u};
  for (size_t i = 0; i < ps.size(); ++i) {
    Particle& p = ps[i];
    p.pos = {g.R() * 1280 - 100, g.R() * 720 - 50, g.R() * 2 - 1};
    const float a = g.R() * 6.2831853f;
    p.right = {std::cos(a), std::sin(a), 0};
    p.up = {-std::sin(a) + g.R() * 0.5f, std::cos(a), g.R() - 0.5f};
    p.halfW = (g.R() - 0.3f) * 40;
    p.halfH = g.R() * 30 - (i % 7 == 0 ? 35 : 0);
    p.argb = colours[i % 5] ^ static_cast<uint32_t>(g.Next());
  }
}

struct BitCase {
  const char* name;
  int flipH, flipV;
  bool throughUpdate;  // the runtime object's update rather than BuildVertices
};

class SpriteBits : public SpriteArray, public ::testing::WithParamInterface<BitCase> {};

// More sprites than one run of the update, and not a multiple of anything.
TEST_P(SpriteBits, EveryVertexHasTheBitsOfTheValueByValueFormula) {
  const BitCase& c = GetParam();
  SpriteKind k;
  k.count.value = 301;
  k.flipH.value = c.flipH;
  k.flipV.value = c.flipV;
  auto o = Make(k);
  Scatter(o->particles, 7);
  for (Particle& p : o->particles) {
    p.uRange = {0.125f, 0.875f};
    p.vRange = {0.25f, 0.75f};
  }
  if (c.throughUpdate) {
    o->Update(0.5f);
  } else {
    o->BuildVertices();
  }
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u * 301);
  const float u0 = c.flipH ? 0.875f : 0.125f, u1 = c.flipH ? 0.125f : 0.875f;
  const float v0 = c.flipV ? 0.75f : 0.25f, v1 = c.flipV ? 0.25f : 0.75f;
  for (size_t i = 0; i < 301; ++i) {
    const auto q = ReferenceQuad(o->particles[i], u0, u1, v0, v1);
    for (size_t j = 0; j < 4; ++j) {
      ASSERT_TRUE(SameBits(v[4 * i + j], q[j])) << "sprite " << i << " vertex " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteBits,
                         ::testing::Values(BitCase{"build", 0, 0, false},
                                           BitCase{"build_flipped", 1, 1, false},
                                           BitCase{"update", 0, 0, true},
                                           BitCase{"update_flipped_h", 1, 0, true},
                                           BitCase{"update_flipped_v", 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Most sprites share a range, a few have their own (one differs from the
// others only in the sign of a zero): each keeps its own, in every run.
TEST_F(SpriteArray, ASpriteWithItsOwnTextureRangeKeepsIt) {
  SpriteKind k;
  k.count.value = 300;
  k.flipH.value = 1;
  auto o = Make(k);
  Scatter(o->particles, 3);
  auto& ps = o->particles;
  ps[0].uRange = {0.5f, 0.25f};  // the first of the first run
  ps[130].vRange = {-0.0f, 1};
  ps[299].uRange = {0.75f, 1};  // the last of all
  o->Update(0.5f);
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u * 300);
  for (size_t i = 0; i < 300; ++i) {
    const Particle& p = ps[i];
    const auto q = ReferenceQuad(p, p.uRange.y, p.uRange.x, p.vRange.x, p.vRange.y);
    for (size_t j = 0; j < 4; ++j) {
      ASSERT_TRUE(SameBits(v[4 * i + j], q[j])) << "sprite " << i << " vertex " << j;
    }
  }
  EXPECT_TRUE(std::signbit(v[4 * 130 + 1].v));
}

// A fault in one sprite leaves the others of its run exact.
TEST_F(SpriteArray, ANonFiniteSpriteAmongManyLeavesTheOthersExact) {
  SpriteKind k;
  k.count.value = 260;
  auto o = Make(k);
  Scatter(o->particles, 5);
  auto& ps = o->particles;
  ps[5].halfH = std::numeric_limits<float>::infinity();
  ps[200].pos.y = std::numeric_limits<float>::quiet_NaN();
  // Finite values whose corners overflow.
  ps[201].pos.x = std::numeric_limits<float>::max();
  ps[201].right = {1, 0, 0};
  ps[201].halfW = -std::numeric_limits<float>::max();
  o->Update(0.5f);
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u * 260);
  for (size_t i = 0; i < 260; ++i) {
    const Particle& p = ps[i];
    for (size_t j = 0; j < 4; ++j) {
      const DX_V::PCT& x = v[4 * i + j];
      ASSERT_TRUE(std::isfinite(x.x) && std::isfinite(x.y) && std::isfinite(x.z))
          << "sprite " << i << " vertex " << j;
      if (i == 5 || i == 200 || i == 201) continue;
      ASSERT_TRUE(SameBits(x, ReferenceQuad(p, 0, 1, 0, 1)[j]))
          << "sprite " << i << " vertex " << j;
    }
  }
  EXPECT_EQ(v[4 * 200 + 1].y, 0);                                        // the NaN becomes 0
  EXPECT_EQ(v[4 * 200 + 1].x, ReferenceQuad(ps[200], 0, 1, 0, 1)[1].x);  // the finite x is kept
}

// Counts the strip frames asked for.
class CountingStripKind final : public ParticleKind<CountingStripKind> {
  DS_STORED_CLASS("CountingStripTestKind", 1);

 public:
  unsigned NextFrame(unsigned frame) const override {
    ++asked;
    return (frame + 1) % 4;
  }
  mutable int asked = 0;
};

void CountingStripKind::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_BaseSpriteProp>(*this); }

struct StripRunCase {
  const char* name;
  float frameRate;
  int asked;  // strip frames asked for by one build of 200 sprites
  int frame;  // the frame after it, from 0
};

class SpriteStripRun : public SpriteArray, public ::testing::WithParamInterface<StripRunCase> {};

// A positive rate switches once for the first sprite and the others share the
// frame; a negative one switches for every sprite. Each sprite keeps its own
// v range with the strip's u pair.
TEST_P(SpriteStripRun, TheClockIsAskedPerSpriteAndTheFrameShared) {
  const StripRunCase& c = GetParam();
  CountingStripKind k;
  k.isStrip = true;
  k.frameCount = 4;
  k.frameRate = c.frameRate;
  k.flipV.value = 1;
  k.count.value = 200;
  auto o = std::make_unique<DS_SpriteArrayObj>(k.Clone());
  auto& d = static_cast<CountingStripKind&>(o->System());
  Scatter(o->particles, 11);
  o->particles[150].vRange = {0.5f, 0.625f};
  d.localTime = 1;
  o->BuildVertices();
  EXPECT_EQ(d.asked, c.asked);
  EXPECT_EQ(o->stripFrame, c.frame);
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 800u);
  for (size_t i = 0; i < 200; ++i) {
    // The frame each sprite was written with: after i + 1 switches for a
    // negative rate, after the one switch for a positive one.
    const int frame = c.frameRate < 0 ? static_cast<int>((i + 1) % 4) : c.frame;
    const Particle& p = o->particles[i];
    const auto q = ReferenceQuad(p, 0.25f * static_cast<float>(frame),
                                 0.25f * static_cast<float>(frame + 1), p.vRange.y, p.vRange.x);
    for (size_t j = 0; j < 4; ++j) {
      ASSERT_TRUE(SameBits(v[4 * i + j], q[j])) << "sprite " << i << " vertex " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteStripRun,
                         ::testing::Values(StripRunCase{"positive_rate", 8, 1, 1},
                                           StripRunCase{"negative_rate", -8, 200, 0},
                                           StripRunCase{"zero_rate", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ------------------------------------------------ the vertex buffer and a reset

namespace {

struct ResetCase {
  const char* name;
  int rebuildOnFrameOnly;
  bool strip;
};

class SpriteReset : public SpriteArray, public ::testing::WithParamInterface<ResetCase> {
 protected:
  // Two systems of the same description: `reset` goes through the reset,
  // `twin` stands for the vertices it would have had without one.
  void MakePair() {
    const ResetCase& c = GetParam();
    DocResources* res = &services_.Resources();
    SpriteKind k;
    k.count.value = 5;
    k.rebuildOnFrameOnly.value = c.rebuildOnFrameOnly;
    k.isStrip = c.strip;
    k.frameCount = 4;
    k.frameRate = 8;
    k.image = res->RegisterImageSequence({Record(u"a.bmp", Bmp(4, 4)), Record(u"b.bmp", Bmp(4, 4))},
                                         {0.1f, 0.1f});
    reset = Make(k);
    twin = Make(k);
    for (auto* o : {reset.get(), twin.get()}) Scatter(o->particles, 7);
  }
  void UpdateBoth(float t) {
    reset->Update(t);
    twin->Update(t);
  }

  std::unique_ptr<DS_SpriteArrayObj> reset, twin;
};

// After the default pool goes, the next update makes the buffer again (the
// same size, dynamic in the default pool) and writes it whole, also where
// the vertices would otherwise wait for the image to step.
TEST_P(SpriteReset, TheNextFrameDrawsTheVerticesItWouldHaveHad) {
  MakePair();
  UpdateBoth(0.15f);  // the image steps: every kind builds
  const auto before = Drawn(*reset);
  ASSERT_EQ(before.size(), 20u);
  ASSERT_NE(before[1].x, 0.0f);

  const size_t defaultPool = device_.LiveResources(gfx::Pool::Default);
  device_.ReleaseDefaultPool();
  EXPECT_EQ(device_.LiveResources(gfx::Pool::Default), defaultPool - 2);
  EXPECT_TRUE(reset->VertexBufferLost());
  EXPECT_TRUE(Drawn(*reset).empty());  // nothing to draw from until the next update

  device_.ClearCalls();
  UpdateBoth(0.17f);  // no image step
  const auto made = device_.CallsOf(CallKind::CreateVertexBuffer);
  ASSERT_EQ(made.size(), 2u);  // both: the twin's went with the pool too
  for (const gfx::Call* c : made) {
    EXPECT_EQ(c->size, 20 * sizeof(DX_V::PCT));
    EXPECT_EQ(c->pool, gfx::Pool::Default);
    EXPECT_EQ(c->usage, gfx::usage::kDynamic | gfx::usage::kWriteOnly);
  }
  EXPECT_FALSE(reset->VertexBufferLost());
  EXPECT_EQ(device_.LiveResources(gfx::Pool::Default), defaultPool);
  const auto after = Drawn(*reset);
  ASSERT_EQ(after.size(), 20u);
  const auto expected = Drawn(*twin);
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_TRUE(SameBits(after[i], expected[i])) << "vertex " << i;
  }
  if (!GetParam().strip) {
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_TRUE(SameBits(after[i], before[i])) << "vertex " << i;  // nothing moved
    }
  }

  // Made again once: the next frames lock it as before, and a system that
  // waits for the image waits again.
  device_.ClearCalls();
  const size_t locks = device_.LockCount(gfx::Pool::Default);
  reset->Update(0.19f);
  EXPECT_EQ(device_.CountOf(CallKind::CreateVertexBuffer), 0u);
  EXPECT_EQ(device_.LockCount(gfx::Pool::Default) - locks,
            GetParam().rebuildOnFrameOnly != 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteReset,
                         ::testing::Values(ResetCase{"every_frame", 0, false},
                                           ResetCase{"on_image_steps_only", 1, false},
                                           ResetCase{"strip", 0, true},
                                           ResetCase{"strip_on_image_steps_only", 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RemakeFailure {
  const char* name;
  bool noDevice;  // else the device refuses new vertex buffers
};

class SpriteRemakeFails : public SpriteArray,
                          public ::testing::WithParamInterface<RemakeFailure> {};

// Without a buffer nothing is drawn and nothing fails; each update tries
// once more, at the same size, and the first that succeeds draws again.
TEST_P(SpriteRemakeFails, DrawsNothingUntilItCanBeMadeAgain) {
  SpriteKind k;
  k.count.value = 3;
  k.rebuildOnFrameOnly.value = 1;
  auto o = Make(k);
  Scatter(o->particles, 3);
  device_.ReleaseDefaultPool();
  const bool noDevice = GetParam().noDevice;
  if (noDevice) {
    services_.services.device = nullptr;
  } else {
    device_.refuseVertexBuffers = true;
  }
  device_.ClearCalls();
  for (int frame = 1; frame <= 4; ++frame) {
    o->Update(0.01f * static_cast<float>(frame));
    EXPECT_EQ(o->vertexBuffer, nullptr);
    EXPECT_TRUE(o->VertexBufferLost());
    EXPECT_EQ(o->vertexCount, 12u);  // kept for the next try, never grown
    EXPECT_TRUE(DrawOf(*o).empty());
  }
  // Bounded tries: the update's own lock and its fallback build, no more.
  const auto tries = device_.CallsOf(CallKind::CreateVertexBuffer);
  EXPECT_LE(tries.size(), noDevice ? 0u : 8u);
  for (const gfx::Call* c : tries) EXPECT_EQ(c->size, 12 * sizeof(DX_V::PCT));

  services_.services.device = &device_;
  device_.refuseVertexBuffers = false;
  o->Update(0.06f);
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 12u);
  EXPECT_TRUE(SameBits(v[5], ReferenceQuad(o->particles[1], 0, 1, 0, 1)[1]));
}

INSTANTIATE_TEST_SUITE_P(SpriteCases, SpriteRemakeFails,
                         ::testing::Values(RemakeFailure{"no_device", true},
                                           RemakeFailure{"device_refuses", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
