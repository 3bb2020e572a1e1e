// Flows, their bound controls and rain: directions from the angle, first
// frames against values worked out from the generator by hand, what each
// side does with a leaving particle, and the stored forms in every version.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "common/random.h"
#include "objects/ab_obj_constructor.h"
#include "objects/flow.h"
#include "objects/particle.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kinds::Lcg;
using kinds::WholeView;

// The copy a runtime object plays, as CreateObject makes it.
template <class K>
std::unique_ptr<K> Played(const K& description) {
  // Clone hands back an owning pointer of a more general type, so the cast relies on it making an
  // object of the same class as the description. The description itself stays as it was, and a
  // test can compare it with the copy.
  return std::unique_ptr<K>(static_cast<K*>(description.Clone().release()));
}

// A flow in the whole view of an 800 x 600 canvas of `services`: sprites of
// 40 pixels at size factor 1, travelling at `angle` degrees with 100 pixels
// per second.
std::unique_ptr<DS_FlowConstructor> Stream(TestServices& services, unsigned angle,
                                           float speed = 100) {
  // The canvas has to be in place before the view and the sizes are used, since positions in these
  // tests are pixels of this canvas.
  services.SetCanvas(800, 600);
  DS_FlowConstructor d;
  WholeView(d);
  d.spriteSize.value = 40;
  // Writing to value directly runs no handler, so velocity on d is still out of date here. The
  // copy made by Played runs the angle handler, by which time speed is set as well.
  d.angle.value = angle;
  d.speed = speed;
  return Played(d);
}

using kinds::NewParticle;

// One frame of 0.1 seconds at normal speed.
void Frame(DS_FlowConstructor& flow, Particle& p) {
  // Tick takes an absolute time, so the step is whatever lies between lastTime and the argument.
  // UpdateParticle then uses that step; calling it again without a Tick applies the same 0.1 s
  // once more.
  flow.Tick(flow.lastTime + 0.1f);
  flow.UpdateParticle(p);
}

// Angles count counter-clockwise while y grows downwards, so the angle is mirrored before it
// becomes radians. For 90 this gives 270 degrees, about 4.712, with cosine 0 and sine -1: straight
// up the screen.
float Theta(unsigned angle) { return (360.0f - static_cast<float>(angle)) * 3.1415927f / 180.0f; }

// ------------------------------------------------------------------ angle

TEST(FlowAngle, VelocityAndPerpendicularFollowTheAngleCounterClockwise) {
  TestServices services;
  for (unsigned a : {0u, 45u, 90u, 180u, 270u}) {
    const auto flow = Stream(services, a, 250);
    const float t = Theta(a);
    SCOPED_TRACE(a);
    EXPECT_NEAR(flow->velocity.x, 250 * std::cos(t), 1e-3);
    EXPECT_NEAR(flow->velocity.y, 250 * std::sin(t), 1e-3);
    EXPECT_FLOAT_EQ(flow->velocity.w, 1);
    // The perpendicular is the travel direction turned by a quarter and has length 1 whatever the
    // speed. At angle 0 the velocity is (250, 0) and the perpendicular (0, 1).
    EXPECT_NEAR(flow->perpendicular.x, -std::sin(t), 1e-6);
    EXPECT_NEAR(flow->perpendicular.y, std::cos(t), 1e-6);
  }
  // 90 degrees is up the screen, where y shrinks.
  EXPECT_NEAR(Stream(services, 90, 250)->velocity.y, -250, 1e-3);
}

// Velocity is a derived value: only the angle handler combines angle and speed into it. Code that
// changes speed later must get the handler to run, through SetValue or a fresh copy.
TEST(FlowAngle, SpeedCountsOnlyWhenTheHandlerRuns) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_FlowConstructor d;
  d.speed = 100;
  EXPECT_FLOAT_EQ(d.velocity.x, 0);  // bound at construction with speed 0
  d.angle.SetValue(180);
  EXPECT_NEAR(d.velocity.x, -100, 1e-3);
  // A plain field write, so velocity keeps the 100 it was computed with. The copy below then
  // yields 10 from the same angle.
  d.speed = 10;
  EXPECT_NEAR(d.velocity.x, -100, 1e-3);
  const auto copy = Played(d);  // the copy runs it again
  EXPECT_NEAR(copy->velocity.x, -10, 1e-4);
}

// Each side test and the angle handler hold a link to one flow. If a copy kept the source's links,
// its particles would be tested against the wrong view and a new angle would change the wrong
// velocity.
TEST(FlowAngle, CopiesBindTheirOwnSideTestsAndAngleHandler) {
  TestServices services;
  const auto flow = Stream(services, 0);
  const auto copy = Played(*flow);
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(copy->bounds[s].side, s);
    EXPECT_EQ(copy->bounds[s].outsideTest.flow, copy.get());
    EXPECT_EQ(copy->bounds[s].touchTest.flow, copy.get());
  }
  copy->angle.SetValue(180);
  EXPECT_NEAR(copy->velocity.x, -100, 1e-3);
  EXPECT_NEAR(flow->velocity.x, 100, 1e-3);
  // The copy's tests ask the copy's view.
  Particle p;
  // The sprite spans x from 680 to 720. That is inside the original's view, which ends at 800, but
  // beyond the copy's right edge once normRight is halved.
  p.pos = {700, 300, 0};
  p.halfW = p.halfH = 20;
  copy->normRight = 0.5f;
  EXPECT_TRUE(copy->bounds[3].outsideTest(p));
  EXPECT_FALSE(flow->bounds[3].outsideTest(p));
}

// ------------------------------------------------------------ side tests

struct SideCase {
  // Sides are numbered 0 top, 1 bottom, 2 left and 3 right, matching the index into bounds.
  int side;
  float x, y;
  bool outside, touch;
};

TEST(BoundSideTests, CompletelyOutsideAndTouching) {
  TestServices services;
  const auto flow = Stream(services, 0);
  // Both tests are strict, so a sprite edge lying exactly on the view's edge does not count. At
  // the top with half size 20, y = -20 puts the lower edge on 0: not outside yet, but touching. y
  // = 20 puts the upper edge on 0: not touching. Everything outside also touches.
  const SideCase cases[] = {
      {0, 400, -20.5f, true, true},  {0, 400, -20, false, true},   {0, 400, 19.5f, false, true},
      {0, 400, 20, false, false},    {1, 400, 620.5f, true, true}, {1, 400, 620, false, true},
      {1, 400, 580.5f, false, true}, {1, 400, 580, false, false},  {2, -20.5f, 300, true, true},
      {2, -20, 300, false, true},    {2, 20, 300, false, false},   {3, 820.5f, 300, true, true},
      {3, 780.5f, 300, false, true}, {3, 780, 300, false, false},
  };
  for (const SideCase& c : cases) {
    Particle p;
    p.pos = {c.x, c.y, 0};
    p.halfW = p.halfH = 20;
    SCOPED_TRACE(testing::Message() << c.side << " " << c.x << " " << c.y);
    EXPECT_EQ(flow->bounds[c.side].outsideTest(p), c.outside);
    EXPECT_EQ(flow->bounds[c.side].touchTest(p), c.touch);
  }
}

// ------------------------------------------------------------ first frames

TEST(FlowFirstFrames, InitialisesFromTheGeneratorInOrder) {
  // Both orientation modes must use the same draws; only the axes may differ between the two runs.
  for (int mode : {0, 1}) {
    TestServices services;
    services.SetCanvas(800, 600);
    DS_FlowConstructor d;
    WholeView(d);
    d.spriteSize.value = 30;
    d.sizeMin = 0.6f;
    d.sizeMax = 1.0f;
    d.angle.value = 90;
    d.speed = 250;
    d.orientationMode.value = mode;
    d.colour.value = 0x00112233;
    d.transparency.SetValue(100);
    const auto flow = Played(d);
    SeedRandom(1);

    // A second generator with the same seed repeats the draws of the particle's setup. The order
    // is part of the contract: size factor, twinkle direction, drift, x, y. An added, dropped or
    // swapped draw shifts every later value.
    Lcg g;
    const float sf = 0.6f + g.R() * (1.0f - 0.6f);
    // The result is not compared here, but the draw has to be consumed or drift, x and y would be
    // off by one.
    g.Next();  // twinkle direction
    // Maps a draw from 0 to 1 onto -1 to 1, so a particle may drift to either side of its path.
    const float drift = g.R() * 2 - 1;
    const float x = g.R() * 800, y = g.R() * 600;

    Particle p = NewParticle(*flow);
    SCOPED_TRACE(mode);
    EXPECT_FLOAT_EQ(p.sizeFactor, sf);
    EXPECT_FLOAT_EQ(p.drift, drift);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, y);
    EXPECT_FLOAT_EQ(p.dirX, 1);
    EXPECT_FLOAT_EQ(p.dirY, 1);
    EXPECT_FLOAT_EQ(p.halfW, sf * 15);
    EXPECT_FLOAT_EQ(p.halfH, sf * 15);
    // The colour keeps red in its lowest byte while argb has blue there, so 0x112233 becomes
    // 0x332211. Transparency 100 leaves 0 in the alpha byte.
    EXPECT_EQ(p.argb, 0x00332211u);  // fully transparent
    // Equal states prove that the setup made exactly these five draws and no more.
    EXPECT_EQ(RandomState(), g.state);
    const float t = Theta(90);
    if (mode == 1) {  // turned to the direction of travel
      EXPECT_NEAR(p.right.x, std::cos(t), 1e-6);
      EXPECT_NEAR(p.right.y, std::sin(t), 1e-6);
      EXPECT_NEAR(p.up.x, -std::sin(t), 1e-6);
      EXPECT_NEAR(p.up.y, std::cos(t), 1e-6);
    } else {
      EXPECT_EQ(p.right, (Vector3{1, 0, 0}));
      EXPECT_EQ(p.up, (Vector3{0, 1, 0}));
    }

    // With no drift amplitude it moves along the velocity times its size.
    Frame(*flow, p);
    EXPECT_FLOAT_EQ(p.pos.y, y + 0.1f * (flow->velocity.y * sf));
    EXPECT_NEAR(p.pos.y, y - 25 * sf, 1e-3);
    EXPECT_EQ(RandomState(), g.state);
  }
}

TEST(FlowMotion, RisesAtSpeedTimesSizeFactor) {
  TestServices services;
  services.SetCanvas(800, 2000);
  DS_FlowConstructor d;
  WholeView(d);
  d.spriteSize.value = 61;
  // Equal limits fix the size factor at 0.6 whatever the generator returns.
  d.sizeMin = d.sizeMax = 0.6f;
  d.angle.value = 90;
  d.speed = 250;
  const auto flow = Played(d);
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  // The random start is replaced by one far from every side. Each frame rises 0.1 x 250 x 0.6 = 15
  // pixels, so ten frames end at 850 without any bound stepping in.
  p.pos = {400, 1000, 0};
  for (int i = 0; i < 10; ++i) Frame(*flow, p);
  EXPECT_NEAR(flow->localTime, 1.0f, 1e-5);
  EXPECT_NEAR(p.pos.y, 1000 - 150, 1e-2);
  EXPECT_NEAR(p.pos.x, 400, 1e-3);
}

TEST(FlowMotion, DriftAddsSpeedAlongThePerpendicular) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_FlowConstructor d;
  WholeView(d);
  d.spriteSize.value = 20;
  d.speed = 50;
  d.driftAmplitude.value = 10;  // result 30 pixels per second on the copy
  const auto flow = Played(d);
  EXPECT_FLOAT_EQ(flow->driftAmplitude.result, 30);
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  p.pos = {400, 300, 0};
  p.drift = -0.5f;
  p.sizeFactor = 2;
  // Velocity and drift are added first and the sum is multiplied by the size factor, so larger
  // particles both travel and drift faster. The factor 1 stands for dirX and dirY, which nothing
  // has reversed.
  const float vx = (flow->perpendicular.x * -0.5f * 30 + flow->velocity.x * 1) * 2;
  const float vy = (flow->velocity.y * 1 + flow->perpendicular.y * -0.5f * 30) * 2;
  Frame(*flow, p);
  EXPECT_FLOAT_EQ(p.pos.x, 400 + 0.1f * vx);
  EXPECT_FLOAT_EQ(p.pos.y, 300 + 0.1f * vy);
  EXPECT_NEAR(p.pos.x, 410, 1e-3);  // along +x at 50 x 2
  EXPECT_NEAR(p.pos.y, 297, 1e-3);  // drifting up at 15 x 2
}

struct FacingCase {
  int mode;
  unsigned angle;
  Vector3 right, up;
};

TEST(FlowOrientation, MirroredModesFaceTheMotion) {
  TestServices services;
  // Mode 2 mirrors the right axis when the particle moves left, and mode 3 mirrors the up axis
  // when it moves up the screen. In the opposite directions the axes stay unmirrored.
  const FacingCase cases[] = {
      {2, 180, {-1, 0, 0}, {0, 1, 0}},
      {2, 45, {1, 0, 0}, {0, 1, 0}},
      {3, 90, {1, 0, 0}, {0, -1, 0}},
      {3, 270, {1, 0, 0}, {0, 1, 0}},
  };
  for (const FacingCase& c : cases) {
    const auto flow = Stream(services, c.angle);
    flow->orientationMode.value = c.mode;
    SeedRandom(1);
    Particle p = NewParticle(*flow);
    p.pos = {400, 300, 0};
    p.right = {0.5f, 0.5f, 0};  // modes 2 and 3 leave the axes to the update
    Frame(*flow, p);
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.angle);
    EXPECT_EQ(p.right, c.right);
    EXPECT_EQ(p.up, c.up);
  }
}

TEST(FlowDrift, ChangesOnTheLocalClockAtMostAtTheFrequency) {
  TestServices services;
  for (unsigned speedPercent : {50u, 100u}) {
    const auto flow = Stream(services, 0, 0);  // standing still, so no side interferes
    // The qualified name reaches the base's speed, which the flow's own speed field hides. It is a
    // clock rate where 50 is normal, so 100 makes a 0.1 s frame advance localTime by 0.2 s.
    flow->DS_ViewObjCtrl::speed.value = speedPercent;
    flow->driftFrequency.SetValue(4);  // once per second
    SeedRandom(1);
    Particle p = NewParticle(*flow);
    int changes = 0;
    for (int i = 0; i < 40; ++i) {
      const uint32_t before = RandomState();
      const float lastChange = p.timerA;
      const float oldDrift = p.drift;
      Frame(*flow, p);
      const float since = flow->localTime - lastChange;
      // An update that is due always draws at least once, even if it ends up keeping the old
      // drift. The generator state therefore shows whether one took place, where comparing drift
      // values would not.
      if (RandomState() == before) {
        EXPECT_LE(since, 1.0f);
        EXPECT_FLOAT_EQ(p.drift, oldDrift);
        continue;
      }
      ++changes;
      EXPECT_GT(since, 1.0f);
      // timerA holds the local time of the last update that was due, including those that kept the
      // drift.
      EXPECT_FLOAT_EQ(p.timerA, flow->localTime);
      Lcg g{before};
      // The first draw decides: odd takes a second draw for a new drift from -1 to 1, even keeps
      // the old one and draws nothing further.
      const float expected = g.Next() % 2 == 1 ? -1.0f + g.R() * 2.0f : oldDrift;
      EXPECT_FLOAT_EQ(p.drift, expected);
      EXPECT_EQ(RandomState(), g.state);
    }
    SCOPED_TRACE(speedPercent);
    // Over 40 frames the local clock runs 4 s at rate 50 and 8 s at rate 100. An update needs more
    // than 1 s, so it comes about every 1.1 s or 1.2 s, giving at least 3 and 6.
    EXPECT_GE(changes, speedPercent == 50 ? 3 : 6);
  }
}

TEST(FlowDrift, ZeroFrequencyNeverChanges) {
  TestServices services;
  const auto flow = Stream(services, 0);
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  const uint32_t before = RandomState();
  for (int i = 0; i < 100; ++i) {
    Frame(*flow, p);
    // Put back to the middle each time, because a particle travelling 10 pixels a frame would
    // leave the view within 100 frames and its side would then draw from the generator.
    p.pos = {400, 300, 0};
  }
  EXPECT_EQ(RandomState(), before);
}

// An empty view is a legal state. The random start is r x 0 = 0, nothing moves despite the speed
// of 100, no side ends up owning the particle, and no division by the view's size may leave a NaN
// behind.
TEST(FlowMotion, ZeroSizeViewKeepsParticlesInPlace) {
  TestServices services;
  services.SetCanvas(0, 0);
  DS_FlowConstructor d;
  d.spriteSize.value = 40;
  d.angle.value = 90;
  d.speed = 100;
  d.driftFrequency.value = 4;
  const auto flow = Played(d);
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  for (int i = 0; i < 30; ++i) Frame(*flow, p);
  EXPECT_FLOAT_EQ(p.pos.x, 0);
  EXPECT_FLOAT_EQ(p.pos.y, 0);
  EXPECT_FALSE(std::isnan(p.drift) || std::isnan(p.alpha));
  EXPECT_EQ(p.boundSide, -1);
}

// ----------------------------------------------------------------- bounds

struct BounceCase {
  int side;
  unsigned angle;
  float start;   // the coordinate along the side's axis; the other is mid-view
  float pushed;  // where the push back inside puts it
};

TEST(BoundBounce, ReversesPushesInsideAndFrees) {
  TestServices services;
  // The push puts the sprite one pixel clear of the edge, so the strict touch test no longer
  // holds. On the right that is 800 - 20 - 1 = 779, with the sprite's edge at 799.
  const BounceCase cases[] = {
      {3, 0, 785, 800 - 20 - 1},
      {2, 180, 15, 0 + 20 + 1},
      {1, 270, 585, 600 - 20 - 1},
      {0, 90, 15, 0 + 20 + 1},
  };
  for (const BounceCase& c : cases) {
    const auto flow = Stream(services, c.angle);
    // Behaviour 1 bounces, 2 waits outside and comes back, and 0, used by the fade tests, fades
    // out and re-enters opposite.
    flow->bounds[c.side].behaviour.value = 1;
    SeedRandom(1);
    Particle p = NewParticle(*flow);
    const bool horizontal = c.side >= 2;
    p.pos = horizontal ? Vector3{c.start, 300, 0} : Vector3{400, c.start, 0};
    // A reference into p, so it follows the particle through every frame below.
    float& along = horizontal ? p.pos.x : p.pos.y;
    // The signed distance of one frame: 100 pixels per second x 0.1 s at size factor 1.
    const float toward = c.side == 0 || c.side == 2 ? -10.0f : 10.0f;
    SCOPED_TRACE(c.side);

    Frame(*flow, p);  // its edge is now 15 pixels past the view's
    EXPECT_NEAR(along, c.start + toward, 1e-3);
    // The side keeps the particle while it is still touching. Without that ownership the next
    // frame would see another touch and reverse the direction back outwards.
    EXPECT_EQ(p.boundSide, c.side);
    EXPECT_FLOAT_EQ(horizontal ? p.dirX : p.dirY, -1);
    EXPECT_FLOAT_EQ(horizontal ? p.dirY : p.dirX, 1);

    // On the right the particle goes from 795 to 785, so its edge at 805 is still past 800. It is
    // then set to 779 and released, with its direction left reversed.
    Frame(*flow, p);  // back by 10, still touching: pushed inside and freed
    EXPECT_NEAR(along, c.pushed, 1e-3);
    EXPECT_EQ(p.boundSide, -1);

    Frame(*flow, p);
    EXPECT_NEAR(along, c.pushed - toward, 1e-3);
    EXPECT_FLOAT_EQ(horizontal ? p.dirX : p.dirY, -1);
  }
}

TEST(BoundFade, ZeroTimesLeavingTheTopReappearsJustBelowTheBottom) {
  TestServices services;
  const auto flow = Stream(services, 90);  // up
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  p.pos = {400, -15, 0};

  Frame(*flow, p);  // completely out: this side takes it
  EXPECT_NEAR(p.pos.y, -25, 1e-3);
  EXPECT_EQ(p.boundSide, 0);
  // The frame that claims the particle does not fade it yet; fading starts with the next one, even
  // when the fade time is 0.
  EXPECT_FLOAT_EQ(p.alpha, 1);

  Frame(*flow, p);  // fades out at once, still moving
  EXPECT_NEAR(p.pos.y, -35, 1e-3);
  EXPECT_FLOAT_EQ(p.alpha, 0);
  EXPECT_EQ(p.argb >> 24, 0u);

  // Taken just before the release, because the next two frames draw once each: first the delay,
  // then the new x.
  Lcg g{RandomState()};
  Frame(*flow, p);  // released, frozen with a delay of zero
  // The delay is drawn even when both limits are 0, so changing the limits does not alter how many
  // draws are made.
  const float delay = 0 + g.R() * 0;
  EXPECT_EQ(p.boundSide, -1);
  EXPECT_TRUE(p.frozen);
  EXPECT_FLOAT_EQ(p.wakeTime, flow->localTime + delay);
  EXPECT_FLOAT_EQ(p.waitClock, flow->localTime);
  const float frozenY = p.pos.y;

  Frame(*flow, p);  // taken again: just beyond the opposite edge, at a random x
  const float x = 0 + g.R() * 800;
  // The sprite's upper edge lies at 599, leaving one row of pixels in view. That keeps it from
  // counting as completely outside the bottom.
  EXPECT_FLOAT_EQ(p.pos.y, 600 + 20 - 1);
  EXPECT_FLOAT_EQ(p.pos.x, x);
  EXPECT_NE(frozenY, p.pos.y);
  EXPECT_TRUE(p.fadingIn);
  // The top still owns the particle while it enters from below, so the bottom, which it touches,
  // cannot take it over during the fade-in.
  EXPECT_EQ(p.boundSide, 0);
  EXPECT_EQ(RandomState(), g.state);

  Frame(*flow, p);  // wakes (not moved yet) and is opaque again
  EXPECT_FLOAT_EQ(p.pos.y, 619);
  EXPECT_FALSE(p.frozen);
  EXPECT_FLOAT_EQ(p.alpha, 1);
  EXPECT_EQ(p.boundSide, 0);

  Frame(*flow, p);  // moving in, free once fully opaque
  EXPECT_NEAR(p.pos.y, 609, 1e-3);
  EXPECT_EQ(p.boundSide, -1);
  EXPECT_FALSE(p.fadingIn);
  EXPECT_EQ(p.argb >> 24, 0xFFu);
}

struct ReentryCase {
  int side;
  Vector3 outside;
  bool placesX;     // which coordinate is set to just beyond the opposite edge
  float edge;       // its value
  float lo, range;  // the random other coordinate: lo + r x range
};

TEST(BoundFade, ReentersJustBeyondTheOppositeEdge) {
  TestServices services;
  const ReentryCase cases[] = {
      {0, {400, -30, 0}, false, 600 + 20 - 1, 0, 800},
      {1, {400, 630, 0}, false, 0 - 20 + 1, 0, 800},
      {2, {-30, 300, 0}, true, 800 + 20 - 1, 0, 600},
      {3, {830, 300, 0}, true, 0 - 20 + 1, 0, 600},
  };
  for (const ReentryCase& c : cases) {
    const auto flow = Stream(services, 0);
    SeedRandom(1);
    Particle p = NewParticle(*flow);
    p.pos = c.outside;
    // Alpha 0 is what tells the side that fading out is finished. With a visible particle the same
    // call would begin the fade instead of moving it.
    p.alpha = 0;
    Lcg g{RandomState()};
    SCOPED_TRACE(c.side);
    // Called directly, without a Tick or any movement, so the position checked below comes from
    // the side alone.
    EXPECT_TRUE(flow->bounds[c.side].HandleParticle(p, *flow));
    const float other = c.lo + g.R() * c.range;
    EXPECT_FLOAT_EQ(c.placesX ? p.pos.x : p.pos.y, c.edge);
    EXPECT_FLOAT_EQ(c.placesX ? p.pos.y : p.pos.x, other);
    EXPECT_TRUE(p.fadingIn);
    EXPECT_EQ(p.boundSide, c.side);
    EXPECT_EQ(RandomState(), g.state);
  }
}

// A fade time changed between two updates of the same frame (the runtime
// object updates its particles in runs) takes effect at the next update.
TEST(BoundFade, StepFollowsATimeChangedWithinAFrame) {
  TestServices services;
  const auto flow = Stream(services, 0);  // right
  DS_BoundControl& right = flow->bounds[3];
  right.fadeOutMs.value = 400;
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  p.pos = {825, 300, 0};
  Frame(*flow, p);
  ASSERT_EQ(p.boundSide, 3);
  Frame(*flow, p);
  // The step is 100 ms out of 400, so alpha goes from 1 to 0.75. The following lines take off 0.5
  // and then 0.1, ending at 0.15.
  EXPECT_NEAR(p.alpha, 1 - 0.1f * 1000 / 400, 1e-5);
  right.fadeOutMs.value = 200;
  flow->UpdateParticle(p);  // the same step of 0.1 s again
  EXPECT_NEAR(p.alpha, 0.75f - 0.1f * 1000 / 200, 1e-5);
  right.fadeOutMs.value = 1000;
  // The call for a run of particles has to pick up the changed time just as the call for a single
  // one does.
  flow->UpdateParticles(&p, 1);
  EXPECT_NEAR(p.alpha, 0.25f - 0.1f * 1000 / 1000, 1e-5);
  // A time of 0 means at once and must give exactly 0, without dividing by the time.
  right.fadeOutMs.value = 0;  // at once
  flow->UpdateParticles(&p, 1);
  EXPECT_EQ(p.alpha, 0.0f);
}

TEST(BoundFade, FadesOverItsTimesAndWaitsItsDelay) {
  TestServices services;
  const auto flow = Stream(services, 0);  // right
  DS_BoundControl& right = flow->bounds[3];
  right.fadeOutMs.value = 350;
  right.fadeInMs.value = 150;
  // Equal limits make the delay 0.25 s whatever is drawn.
  right.minDelayMs.value = right.maxDelayMs.value = 250;
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  p.pos = {825, 300, 0};
  Frame(*flow, p);
  EXPECT_EQ(p.boundSide, 3);
  float a = 1;
  // Each frame takes off 100 / 350, about 0.286, so alpha runs 0.714, 0.429, 0.143 and then stops
  // at 0 instead of going negative.
  for (int i = 0; i < 4; ++i) {  // fading out while it still moves
    Frame(*flow, p);
    a = std::max(a - 0.1f * 1000 / 350, 0.0f);
    EXPECT_NEAR(p.alpha, a, 1e-4);
    EXPECT_FALSE(p.frozen);
  }
  EXPECT_FLOAT_EQ(p.alpha, 0);
  Frame(*flow, p);  // released and frozen for its delay
  EXPECT_TRUE(p.frozen);
  EXPECT_EQ(p.boundSide, -1);
  EXPECT_NEAR(p.wakeTime - p.waitClock, 0.25f, 1e-6);
  Frame(*flow, p);  // just beyond the left edge now
  EXPECT_FLOAT_EQ(p.pos.x, 0 - 20 + 1);
  EXPECT_TRUE(p.fadingIn);
  EXPECT_EQ(p.boundSide, 3);
  // By the end of this loop 0.3 s have passed since the release, more than the delay of 0.25 s,
  // and the particle is still held. Waking depends on waitClock, not on the flow's own time.
  for (int i = 0; i < 2; ++i) {  // waiting: frozen and transparent
    Frame(*flow, p);
    EXPECT_TRUE(p.frozen);
    EXPECT_FLOAT_EQ(p.alpha, 0);
    EXPECT_FLOAT_EQ(p.pos.x, -19);
  }
  Frame(*flow, p);  // awake: fades in from here on while moving
  EXPECT_FALSE(p.frozen);
  // The first fade-in step comes in the waking frame, 100 / 150 = 0.667. The second would reach
  // 1.333 and is limited to 1.
  EXPECT_NEAR(p.alpha, 0.1f * 1000 / 150, 1e-4);
  Frame(*flow, p);
  EXPECT_NEAR(p.pos.x, -9, 1e-3);
  EXPECT_FLOAT_EQ(p.alpha, 1);  // capped
  EXPECT_EQ(p.boundSide, 3);
  Frame(*flow, p);
  EXPECT_EQ(p.boundSide, -1);
  EXPECT_FALSE(p.fadingIn);
  EXPECT_NEAR(p.pos.x, 1, 1e-3);
}

struct WaitCase {
  int side;
  unsigned angle;
  float start;  // along the side's axis, 15 pixels beyond the edge
  float held;   // one pixel of the sprite in view
};

TEST(BoundWait, WaitsFrozenJustOutsideThenComesBackReversed) {
  TestServices services;
  // From -15 the first frame reaches -25, completely out on the left or top. The particle is then
  // held at -19, where one pixel of the sprite shows and the direction is already reversed.
  const WaitCase cases[] = {
      {2, 180, -15, -19}, {3, 0, 815, 819}, {0, 90, -15, -19}, {1, 270, 615, 619}};
  for (const WaitCase& c : cases) {
    const auto flow = Stream(services, c.angle);
    DS_BoundControl& bound = flow->bounds[c.side];
    bound.behaviour.value = 2;
    bound.minDelayMs.value = 500;
    bound.maxDelayMs.value = 1500;
    SeedRandom(1);
    Particle p = NewParticle(*flow);
    const bool horizontal = c.side >= 2;
    p.pos = horizontal ? Vector3{c.start, 300, 0} : Vector3{400, c.start, 0};
    const float& along = horizontal ? p.pos.x : p.pos.y;
    const float outward = c.side == 0 || c.side == 2 ? -10.0f : 10.0f;
    SCOPED_TRACE(c.side);
    Lcg g{RandomState()};
    Frame(*flow, p);  // completely out
    const float caught = flow->localTime;
    // The limits are stored in milliseconds and the clocks run in seconds, so 500 and 1500 span
    // 0.5 to 1.5 s.
    const float delay = 0.5f + g.R() * (1.5f - 0.5f);
    EXPECT_EQ(RandomState(), g.state);
    EXPECT_NEAR(along, c.start + outward, 1e-3);
    EXPECT_TRUE(p.frozen);
    EXPECT_FLOAT_EQ(horizontal ? p.dirX : p.dirY, -1);
    EXPECT_EQ(p.boundSide, c.side);
    EXPECT_FLOAT_EQ(p.wakeTime, caught + delay);
    ASSERT_GE(delay, 0.5f);
    ASSERT_LE(delay, 1.5f);

    int frozenFrames = 0;
    // The limit of 40 frames ends the loop if the particle never wakes. The longest delay, 1.5 s,
    // needs only about 15.
    while (p.frozen && frozenFrames < 40) {
      Frame(*flow, p);
      // The frame that wakes the particle also passes through here, and the held position and
      // ownership are not expected of it.
      if (p.frozen) {
        ++frozenFrames;
        EXPECT_FLOAT_EQ(along, c.held);
        EXPECT_EQ(p.boundSide, c.side);
      }
    }
    EXPECT_FALSE(p.frozen);
    EXPECT_EQ(p.boundSide, -1);
    // Released on the first frame whose wait clock passed the wake time.
    EXPECT_GT(p.waitClock, p.wakeTime);
    // One frame earlier the wait clock had not passed the wake time, so the particle was released
    // neither early nor late.
    EXPECT_LE(p.waitClock - 0.1f, p.wakeTime + 1e-5f);
    EXPECT_NEAR(static_cast<float>(frozenFrames + 1) * 0.1f, delay, 0.1f + 1e-5f);
    Frame(*flow, p);
    EXPECT_NEAR(along, c.held - outward, 1e-3);  // moving back in
  }
}

TEST(BoundSides, OnlyTheOwningSideHandlesAParticleAndInitKeepsIt) {
  TestServices services;
  const auto flow = Stream(services, 0);
  SeedRandom(1);
  Particle p = NewParticle(*flow);
  // The particle belongs to the right side although it lies above the top. The top's own test
  // would hold, yet it must decline; the right side handles it although it is nowhere near that
  // edge.
  p.boundSide = 3;
  p.pos = {400, -100, 0};  // completely above the top
  for (int s = 0; s < 3; ++s) EXPECT_FALSE(flow->bounds[s].HandleParticle(p, *flow));
  EXPECT_TRUE(flow->bounds[3].HandleParticle(p, *flow));
  // Initialising again does not clear boundSide, so a side that is part-way through handling a
  // particle does not lose it.
  flow->InitParticle(p);
  EXPECT_EQ(p.boundSide, 3);
  flow->bounds[0].behaviour.value = 9;  // unknown behaviour: never handles
  p.boundSide = -1;
  p.pos = {400, -100, 0};
  EXPECT_FALSE(flow->bounds[0].HandleParticle(p, *flow));
  EXPECT_EQ(p.boundSide, -1);
}

// ------------------------------------------------------------------- rain

TEST(RainFirstFrames, DefaultsAndTheTurnedDrop) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_RainConstructor d;
  EXPECT_EQ(d.angle.value, 270u);
  EXPECT_FLOAT_EQ(d.speed, 2000);
  EXPECT_FLOAT_EQ(d.sizeMin, 0.5f);
  EXPECT_FLOAT_EQ(d.sizeMax, 1.0f);
  EXPECT_EQ(d.orientationMode.value, 1);
  // The angle is three quarters of a full turn, the same as a quarter turn back. It undoes the
  // rotation that orientation mode 1 gives a drop falling at 270 degrees.
  EXPECT_EQ(d.turn, MatrixRotationZ(4.712389f));
  EXPECT_NEAR(d.velocity.y, 0, 1e-6);  // the handler ran before the speed was set
  WholeView(d);
  d.spriteSize.value = 32;
  const auto rain = Played(d);
  EXPECT_NEAR(rain->velocity.y, 2000, 1e-2);  // falling
  EXPECT_EQ(rain->ClassName(), u"DS_RainConstructor");

  SeedRandom(1);
  Lcg g;
  const float sf = 0.5f + g.R() * 0.5f;
  g.Next();
  const float drift = g.R() * 2 - 1;
  const float x = g.R() * 800, y = g.R() * 600;
  // Rain draws its alpha after all the draws of the flow's setup, so the values before it match
  // those of a plain flow with the same limits.
  const float alpha = g.R();
  Particle p = NewParticle(*rain);
  EXPECT_FLOAT_EQ(p.sizeFactor, sf);
  EXPECT_FLOAT_EQ(p.drift, drift);
  EXPECT_FLOAT_EQ(p.pos.x, x);
  EXPECT_FLOAT_EQ(p.pos.y, y);
  EXPECT_FLOAT_EQ(p.alpha, alpha);
  EXPECT_EQ(RandomState(), g.state);
  // Turned to the motion, then a quarter back: the drop hangs upright.
  EXPECT_NEAR(p.right.x, 1, 1e-6);
  EXPECT_NEAR(p.right.y, 0, 1e-6);
  EXPECT_NEAR(p.up.x, 0, 1e-6);
  EXPECT_NEAR(p.up.y, 1, 1e-6);
  // The alpha byte is cut off, not rounded: 0.5 gives 127.
  const uint32_t byte = static_cast<uint32_t>(static_cast<int>(255.0f * alpha)) & 0xFF;
  EXPECT_EQ(p.argb, byte << 24 | 0x00FFFFFFu);

  Frame(*rain, p);
  EXPECT_NEAR(p.pos.y, y + 0.1f * 2000 * sf, 1e-2);
  EXPECT_FLOAT_EQ(p.alpha, alpha);  // no twinkle speed
}

TEST(RainFirstFrames, BoundFadingLeavesTheDropsAlphaAndTwinkleMovesIt) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_RainConstructor d;
  WholeView(d);
  d.spriteSize.value = 32;
  d.twinkleSpeed = 1;
  d.alphaMin = 0.2f;
  const auto rain = Played(d);
  SeedRandom(1);
  Particle p = NewParticle(*rain);
  p.pos = {400, 700, 0};  // completely below the bottom
  p.alpha = 0.5f;
  // Only the sign is random, taken from the twinkle direction; the size equals twinkleSpeed.
  const float speed = p.alphaSpeed;
  EXPECT_FLOAT_EQ(std::fabs(speed), 1);
  Frame(*rain, p);
  EXPECT_EQ(p.boundSide, 1);
  // While the bottom owns the drop, twinkling continues from the drop's own alpha: 0.5 becomes 0.6
  // or 0.4.
  EXPECT_FLOAT_EQ(p.alpha, 0.5f + 0.1f * speed);
  Frame(*rain, p);  // the fade-out works on an opaque drop and is undone
  // After two steps alpha is 0.7 or 0.3, both above alphaMin, so no limit disturbs the sum. The
  // bottom's fade-out time is 0, so a fade that was kept would show as 0 here.
  EXPECT_FLOAT_EQ(p.alpha, 0.5f + 0.1f * speed + 0.1f * speed);
  const uint32_t byte = static_cast<uint32_t>(static_cast<int>(255.0f * p.alpha)) & 0xFF;
  EXPECT_EQ(p.argb >> 24, byte);
}

// ------------------------------------------------------------ stored forms

// The sprite section of the stored flows, in a 1920 x 1080 view.
kinds::StoredSprite BubbleSprite() {
  kinds::StoredSprite s;
  s.view.rect = {0, 1920, 0, 1080, 0, 0};
  s.view.speed = 50;
  s.view.name = u"Bubbles";
  s.count = 61;
  s.spriteSize = 61;
  s.transparency = 0;
  s.colour = 0x00FFFFFF;
  s.twinkleSpeed = 0;
  s.alphaMin = 0;
  s.alphaMax = 1;
  s.sizeMin = 0.6f;
  s.sizeMax = 1;
  s.image = u"bubble.png";
  s.imageStamp = 9;
  s.flipH = 0;
  return s;
}

struct BoundValues {
  uint32_t behaviour, fadeOut, fadeIn, minDelay, maxDelay;
};

// The sides hold different values, so reading them in the wrong order is noticed. The rows cover
// all three behaviours.
constexpr BoundValues kBounds[4] = {
    {0, 100, 200, 300, 400}, {1, 0, 0, 0, 0}, {2, 10, 20, 500, 1500}, {0, 1, 2, 3, 4}};

// The flow section's own fields at `version`, with a stored orientation word.
void WriteFlowFields(DS_IOF_W& w, int version, uint32_t orientation) {
  w.WriteUInt(90);  // angle
  w.WriteUInt(5);   // driftAmplitude
  w.WriteUInt(8);   // driftFrequency
  w.WriteFloat(250.0f);
  // Version 1 has no orientation word, and versions 1 to 3 have no bounds. Versions 2 and 3 have
  // the same layout and differ only in how the word is understood.
  if (version >= 2) w.WriteDWord(orientation);
  if (version > 3) {
    // The side is not stored: the order of the four sections alone says which side each belongs
    // to.
    for (const BoundValues& b : kBounds) {
      WriteSectionHeader(w, u"DS_BoundControl", 1);
      w.WriteDWord(b.behaviour);
      for (uint32_t v : {b.fadeOut, b.fadeIn, b.minDelay, b.maxDelay}) w.WriteUInt(v);
    }
  }
  // The sprite section follows the flow's own fields, so a reader that misjudges what a version
  // contains starts it at the wrong place.
  kinds::WriteSpriteSection(w, BubbleSprite());
}

Bytes FlowBytes(int version, uint32_t orientation) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_FlowConstructor", version);
  WriteFlowFields(w, version, orientation);
  return w.TakeBytes();
}

Bytes RainBytes(int flowVersion, uint32_t orientation) {
  DS_IOF_W w;
  // Rain's own section starts with its header and then holds a complete flow section. The two
  // version numbers are independent, so rain at version 1 can contain a flow of any version.
  WriteSectionHeader(w, u"DS_RainConstructor", 1);
  WriteSectionHeader(w, u"DS_FlowConstructor", flowVersion);
  WriteFlowFields(w, flowVersion, orientation);
  return w.TakeBytes();
}

// Rain is also a flow, so both stored forms come back through this one type. The result is null
// for any other object, which is why callers assert before using it.
std::unique_ptr<DS_FlowConstructor> Read(const Bytes& b, size_t* left = nullptr) {
  auto item = kinds::ReadStored(b, left);
  return std::unique_ptr<DS_FlowConstructor>(dynamic_cast<DS_FlowConstructor*>(item.release()));
}

using kinds::Saved;

struct VersionCase {
  int version;
  // The word as stored and the mode it should produce. At version 2 the word 7 reads as mode 1,
  // while versions 3 and 4 keep the stored 3 and 2.
  uint32_t storedOrientation;
  int orientationMode;
  bool hasBounds;
};

TEST(FlowForms, EveryVersionReadsToTheEndOfItsSection) {
  TestServices services;
  services.SetCanvas(1920, 1080);
  const VersionCase cases[] = {
      {1, 0, 0, false}, {2, 0, 0, false}, {2, 7, 1, false}, {3, 3, 3, false}, {4, 2, 2, true},
  };
  for (bool rain : {false, true}) {
    for (const VersionCase& c : cases) {
      const Bytes b = rain ? RainBytes(c.version, c.storedOrientation)
                           : FlowBytes(c.version, c.storedOrientation);
      // Starts at 1 so that the 0 expected below must have been written by the read.
      size_t left = 1;
      const auto flow = Read(b, &left);
      SCOPED_TRACE(testing::Message() << (rain ? "rain " : "flow ") << c.version);
      ASSERT_NE(flow, nullptr);
      EXPECT_EQ(left, 0u);
      EXPECT_EQ(flow->ClassName(), rain ? u"DS_RainConstructor" : u"DS_FlowConstructor");
      EXPECT_EQ(flow->angle.value, 90u);
      EXPECT_EQ(flow->driftAmplitude.value, 5u);
      EXPECT_EQ(flow->driftFrequency.value, 8u);
      EXPECT_FLOAT_EQ(flow->speed, 250);
      EXPECT_EQ(flow->orientationMode.value,
                rain && c.version == 1 ? 1 : c.orientationMode);  // rain's own default kept
      EXPECT_EQ(flow->name, u"Bubbles");
      EXPECT_EQ(flow->count.value, 61u);
      EXPECT_FLOAT_EQ(flow->sizeMin, 0.6f);
      for (int s = 0; s < 4; ++s) {
        const DS_BoundControl& bc = flow->bounds[s];
        EXPECT_EQ(bc.side, s);
        // Forms older than version 4 leave the bounds at zero: behaviour 0 with no fade times and
        // no delays.
        const BoundValues want = c.hasBounds ? kBounds[s] : BoundValues{0, 0, 0, 0, 0};
        EXPECT_EQ(static_cast<uint32_t>(bc.behaviour.value), want.behaviour);
        EXPECT_EQ(bc.fadeOutMs.value, want.fadeOut);
        EXPECT_EQ(bc.fadeInMs.value, want.fadeIn);
        EXPECT_EQ(bc.minDelayMs.value, want.minDelay);
        EXPECT_EQ(bc.maxDelayMs.value, want.maxDelay);
      }
      // The copy a runtime object plays has its derived values and bounds.
      const auto played = Played(*flow);
      EXPECT_NEAR(played->velocity.y, -250, 1e-3);
      // The amplitude's result is three times its value, 5 to 15, and the frequency's is a
      // quarter, 8 to 2. Both are worked out on the copy.
      EXPECT_FLOAT_EQ(played->driftAmplitude.result, 15);
      EXPECT_FLOAT_EQ(played->driftFrequency.result, 2);
      EXPECT_EQ(played->bounds[2].maxDelayMs.value, c.hasBounds ? 1500u : 0u);
      EXPECT_EQ(played->bounds[2].outsideTest.flow, played.get());
    }
  }
}

TEST(FlowForms, LoadSaveLoadGivesTheSameBytes) {
  TestServices services;
  services.SetCanvas(1920, 1080);
  // Only forms at the current version can come back byte for byte, since saving always writes that
  // version.
  for (const Bytes& stored : {FlowBytes(4, 2), RainBytes(4, 1)}) {
    const auto flow = Read(stored);
    ASSERT_NE(flow, nullptr);
    const Bytes once = Saved(*flow);
    EXPECT_EQ(once, stored);
    const auto again = Read(once);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Saved(*again), stored);
  }
}

TEST(FlowForms, AnOlderVersionSavesAsTheCurrentOne) {
  TestServices services;
  services.SetCanvas(1920, 1080);
  const auto old = Read(FlowBytes(2, 7));
  ASSERT_NE(old, nullptr);
  const Bytes current = Saved(*old);
  ResourceBuffer buf(current.data(), current.size());
  DocumentReader r(buf);
  EXPECT_EQ(ReadSectionHeader(r).version, 4);
  const auto again = Read(current);
  ASSERT_NE(again, nullptr);
  // The 7 had already become mode 1 on the first read, so the saved form holds 1. Writing the old
  // word unchanged would bring back 7 as the mode, because version 4 takes the number as it
  // stands.
  EXPECT_EQ(again->orientationMode.value, 1);
  EXPECT_EQ(Saved(*again), current);
}

}  // namespace
