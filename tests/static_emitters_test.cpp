// Static emitters, flowers and discharges: placement and rotation against
// hand-worked bounding boxes, the flower's sway, the discharge's frame
// draws, the runtime object they make, and their stored forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "common/random.h"
#include "gfx/recording/recording_device.h"
#include "lights/light_2d.h"
#include "objects/ab_obj_constructor.h"
#include "objects/particle.h"
#include "objects/sprite_array_obj.h"
#include "objects/stat_obj.h"
#include "params/screen_mapping.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kinds::Lcg;

// A sprite of 100 x 50 pixels (frames half as high as wide) centred at (x, y).
void Place(DS_StatObjConstructor& k, int x, int y, unsigned degrees) {
  k.spriteSize.value = 100;
  k.imageAspect = 0.5f;
  // The centre goes into spareA and spareB. The four edges are not set here; InitParticle works
  // them out from centre, size and angle.
  k.placement.spareA.value = x;
  k.placement.spareB.value = y;
  k.rotationAngle.value = degrees;
}

using kinds::NewParticle;

// The order is left, right, top, bottom, and the braced values in the tables below depend on it.
struct Box {
  int left, right, top, bottom;
};

// Returns copies, so a box taken before an update can be compared with the one after it.
Box BoxOf(const DS_StatObjConstructor& k) {
  return {k.placement.left.value, k.placement.right.value, k.placement.top.value,
          k.placement.bottom.value};
}

// Counts the notifications an edge sends.
struct Listener {
  void On(int) { ++calls; }
  int calls = 0;
};

// ------------------------------------------------------------ static emitter

struct PlaceCase {
  // The last four fields are the sprite's expected axes. The angle enters negated: right is (cos
  // a, sin a) and up is (-sin a, cos a) with a = -degrees, so 90 degrees gives right (0, -1) and
  // up (1, 0).
  unsigned degrees;
  int x, y;
  Box box;
  float rightX, rightY, upX, upY;
};

TEST(StatObjPlacement, BoundingBoxFollowsTheRotatedSprite) {
  // About 0.7071, both sine and cosine of 45 degrees. Around x = 400 the edges are 346.97 and
  // 453.03, which truncate to 346 and 453.
  const float h = std::sqrt(0.5f);
  // Half sizes 50 and 25. At 45 degrees both spans are 50 h + 25 h = 53.03.
  const PlaceCase cases[] = {
      {0, 400, 300, {350, 450, 275, 325}, 1, 0, 0, 1},
      {90, 400, 300, {375, 425, 250, 350}, 0, -1, 1, 0},
      {180, 400, 300, {350, 450, 275, 325}, -1, 0, 0, -1},
      {270, 400, 300, {375, 425, 250, 350}, 0, 1, -1, 0},
      {45, 400, 300, {346, 453, 246, 353}, h, -h, h, h},
      // Negative edges truncate toward zero: -53.03 gives -53, not -54.
      {45, 0, 0, {-53, 53, -53, 53}, h, -h, h, h},
  };
  for (const PlaceCase& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    // The fixed seed lets the generator's state be compared with a hand-stepped copy further down.
    SeedRandom(1);
    DS_StatObjConstructor k;
    Place(k, c.x, c.y, c.degrees);
    k.colour.value = 0x00332211;
    Particle p;
    k.InitBase(p);
    k.Reset(p);
    // The three steps are called one by one so that z can be set between Reset and InitParticle; a
    // value of 7 afterwards shows that InitParticle doesn't write it.
    p.pos.z = 7;
    k.InitParticle(p);
    SCOPED_TRACE(c.degrees);
    EXPECT_FLOAT_EQ(p.pos.x, static_cast<float>(c.x));
    EXPECT_FLOAT_EQ(p.pos.y, static_cast<float>(c.y));
    EXPECT_FLOAT_EQ(p.pos.z, 7);  // untouched
    EXPECT_FLOAT_EQ(p.halfW, 50);
    EXPECT_FLOAT_EQ(p.halfH, 25);
    // The first and third colour bytes trade places and the alpha is full: 0x00332211 becomes
    // 0xFF112233.
    EXPECT_EQ(p.argb, 0xFF112233u);
    EXPECT_NEAR(p.right.x, c.rightX, 1e-6);
    EXPECT_NEAR(p.right.y, c.rightY, 1e-6);
    EXPECT_NEAR(p.up.x, c.upX, 1e-6);
    EXPECT_NEAR(p.up.y, c.upY, 1e-6);
    // The first row of the orientation matrix is the right axis, so matrix and particle must
    // agree.
    EXPECT_NEAR(k.orientation.m[0][0], c.rightX, 1e-6);
    EXPECT_NEAR(k.orientation.m[0][1], c.rightY, 1e-6);
    const Box b = BoxOf(k);
    // At quarter turns the exact edges are whole numbers, where a tiny rounding error in sine or
    // cosine could truncate to the neighbouring pixel. Hence the tolerance of 1.
    EXPECT_NEAR(b.left, c.box.left, 1);
    EXPECT_NEAR(b.right, c.box.right, 1);
    EXPECT_NEAR(b.top, c.box.top, 1);
    EXPECT_NEAR(b.bottom, c.box.bottom, 1);
    if (c.degrees % 90 != 0) {  // away from the exact cases truncation is decisive
      EXPECT_EQ(b.left, c.box.left);
      EXPECT_EQ(b.right, c.box.right);
      EXPECT_EQ(b.top, c.box.top);
      EXPECT_EQ(b.bottom, c.box.bottom);
    }
    // The centre is kept; only the size factor and twinkle direction were drawn.
    EXPECT_EQ(k.placement.spareA.value, c.x);
    EXPECT_EQ(k.placement.spareB.value, c.y);
    // One draw belongs to InitBase and one to Reset. InitParticle must add none, because the
    // centre is given and not random.
    Lcg g;
    g.Next();
    g.Next();
    EXPECT_EQ(RandomState(), g.state);
    // UpdateParticle leaves everything where it is.
    const Vector3 pos = p.pos;
    k.Tick(0.1f);
    k.UpdateParticle(p);
    EXPECT_EQ(p.pos.x, pos.x);
    EXPECT_EQ(p.pos.y, pos.y);
    EXPECT_EQ(RandomState(), g.state);
  }
}

// Sizes and centres come from the document: a size factor that is NaN or a
// box beyond the edge limit must still give defined edges.
TEST(StatObjPlacement, UndefinedOrHugeBoxesGiveTheDefaultOrTheEdgeLimit) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr int L = DS_ViewObjCtrl::kEdgeLimit;
  // In far_centre both edges of an axis lie beyond the limit and collapse onto it. In
  // inside_the_limit the half sizes 50 and 25 give L - 100 - 50 = L - 150 and 100 - L - 25 = 75 -
  // L, which must come through unclamped.
  const struct {
    const char* name;
    float sizeMin, sizeMax;
    unsigned spriteSize;
    int x, y;
    Box box;
  } cases[] = {
      {"nan_size", kNaN, kNaN, 100, 400, 300, {0, 0, 0, 0}},
      // Infinite half sizes: 0 x inf in the rotated spans is NaN.
      {"infinite_size", 1e30f, 1e30f, 4000000000u, 400, 300, {0, 0, 0, 0}},
      {"huge_size", 1e6f, 1e6f, 100, 400, 300, {-L, L, -L, L}},
      {"far_centre", 1, 1, 100, 2000000000, -2000000000, {L, L, -L, -L}},
      {"inside_the_limit", 1, 1, 100, L - 100, 100 - L, {L - 150, L - 50, 75 - L, 125 - L}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_StatObjConstructor k;
    Place(k, c.x, c.y, 0);
    // Replaces the 100 set by Place. For infinite_size the half width is 2e9 x 1e30 = 2e39, above
    // the float maximum of about 3.4e38, so it becomes infinite.
    k.spriteSize.value = c.spriteSize;
    k.sizeMin = c.sizeMin;
    // Equal bounds fix the size factor whatever the generator draws.
    k.sizeMax = c.sizeMax;
    const Particle p = NewParticle(k);
    // Only the edges are limited; the particle keeps the centre it was given, even far outside.
    EXPECT_EQ(p.pos.x, static_cast<float>(c.x));
    const Box b = BoxOf(k);
    EXPECT_EQ(b.left, c.box.left);
    EXPECT_EQ(b.right, c.box.right);
    EXPECT_EQ(b.top, c.box.top);
    EXPECT_EQ(b.bottom, c.box.bottom);
    // The undo mirror has to hold the limited edge too, not the raw one.
    EXPECT_EQ(k.placement.left.undo.mirror, c.box.left);
  }
}

TEST(StatObjPlacement, EdgesAreWrittenQuietlyWithTheirUndoMirrorsCurrent) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_StatObjConstructor k;
  Place(k, 400, 300, 90);
  Listener listener;
  // Declared after the constructor and the listener, so it is destroyed before the objects it
  // connects.
  ParamBindings bindings;
  bindings.Bind(k.placement.left, &listener, &Listener::On);
  bindings.Bind(k.placement.bottom, &listener, &Listener::On);
  // Counted after binding, so a call made by Bind itself would not matter; only the difference
  // across NewParticle does.
  const int before = listener.calls;
  NewParticle(k);
  EXPECT_EQ(listener.calls, before);
  // At 90 degrees the half sizes swap, 25 across and 50 down: 400 - 25 = 375 and 300 - 50 = 250.
  EXPECT_EQ(k.placement.left.undo.mirror, 375);
  EXPECT_EQ(k.placement.right.undo.mirror, 425);
  EXPECT_EQ(k.placement.top.undo.mirror, 250);
  EXPECT_EQ(k.placement.bottom.undo.mirror, 350);
}

TEST(StatObjPlacement, ScreenQuadAndHitTestUseTheBox) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  // The mapping is shared state that outlives a test, so it is put back to its default before
  // screen coordinates are compared.
  CurrentScreenMapping() = ScreenMapping{};
  DS_StatObjConstructor k;
  Place(k, 400, 300, 90);
  NewParticle(k);
  std::array<DX_V::PT, 4> q{};
  k.GetScreenQuad(q);
  // Columns are x, y, z, u, v. The corners run bottom-left, top-left, bottom-right, top-right,
  // with v = 1 at the bottom.
  const float expect[4][5] = {
      {375, 350, 1, 0, 1}, {375, 250, 1, 0, 0}, {425, 350, 1, 1, 1}, {425, 250, 1, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(q[i].x, expect[i][0]);
    EXPECT_EQ(q[i].y, expect[i][1]);
    EXPECT_EQ(q[i].z, expect[i][2]);
    EXPECT_EQ(q[i].u, expect[i][3]);
    EXPECT_EQ(q[i].v, expect[i][4]);
  }
  struct Hit {
    float x, y;
    bool inside;
  };
  // Corners on the edge count as inside. The point (450, 300) would touch the unrotated sprite,
  // which reaches from 350 to 450, but lies outside the rotated box.
  const Hit hits[] = {{400, 300, true},     {375, 250, true},     {425, 350, true},
                      {374.5f, 300, false}, {400, 350.5f, false}, {450, 300, false}};
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.x);
    EXPECT_EQ(k.HitTest(h.x, h.y), h.inside);
  }
}

TEST(StatObjCopies, DefaultsAndClonesKeepPlacementRotationAndOrientation) {
  TestServices services;
  DS_StatObjConstructor fresh;
  EXPECT_EQ(fresh.rotationAngle.value, 0u);
  EXPECT_EQ(fresh.placement.spareA.value, 0);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(fresh.orientation.m[r][c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_FLOAT_EQ(DS_FlowerConstructor().bendAmplitude, 1.5f);

  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_FlowerConstructor flower;
  Place(flower, 120, 80, 30);
  flower.bendAmplitude = 4.25f;
  // Works out the box and the orientation before cloning; otherwise the comparisons below would
  // only compare defaults.
  NewParticle(flower);
  const auto copy = flower.Clone();
  auto* f = dynamic_cast<DS_FlowerConstructor*>(copy.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ClassName(), u"DS_FlowerConstructor");
  EXPECT_FLOAT_EQ(f->bendAmplitude, 4.25f);
  EXPECT_EQ(f->rotationAngle.value, 30u);
  EXPECT_EQ(f->placement.spareA.value, 120);
  EXPECT_EQ(f->placement.spareB.value, 80);
  EXPECT_EQ(BoxOf(*f).left, BoxOf(flower).left);
  EXPECT_EQ(BoxOf(*f).right, BoxOf(flower).right);
  EXPECT_EQ(BoxOf(*f).top, BoxOf(flower).top);
  EXPECT_EQ(BoxOf(*f).bottom, BoxOf(flower).bottom);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(f->orientation.m[r][c], flower.orientation.m[r][c]);
  }
  EXPECT_NE(flower.orientation.m[0][1], 0.0f);  // a real rotation was copied
  // The copy's edges are parameters of its own.
  f->placement.left.SetValue(-5);
  EXPECT_NE(flower.placement.left.value, -5);

  // Each kind has to clone as its own class: with an inherited Clone a discharge would turn into a
  // plain static emitter.
  EXPECT_EQ(DS_StatObjConstructor().Clone()->ClassName(), u"DS_StatObjConstructor");
  EXPECT_EQ(DS_DischargeConstructor().Clone()->ClassName(), u"DS_DischargeConstructor");
}

// --------------------------------------------------------------------- flower

struct SwayCase {
  unsigned degrees;
  float amplitude;
};

TEST(FlowerSway, ShearsAroundTheBaseEachFrame) {
  // The negative amplitude checks that the bend changes sides; 90 and 30 degrees check that the
  // shear turns with the sprite.
  for (const SwayCase& c : {SwayCase{0, 10}, SwayCase{0, -20}, SwayCase{90, 10}, SwayCase{30, 5}}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_FlowerConstructor flower;
    Place(flower, 400, 300, c.degrees);
    flower.bendAmplitude = c.amplitude;
    Particle p = NewParticle(flower);
    const Vector3 right = p.right;
    const Box box = BoxOf(flower);
    const uint32_t state = RandomState();
    const double a = -static_cast<double>(c.degrees) * std::numbers::pi / 180;
    for (int i = 1; i <= 12; ++i) {
      // Tick takes the absolute time, not a step: twelve calls 0.15 apart bring localTime to 1.8.
      flower.Tick(0.15f * static_cast<float>(i));
      flower.UpdateParticle(p);
      // A bend of amplitude x s degrees off the vertical: e = tan(amplitude x s degrees).
      const double s = std::sin(static_cast<double>(flower.localTime));
      // First frame with amplitude 10: sin(0.15) = 0.1494, a bend of 1.494 degrees, e = 0.0261, so
      // an unrotated flower's centre moves to x = 400 - 25 x 0.0261 = 399.35.
      const double e = std::tan(static_cast<double>(c.amplitude) * s * std::numbers::pi / 180);
      SCOPED_TRACE(i);
      // The centre moves back along right by 25 e while up gains e along right. The point 25 up
      // from the centre, which is the base, therefore stays put: at 0 degrees its x is 400 - 25 e
      // + 25 e = 400.
      EXPECT_NEAR(p.pos.x, 400 - right.x * 25 * e, 1e-4);
      EXPECT_NEAR(p.pos.y, 300 - right.y * 25 * e, 1e-4);
      // (e, 1, 0) rotated by the orientation.
      EXPECT_NEAR(p.up.x, e * std::cos(a) - std::sin(a), 1e-5);
      EXPECT_NEAR(p.up.y, e * std::sin(a) + std::cos(a), 1e-5);
      // A shear changes only the up axis. If right changed too, the sprite would rotate or change
      // its width.
      EXPECT_EQ(p.right.x, right.x);
      EXPECT_EQ(p.right.y, right.y);
    }
    SCOPED_TRACE(c.degrees);
    EXPECT_NEAR(flower.localTime, 12 * 0.15, 1e-5);
    // The box is not recomputed while swaying, and nothing is drawn.
    EXPECT_EQ(BoxOf(flower).left, box.left);
    EXPECT_EQ(BoxOf(flower).bottom, box.bottom);
    EXPECT_EQ(RandomState(), state);
  }
}

TEST(FlowerSway, PhaseComesFromTheClockAndTheParticlesVelY) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_FlowerConstructor flower;
  Place(flower, 400, 300, 0);
  flower.bendAmplitude = 10;
  Particle a = NewParticle(flower);
  Particle b = NewParticle(flower);
  EXPECT_EQ(a.velY, 0);
  Particle c = b;
  // UpdateParticle adds velY to the local time as a phase in radians, so this copy runs one radian
  // ahead of the other two.
  c.velY = 1.0f;
  flower.Tick(0.1f);
  for (Particle* p : {&a, &b, &c}) flower.UpdateParticle(*p);
  EXPECT_EQ(a.pos.x, b.pos.x);  // in phase
  // The sine of 1.1 is 0.8912, a bend of 8.912 degrees, so e = 0.1568 and x is about 396.08.
  const double e = std::tan(10 * std::sin(0.1 + 1.0) * std::numbers::pi / 180);
  EXPECT_NEAR(c.pos.x, 400 - 25 * e, 1e-4);
}

TEST(FlowerSway, ZeroAmplitudeDoesNotMove) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_FlowerConstructor flower;
  Place(flower, 400, 300, 0);
  flower.bendAmplitude = 0;
  Particle p = NewParticle(flower);
  for (int i = 1; i <= 50; ++i) {
    flower.Tick(0.1f * static_cast<float>(i));
    flower.UpdateParticle(p);
    // Exact comparison holds because the tangent of zero is zero, which leaves the centre without
    // any offset.
    ASSERT_EQ(p.pos.x, 400);
    ASSERT_EQ(p.pos.y, 300);
    ASSERT_NEAR(p.up.x, 0, 1e-6);
    ASSERT_EQ(p.up.y, 1);
  }
}

TEST(FlowerSway, AnUnboundedShearKeepsTheLastPose) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_FlowerConstructor flower;
  Place(flower, 400, 300, 0);
  flower.bendAmplitude = 10;
  Particle p = NewParticle(flower);
  flower.Tick(0.1f);
  flower.UpdateParticle(p);
  const Vector3 pos = p.pos, up = p.up;
  // Makes sure the pose has left the rest position; otherwise keeping the last pose could not be
  // told from going back to rest.
  ASSERT_NE(pos.x, 400);
  // A NaN amplitude makes the shear NaN as well. The update must then leave position and up axis
  // as the previous frame set them.
  flower.bendAmplitude = std::numeric_limits<float>::quiet_NaN();
  flower.Tick(0.2f);
  flower.UpdateParticle(p);
  EXPECT_EQ(p.pos.x, pos.x);
  EXPECT_EQ(p.pos.y, pos.y);
  EXPECT_EQ(p.up.x, up.x);
  // A quarter-turn amplitude near the peak of the sway: never infinite or NaN.
  flower.bendAmplitude = 90;
  // With the clock at zero and no further Tick, velY alone is the phase of the sway.
  flower.localTime = 0;
  // Steps through each float across pi / 2 = 1.570796, roughly 1700 values. There the bend nears
  // 90 degrees, where the tangent grows without bound.
  for (float phase = 1.5707f; phase < 1.5709f; phase = std::nextafter(phase, 2.0f)) {
    p.velY = phase;
    flower.UpdateParticle(p);
    ASSERT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.pos.y) && std::isfinite(p.up.x)) << phase;
  }
}

// ------------------------------------------------------------------ discharge

TEST(DischargeFrames, DrawsUntilTheFrameDiffers) {
  SeedRandom(1);
  DS_DischargeConstructor d;
  d.frameCount = 4;
  Lcg g;
  unsigned frame = 0;
  int repeatsDrawn = 0;  // draws that hit the current frame and were drawn again
  for (int i = 0; i < 200; ++i) {
    unsigned expect = frame;
    // Replays the rule on a second generator: draw modulo 4 and reject the current frame. From
    // frame 2, draws of 2 and then 1 give 1. Comparing the states afterwards also pins the number
    // of draws.
    while (expect == frame) {
      expect = static_cast<unsigned>(g.Next()) % 4;
      if (expect == frame) ++repeatsDrawn;
    }
    const unsigned n = d.NextFrame(frame);
    ASSERT_EQ(n, expect);
    ASSERT_NE(n, frame);
    ASSERT_LT(n, 4u);
    ASSERT_EQ(RandomState(), g.state);
    frame = n;
  }
  // Without a single repeat in the 200 rounds, the redraw path would not have been tested.
  EXPECT_GT(repeatsDrawn, 0);
}

struct FewFramesCase {
  uint32_t frameCount;
  unsigned from, expect;
};

TEST(DischargeFrames, StripsOfFewFramesNeedNoOrEndlessDraws) {
  // With fewer than two frames no other frame exists, and redrawing would never end, so the answer
  // is 0 even from frame 3. With two frames the result has to be the other one.
  const FewFramesCase cases[] = {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}, {2, 0, 1}, {2, 1, 0}};
  for (const FewFramesCase& c : cases) {
    SeedRandom(1);
    DS_DischargeConstructor d;
    d.frameCount = c.frameCount;
    SCOPED_TRACE(c.frameCount);
    EXPECT_EQ(d.NextFrame(c.from), c.expect);
    // The seed must be untouched only here; with two frames the generator is still used.
    if (c.frameCount < 2) {
      EXPECT_EQ(RandomState(), 1u);
    }
  }
}

// ------------------------------------------------------------- runtime object

class StatObjRuntime : public ::testing::Test {
 protected:
  void SetUp() override {
    services_.SetCanvas(800, 600);
    SeedRandom(1);
  }
  // Draws the object alone and returns the vertices of its first draw. No draw gives an empty
  // vector, so callers check the size before they index.
  std::vector<DX_V::PCT> Drawn(DS_SpriteArrayObj& o) {
    device_.ClearCalls();
    o.Draw(light_);
    const auto draws = device_.Draws();
    if (draws.empty()) return {};
    const auto& bytes = draws.front()->vertices;
    std::vector<DX_V::PCT> v(bytes.size() / sizeof(DX_V::PCT));
    // The recorded vertices are plain bytes, so they are copied into typed ones rather than read
    // through a cast pointer.
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(DX_V::PCT));
    return v;
  }

  TestServices services_{800, 600};
  // Refers into services_, so it must stay declared after it: members are initialised in order of
  // declaration.
  gfx::RecordingDevice& device_ = services_.device;
  DS_2D_Light light_;
};

TEST_F(StatObjRuntime, CreateObjectMakesAMarkedSpriteArrayAroundAClone) {
  DS_StatObjConstructor k;
  Place(k, 400, 300, 0);
  k.spriteSize.value = 60;  // an unresolved image gives square frames: 30 x 30 half sizes
  auto obj = k.CreateObject();
  auto* o = dynamic_cast<DS_SpriteArrayObj*>(obj.get());
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->markerState, 1);
  // The object must own a clone; sharing the template would let later edits of it reach a living
  // object.
  EXPECT_NE(&o->System(), &k);
  EXPECT_EQ(o->System().ClassName(), u"DS_StatObjConstructor");
  ASSERT_EQ(o->particles.size(), 1u);
  EXPECT_FLOAT_EQ(o->particles[0].pos.x, 400);
  EXPECT_FLOAT_EQ(o->particles[0].pos.y, 300);
  // The clone keeps the box; the template is untouched.
  const auto& copy = static_cast<const DS_StatObjConstructor&>(o->System());
  // 400 - 30 = 370 on the left and 300 + 30 = 330 at the bottom.
  EXPECT_EQ(BoxOf(copy).left, 370);
  EXPECT_EQ(BoxOf(copy).bottom, 330);
  EXPECT_EQ(BoxOf(k).left, 0);
  CurrentScreenMapping() = ScreenMapping{};
  EXPECT_TRUE(o->HitTest(400, 300));
  EXPECT_FALSE(o->HitTest(369, 300));

  o->Update(0.1f);
  const auto v = Drawn(*o);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[1].x, 370);  // top-left corner
  EXPECT_FLOAT_EQ(v[1].y, 270);
  EXPECT_FLOAT_EQ(v[2].x, 430);  // bottom-right
  EXPECT_FLOAT_EQ(v[2].y, 330);

  DS_FlowerConstructor flower;
  auto fobj = flower.CreateObject();
  // A cast to a reference throws on the wrong type, so an object of another kind fails the test
  // instead of giving a null pointer.
  EXPECT_EQ(dynamic_cast<DS_SpriteArrayObj&>(*fobj).markerState, 1);
  EXPECT_EQ(dynamic_cast<DS_SpriteArrayObj&>(*fobj).System().ClassName(), u"DS_FlowerConstructor");
}

TEST_F(StatObjRuntime, DischargeStripNeverShowsTheSameFrameTwiceInARow) {
  DS_DischargeConstructor d;
  Place(d, 400, 300, 0);
  d.isStrip = true;
  d.frameCount = 4;
  // Updates are 0.05 apart, which is five frame times at this rate, so a change is due at each of
  // them.
  d.frameRate = 100;  // a new frame every update
  auto obj = d.CreateObject();
  auto& o = dynamic_cast<DS_SpriteArrayObj&>(*obj);
  std::vector<float> shown;
  for (int i = 1; i <= 100; ++i) {
    o.Update(0.05f * static_cast<float>(i));
    const auto v = Drawn(o);
    ASSERT_EQ(v.size(), 4u);
    // The u of the top-left corner marks the frame's left edge in the strip: with four frames,
    // 0.25 stands for frame 1.
    shown.push_back(v[1].u);
  }
  std::vector<int> seen(4, 0);
  for (size_t i = 0; i < shown.size(); ++i) {
    const int frame = static_cast<int>(std::lround(shown[i] * 4));
    ASSERT_GE(frame, 0);
    ASSERT_LT(frame, 4);
    ++seen[static_cast<size_t>(frame)];
    if (i > 0) {
      ASSERT_NE(shown[i], shown[i - 1]) << i;
    }
  }
  // Never repeating could also be met by swapping between two frames; this asks for all four.
  for (int n : seen) EXPECT_GT(n, 0);
}

// --------------------------------------------------------------- stored forms

// The sprite section of the stored emitters: one sprite of a four-frame strip.
kinds::StoredSprite LilySprite() {
  kinds::StoredSprite s;
  s.view.name = u"Lily";
  s.count = 1;
  s.spriteSize = 64;
  s.transparency = 10;
  s.blendMode = 1;
  s.colour = 0x0000FF00;
  s.twinkleSpeed = 0;
  s.alphaMin = 0;
  s.alphaMax = 1;
  s.sizeMin = 1;
  s.sizeMax = 1;
  s.image = u"lily.png";
  s.imageStamp = 9;
  s.frameCount = 4;
  s.frameRate = 12;
  s.isStrip = true;
  // The flips 1 and 2 differ from the 3 and 5 of an old static section, so a test can tell which
  // section a loaded flip came from.
  s.flipV = 1;
  s.flipH = 2;
  return s;
}

void WriteStatSection(DS_IOF_W& w, int version, int spriteVersion) {
  WriteSectionHeader(w, u"DS_StatObjConstructor", version);
  // Left, right, top, bottom, then centre x and y. A box recomputed at 135 degrees would have
  // equal spans; this one is 80 by 40, so the loaded edges prove they were read as stored.
  for (int32_t v : {10, 90, 20, 60, 50, 40}) w.WriteDWord(static_cast<uint32_t>(v));
  w.WriteUInt(135);  // rotationAngle
  // Version 1 keeps the flips between the angle and the sprite section, so a reader must consume
  // them there to stay aligned.
  if (version < 2) {
    w.WriteDWord(3);  // flipV
    w.WriteDWord(5);  // flipH
  }
  kinds::WriteSpriteSection(w, LilySprite(), spriteVersion);
}

// An emitter as stored: flowers and discharges put their own section first.
Bytes EmitterBytes(const char16_t* kind, int statVersion, int spriteVersion) {
  DS_IOF_W w;
  const ds_string_view k(kind);
  // A flower stores its bend after its own header, a discharge has a header only, and a static
  // emitter starts directly with the static section.
  if (k == u"DS_FlowerConstructor") {
    WriteSectionHeader(w, kind, 1);
    w.WriteFloat(7.5f);
  } else if (k == u"DS_DischargeConstructor") {
    WriteSectionHeader(w, kind, 1);
  }
  WriteStatSection(w, statVersion, spriteVersion);
  return w.TakeBytes();
}

std::unique_ptr<DS_ABObj_Constructor> Read(const Bytes& b, size_t* left = nullptr) {
  return kinds::ReadStored(b, left);
}

using kinds::Saved;

class StatObjForms : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(StatObjForms, LoadSaveLoadGivesTheSameBytes) {
  TestServices services;
  services.SetCanvas(800, 600);
  const Bytes stored = EmitterBytes(GetParam(), 2, 6);
  // Starts at 1 so that the check for 0 passes only if Read reports that all bytes were consumed.
  size_t left = 1;
  const auto item = Read(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(item->ClassName(), ds_string_view(GetParam()));
  const auto& k = dynamic_cast<const DS_StatObjConstructor&>(*item);
  EXPECT_EQ(BoxOf(k).left, 10);
  EXPECT_EQ(BoxOf(k).right, 90);
  EXPECT_EQ(BoxOf(k).top, 20);
  EXPECT_EQ(BoxOf(k).bottom, 60);
  EXPECT_EQ(k.placement.spareA.value, 50);
  EXPECT_EQ(k.placement.spareB.value, 40);
  EXPECT_EQ(k.rotationAngle.value, 135u);
  EXPECT_EQ(k.name, u"Lily");
  EXPECT_EQ(k.spriteSize.value, 64u);
  EXPECT_EQ(k.frameCount, 4u);
  EXPECT_TRUE(k.isStrip);
  EXPECT_EQ(k.flipV.value, 1);
  EXPECT_EQ(k.flipH.value, 2);
  if (const auto* f = dynamic_cast<const DS_FlowerConstructor*>(&k)) {
    EXPECT_FLOAT_EQ(f->bendAmplitude, 7.5f);
  }

  const Bytes once = Saved(*item);
  // Equality holds because the input already has the versions that Save writes: 2 for the static
  // section and 6 for the sprite section.
  EXPECT_EQ(once, stored);
  const auto again = Read(once);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Saved(*again), stored);
}

TEST_P(StatObjForms, VersionOneKeptTheFlipsInItsOwnSection) {
  TestServices services;
  services.SetCanvas(800, 600);
  // A sprite section of version 4 has no flips of its own.
  const Bytes stored = EmitterBytes(GetParam(), 1, 4);
  size_t left = 1;
  const auto item = Read(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  const auto& k = dynamic_cast<const DS_StatObjConstructor&>(*item);
  EXPECT_EQ(k.rotationAngle.value, 135u);
  EXPECT_EQ(k.flipV.value, 3);
  EXPECT_EQ(k.flipH.value, 5);
  EXPECT_EQ(k.frameCount, 4u);
  // Saved again it is of the current versions and reads back the same.
  const Bytes saved = Saved(*item);
  // The static section loses two flips of 4 bytes, the sprite section gains the same 8, and the
  // flag adds 4.
  EXPECT_EQ(saved.size(), stored.size() + 4);  // the flips move, the rebuild flag is added
  const auto again = Read(saved, &left);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(Saved(*again), saved);
  EXPECT_EQ(dynamic_cast<const DS_StatObjConstructor&>(*again).flipV.value, 3);
  EXPECT_EQ(dynamic_cast<const DS_StatObjConstructor&>(*again).flipH.value, 5);

  // With a newer sprite section, that section's flips are the ones kept.
  const auto newer = Read(EmitterBytes(GetParam(), 1, 6), &left);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(dynamic_cast<const DS_StatObjConstructor&>(*newer).flipV.value, 1);
  EXPECT_EQ(dynamic_cast<const DS_StatObjConstructor&>(*newer).flipH.value, 2);
}

// The names serve twice: EmitterBytes picks the sections to write by them, and the tests compare
// them with the loaded class name.
INSTANTIATE_TEST_SUITE_P(StatObjKinds, StatObjForms,
                         ::testing::Values(u"DS_StatObjConstructor", u"DS_FlowerConstructor",
                                           u"DS_DischargeConstructor"));

TEST(FlowerForms, FlowerAndDischargeWriteTheStaticSectionWithItsHeader) {
  for (bool flower : {true, false}) {
    DS_FlowerConstructor f;
    f.bendAmplitude = 2.5f;
    DS_DischargeConstructor d;
    DS_IOF_W w;
    if (flower) {
      f.Save(w);
    } else {
      d.Save(w);
    }
    ResourceBuffer buf(w.Bytes().data(), w.Bytes().size());
    DocumentReader r(buf);
    const SectionHeader own = ReadSectionHeader(r);
    EXPECT_EQ(own.className, flower ? u"DS_FlowerConstructor" : u"DS_DischargeConstructor");
    EXPECT_EQ(own.version, 1);
    // The flower's bend lies between the two headers and has to be read before the next header; a
    // discharge has nothing there.
    if (flower) {
      float amp = 0;
      r.ReadFloat(amp);
      EXPECT_FLOAT_EQ(amp, 2.5f);
    }
    const SectionHeader stat = ReadSectionHeader(r);
    EXPECT_EQ(stat.className, u"DS_StatObjConstructor");
    EXPECT_EQ(stat.version, 2);
  }
}

}  // namespace
