// Sparkles, god rays and lightning flashes: their first frames against
// values worked out from the generator by hand, their timing rules, and
// their stored forms.

#include "objects/glints.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/random.h"
#include "objects/ab_obj_constructor.h"
#include "objects/particle.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kinds::Lcg;
using kinds::Saved;
using kinds::WholeView;

constexpr double kPi = 3.14159265358979323846;

using kinds::NewParticle;

// The product is cut toward zero, not rounded: 255 x 0.25 = 63.75 gives 63. The byte comes back
// unshifted, so callers move it to bits 24-31 themselves or compare it with argb >> 24.
uint32_t AlphaByte(float alpha, int transparency = 255) {
  return static_cast<uint32_t>(static_cast<int>(static_cast<float>(transparency) * alpha)) & 0xFF;
}

// ----------------------------------------------------------------- sparkles

TEST(SparkleFirstFrames, DriftTwinkleAndGrowWithTheirAlpha) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_SparkleConstructor sparkle;
    EXPECT_EQ(sparkle.viewFlag, 1);
    WholeView(sparkle);
    sparkle.spriteSize.value = 40;
    sparkle.sizeMin = 0.5f;
    sparkle.sizeMax = 1.5f;
    sparkle.twinkleSpeed = 0.5f;
    sparkle.colour.value = 0x00123456;

    // This generator starts from the same seed as the shared one and is drawn in the order the
    // constructor must use: size factor, twinkle direction, velocity, position, alpha. Swapping
    // two of these lines changes every expected value after them.
    Lcg g{seed};
    const float factor = 0.5f + g.R() * 1.0f;
    // An even draw starts the sparkle brightening, an odd one fading. The sign shows in no field
    // checked right after creation; it is tested through the alpha after the first update.
    const float sign = g.Next() % 2 == 0 ? 1.0f : -1.0f;
    const float vx = g.R() * 50 - 25, vy = g.R() * 50 - 25;
    const float x = g.R() * 800, y = g.R() * 600;
    const float alpha = g.R();

    Particle p = NewParticle(sparkle);
    SCOPED_TRACE(seed);
    EXPECT_FLOAT_EQ(p.sizeFactor, factor);
    EXPECT_FLOAT_EQ(p.velX, vx);
    EXPECT_FLOAT_EQ(p.velY, vy);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, y);
    EXPECT_FLOAT_EQ(p.alpha, alpha);
    EXPECT_EQ(p.drift, 0);
    // Equal states show that creation took exactly the draws listed above. An extra or missing
    // draw would shift the random values of whatever is created next, even if this particle looked
    // right.
    EXPECT_EQ(RandomState(), g.state);

    sparkle.Tick(0.1f);
    sparkle.UpdateParticle(p);
    float a = alpha + 0.1f * 0.5f * sign;
    a = std::min(std::max(a, 0.0f), 1.0f);  // no respawn from these alphas with seeds 1-4
    EXPECT_FLOAT_EQ(p.pos.x, x + 0.1f * vx);
    EXPECT_FLOAT_EQ(p.pos.y, y + 0.1f * vy);
    EXPECT_FLOAT_EQ(p.alpha, a);
    // The stored colour has red and blue the other way round from argb, so 0x123456 comes out as
    // 0x563412 below the alpha byte.
    EXPECT_EQ(p.argb, AlphaByte(a) << 24 | 0x00563412u);
    // The height grows from the already grown half width, so the two sizes differ between the ends
    // of the alpha range. With factor 1 and alpha 0.5, b is 20, the half width 0.5 x 20 x 1.5 = 15
    // and the half height 10 + 0.25 x 15 = 13.75. At alpha 0 both are 10, at alpha 1 both are 20.
    const float b = factor * 40 * 0.5f;
    const float hw = 0.5f * b * (1 + a);
    EXPECT_FLOAT_EQ(p.halfW, hw);
    EXPECT_FLOAT_EQ(p.halfH, 0.5f * b + 0.5f * a * hw);
    EXPECT_EQ(RandomState(), g.state);
  }
}

TEST(SparkleFirstFrames, FadingOutReplacesItElsewhereAtItsSmallestSize) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(5);
  DS_SparkleConstructor sparkle;
  WholeView(sparkle);
  sparkle.spriteSize.value = 40;
  Particle p = NewParticle(sparkle);
  p.pos = {400, 300, 0};
  p.alpha = 0.05f;
  // Together with the 0.1 second step this takes alpha from 0.05 to -0.05, below the minimum,
  // which is what triggers the replacement.
  p.alphaSpeed = -1;
  sparkle.Tick(0.1f);
  // Started from the shared state after creation, so it foresees just the draws of the coming
  // update. A replacement draws velocity, position and alpha but no size factor or direction,
  // unlike a new sparkle.
  Lcg g{RandomState()};
  const float vx = g.R() * 50 - 25, vy = g.R() * 50 - 25;
  const float x = g.R() * 800, y = g.R() * 600;
  g.R();  // its new random alpha, floored to alphaMin
  sparkle.UpdateParticle(p);
  EXPECT_FLOAT_EQ(p.velX, vx);
  EXPECT_FLOAT_EQ(p.velY, vy);
  EXPECT_FLOAT_EQ(p.pos.x, x);  // placed after the move, so not moved this frame
  EXPECT_FLOAT_EQ(p.pos.y, y);
  EXPECT_FLOAT_EQ(p.alpha, 0);
  // The direction is turned round, so the replaced sparkle brightens from the minimum instead of
  // fading out again on the next frame.
  EXPECT_FLOAT_EQ(p.alphaSpeed, 1);
  EXPECT_EQ(p.argb >> 24, 0u);
  EXPECT_FLOAT_EQ(p.halfW, 10);  // b = 1 x 40 x 0.5; 0.5 x b x (1 + 0)
  EXPECT_FLOAT_EQ(p.halfH, 10);  // 0.5 x b + 0 x halfW
  EXPECT_EQ(RandomState(), g.state);
}

// At speed 2, alpha needs half a second to rise from 0 to 1 and half a second to fall back, so a
// cycle lasts one second and ten seconds hold about ten replacements. The random starting alpha
// and direction shift the phase, hence the margin of one either way.
TEST(SparkleTwinkle, IsReplacedAboutOncePerSecond) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_SparkleConstructor sparkle;
    WholeView(sparkle);
    sparkle.twinkleSpeed = 2;
    sparkle.alphaMin = 0;
    sparkle.alphaMax = 1;
    Particle p = NewParticle(sparkle);
    int respawns = 0;
    for (int i = 1; i <= 1000; ++i) {  // ten seconds of local time
      const uint32_t before = RandomState();
      // The time is computed from the index rather than summed, so rounding errors do not pile up
      // over the thousand steps.
      sparkle.Tick(static_cast<float>(i) * 0.01f);
      sparkle.UpdateParticle(p);
      // An update that replaces nothing leaves the generator untouched, so a changed state serves
      // as the sign of a replacement.
      if (RandomState() != before) ++respawns;
      ASSERT_GE(p.alpha, 0);
      ASSERT_LE(p.alpha, 1);
    }
    SCOPED_TRACE(seed);
    EXPECT_GE(respawns, 9);
    EXPECT_LE(respawns, 11);
  }
}

// ----------------------------------------------------------------- god rays

struct RayView {
  float l, r, t, b;
};

TEST(GodRayFirstFrames, FullHeightShaftsPlacedAcrossTheView) {
  const RayView views[] = {{0, 1, 0, 1}, {0.25f, 0.75f, 0.25f, 0.75f}};
  for (const RayView& v : views) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(2);
    DS_GodRayConstructor rays;
    EXPECT_EQ(rays.angle.value, 80u);
    rays.normLeft = v.l;
    rays.normRight = v.r;
    rays.normTop = v.t;
    rays.normBottom = v.b;
    rays.spriteSize.value = 120;
    rays.twinkleSpeed = 0.25f;

    Lcg g{2};
    // This draw must be taken though its value is not compared here; without it the direction,
    // position, speed and alpha below would each be read one draw early.
    g.Next();
    const float sign = g.Next() % 2 == 0 ? 1.0f : -1.0f;
    // On the 800 pixel canvas the narrow view runs from 200 to 600, so a ray's centre must fall
    // between those two.
    const float L = v.l * 800, R = v.r * 800;
    const float x = L + g.R() * (R - L);
    const float vx = g.R() * 20 - 10;
    const float alpha = g.R();

    Particle p = NewParticle(rays);
    SCOPED_TRACE(v.l);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, (v.b - v.t) * 600 * 0.5f);  // half the view's height, as stated
    // The generator's range arithmetic may be fused differently by each
    // compiler; the value it gives is the same to within rounding.
    EXPECT_NEAR(p.velX, vx, 1e-5);
    EXPECT_EQ(p.velY, 0);
    EXPECT_FLOAT_EQ(p.halfW, 60);
    EXPECT_FLOAT_EQ(p.halfH, 300);  // as tall as the target, whatever the view
    // The default angle of 80 is measured as 180 - 80 = 100 degrees here, so x is about -0.176 for
    // a y of 1.
    EXPECT_NEAR(p.up.x, 1 / std::tan(100 * kPi / 180), 1e-5);
    EXPECT_FLOAT_EQ(p.up.y, 1);
    EXPECT_FLOAT_EQ(p.right.x, 1);
    EXPECT_FLOAT_EQ(p.alpha, alpha);
    EXPECT_EQ(RandomState(), g.state);

    rays.Tick(0.125f);
    rays.UpdateParticle(p);  // a quarter second has not passed: no draw
    EXPECT_FLOAT_EQ(p.pos.x, x + 0.125f * vx);
    const float a = std::min(std::max(alpha + 0.125f * 0.25f * sign, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(p.alpha, a);
    EXPECT_EQ(p.argb, AlphaByte(a) << 24 | 0x00FFFFFFu);
    EXPECT_EQ(RandomState(), g.state);
  }
}

// The expected direction in degrees is 180 minus the stored angle, or 360 minus it above 180. The
// tangent repeats every 180 degrees, so both forms describe the same slant.
struct AngleCase {
  unsigned angle;
  double thetaDegrees;
};

TEST(GodRayAngles, SlantFollowsTheStoredAngle) {
  const AngleCase cases[] = {
      {90, 90},  {80, 100}, {100, 80},  {45, 135}, {200, 160},  // 360 - 200
      {270, 90}, {179, 1},  {400, -40},                         // no unsigned wrap past 360
  };
  for (const AngleCase& c : cases) {
    const Vector3 up = DS_GodRayConstructor::RayUp(c.angle);
    SCOPED_TRACE(c.angle);
    // The tangent of a rounded 90 degrees is huge but finite, so the vertical ray gets an exact 0
    // instead.
    const double expect = c.thetaDegrees == 90 ? 0 : 1 / std::tan(c.thetaDegrees * kPi / 180);
    // The relative part covers steep values such as 57.29 for angle 179, where a fixed 1e-6 would
    // be too strict for a float; the absolute part covers the vertical ray, where the relative
    // part is zero.
    EXPECT_NEAR(up.x, expect, std::fabs(expect) * 1e-5 + 1e-6);
    EXPECT_FLOAT_EQ(up.y, 1);
  }
  // 80 and 100 lean opposite ways by the same amount; 90 is vertical.
  EXPECT_FLOAT_EQ(DS_GodRayConstructor::RayUp(80).x, -DS_GodRayConstructor::RayUp(100).x);
  // A flat ray (180 degrees) stays finite.
  for (unsigned a : {0u, 180u, 360u}) EXPECT_TRUE(std::isfinite(DS_GodRayConstructor::RayUp(a).x));
}

// A ray placed after the angle changed takes the new slant, also when the
// angle goes back to one used before.
TEST(GodRayAngles, PlacedRaysFollowAChangedAngle) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(5);
  DS_GodRayConstructor rays;
  // The list holds a repeat, a change, a return to 60 after other angles, and a value past 360, so
  // a slant kept from an earlier placement would be noticed.
  for (unsigned a : {60u, 60u, 120u, 90u, 60u, 400u}) {
    rays.angle.value = a;
    const Particle p = NewParticle(rays);
    const Vector3 up = DS_GodRayConstructor::RayUp(a);
    SCOPED_TRACE(a);
    // Comparing bits demands the very same result as RayUp, with no rounding allowance, and also
    // tells 0 from -0.
    EXPECT_EQ(std::bit_cast<uint32_t>(p.up.x), std::bit_cast<uint32_t>(up.x));
    EXPECT_EQ(p.up.y, up.y);
    EXPECT_EQ(p.up.z, up.z);
  }
}

TEST(GodRayWander, ChecksForANewSidewaysSpeedEveryQuarterSecond) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_GodRayConstructor rays;
    WholeView(rays);
    Particle p = NewParticle(rays);
    p.alpha = 0.5f;  // twinkleSpeed 0: alpha never moves and nothing respawns
    std::vector<float> checks;
    for (int i = 1; i <= 16; ++i) {  // steps of 1/8 second, exact in binary
      const float t = static_cast<float>(i) * 0.125f;
      const float vx = p.velX, x = p.pos.x;
      const uint32_t before = RandomState();
      rays.Tick(t);
      // Looks ahead from the state before the update: the first draw decides by being odd whether
      // the speed changes, and the second would be the new speed, from -10 to 10.
      Lcg g{before};
      const bool odd = g.Next() % 2 == 1;
      const float drawn = -10 + g.R() * 20;
      rays.UpdateParticle(p);
      if (RandomState() == before) {
        EXPECT_FLOAT_EQ(p.velX, vx);
        continue;
      }
      checks.push_back(t);
      EXPECT_FLOAT_EQ(p.timerA, t);
      if (odd) {
        EXPECT_FLOAT_EQ(p.velX, drawn);
        // The full state can be compared in this branch alone, because an even first draw leaves
        // the second one untaken while g has already advanced past it.
        EXPECT_EQ(RandomState(), g.state);
      } else {
        EXPECT_FLOAT_EQ(p.velX, vx);
      }
      EXPECT_FLOAT_EQ(p.pos.x, x + 0.125f * p.velX);  // moved with the new speed
      EXPECT_FLOAT_EQ(p.alpha, 0.5f);
    }
    SCOPED_TRACE(seed);
    // The wait must be longer than a quarter second, not equal to it. With steps of 1/8 the second
    // step gives exactly 0.25 and does nothing, the third gives 0.375 and checks, and the timer
    // then restarts from that moment.
    EXPECT_EQ(checks, (std::vector<float>{0.375f, 0.75f, 1.125f, 1.5f, 1.875f}));
  }
}

TEST(GodRayWander, FadingOutPlacesANewRay) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(9);
  DS_GodRayConstructor rays;
  WholeView(rays);
  rays.alphaMin = 0.1f;
  Particle p = NewParticle(rays);
  // One step of 0.1 at speed -1 gives 0.05, which is under the minimum of 0.1 though still above
  // zero, so this also shows that the limit is alphaMin.
  p.alpha = 0.15f;
  p.alphaSpeed = -1;
  // An impossible slant, put here so that the check on up.x below fails unless the replacement
  // sets the direction anew.
  p.up = {5, 5, 5};
  rays.Tick(0.1f);
  Lcg g{RandomState()};
  const float x = g.R() * 800;
  const float vx = g.R() * 20 - 10;
  g.R();
  rays.UpdateParticle(p);
  EXPECT_FLOAT_EQ(p.pos.x, x);
  EXPECT_FLOAT_EQ(p.pos.y, 300);
  EXPECT_FLOAT_EQ(p.velX, vx);
  EXPECT_FLOAT_EQ(p.alpha, 0.1f);
  EXPECT_FLOAT_EQ(p.alphaSpeed, 1);
  EXPECT_NEAR(p.up.x, 1 / std::tan(100 * kPi / 180), 1e-5);
  EXPECT_EQ(RandomState(), g.state);
}

// ----------------------------------------------------------------- lightning

struct Strike {
  float x, y, angle, mirror;
};

// The draws of one strike's placement, for a flash of half sizes hw, hh in
// the whole 800 x 600 view.
Strike DrawStrike(Lcg& g, float hw, float hh) {
  Strike s;
  s.x = hw + g.R() * (800 - 2 * hw);
  s.y = hh + g.R() * (600 - 2 * hh);
  s.angle = g.R() * 0.7853982f - 0.3926991f;
  s.mirror = g.Next() % 2 == 0 ? 1.0f : -1.0f;
  return s;
}

// Mirroring turns the right axis round and leaves up alone, so a mirrored flash is flipped
// sideways without being turned upside down.
void ExpectStrike(const Particle& p, const Strike& s) {
  EXPECT_FLOAT_EQ(p.pos.x, s.x);
  EXPECT_FLOAT_EQ(p.pos.y, s.y);
  EXPECT_NEAR(p.right.x, s.mirror * std::cos(s.angle), 1e-6);
  EXPECT_NEAR(p.right.y, s.mirror * std::sin(s.angle), 1e-6);
  EXPECT_NEAR(p.up.x, -std::sin(s.angle), 1e-6);
  EXPECT_NEAR(p.up.y, std::cos(s.angle), 1e-6);
}

TEST(LightingFirstFrames, PlacedInsideTheViewAtARandomAngleAndDark) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_LightingConstructor flash;
    EXPECT_EQ(flash.blendMode.value, 1);
    EXPECT_EQ(flash.viewFlag, 1);
    WholeView(flash);
    flash.spriteSize.value = 200;
    flash.imageAspect = 0.5f;  // wide: 100 x 50 half sizes

    Lcg g{seed};
    // Two draws come before the placement when a flash is created; a later strike starts with a
    // single one, as the strike tests below show.
    g.Next();
    g.Next();
    const Strike s = DrawStrike(g, 100, 50);
    Particle p = NewParticle(flash);
    SCOPED_TRACE(seed);
    EXPECT_FLOAT_EQ(p.halfW, 100);
    EXPECT_FLOAT_EQ(p.halfH, 50);
    ExpectStrike(p, s);
    EXPECT_GE(std::fabs(s.angle), 0);
    EXPECT_LE(std::fabs(s.angle), 0.3926991f);
    EXPECT_EQ(p.alpha, 0);
    EXPECT_EQ(RandomState(), g.state);
  }
}

TEST(LightingStrikes, NeedMoreThanASecondBeforeTheFirst) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_LightingConstructor flash;
    WholeView(flash);
    flash.spriteSize.value = 100;
    Particle p = NewParticle(flash);
    // Kept to show that a waiting flash draws nothing, and to start the look-ahead generator for
    // the ninth step.
    const uint32_t before = RandomState();
    for (int i = 1; i <= 8; ++i) {  // exactly one second of local time
      flash.Tick(static_cast<float>(i) * 0.125f);
      flash.UpdateParticle(p);
      ASSERT_EQ(p.alpha, 0);
      ASSERT_EQ(p.argb >> 24, 0u);
    }
    EXPECT_EQ(RandomState(), before);

    flash.Tick(1.125f);
    Lcg g{before};
    // Once the wait is over an odd draw strikes and an even one stays dark. The timer restarts in
    // both cases, and the placement draws are taken just for a strike.
    const bool strikes = g.Next() % 2 == 1;
    Strike s{};
    if (strikes) s = DrawStrike(g, 50, 50);
    flash.UpdateParticle(p);
    SCOPED_TRACE(seed);
    EXPECT_FLOAT_EQ(p.timerA, 1.125f);
    EXPECT_EQ(RandomState(), g.state);
    if (strikes) {
      ExpectStrike(p, s);
      EXPECT_EQ(p.alpha, 1);
      EXPECT_EQ(p.argb >> 24, 0xFFu);
    } else {
      EXPECT_EQ(p.alpha, 0);
    }
  }
}

TEST(LightingStrikes, FadeFastAndSometimesFlashAgain) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_LightingConstructor flash;
    WholeView(flash);
    Particle p = NewParticle(flash);
    flash.Tick(0);
    flash.Tick(2);  // local time 0.2 (the step is capped)
    p.alpha = 1;
    // Lights the flash by hand and starts its timer at the current local time, so the steps below
    // are measured from the strike whatever the seed.
    p.timerA = flash.localTime;
    const uint32_t before = RandomState();
    flash.Tick(2.125f);
    flash.UpdateParticle(p);  // 1/8 s after the strike: too soon to flicker
    // Alpha falls by 0.75 in an eighth of a second, a rate of 6 per second, so the next step would
    // take it to -0.5.
    EXPECT_FLOAT_EQ(p.alpha, 0.25f);
    EXPECT_EQ(p.argb >> 24, AlphaByte(0.25f));
    EXPECT_EQ(RandomState(), before);

    flash.Tick(2.25f);
    Lcg g{before};
    const bool reflash = g.Next() % 2 == 1;
    flash.UpdateParticle(p);  // faded below zero, and a flicker check is due
    SCOPED_TRACE(seed);
    // One draw and no more: a flash that lights again stays where it is, without drawing a new
    // placement.
    EXPECT_EQ(RandomState(), g.state);
    EXPECT_FLOAT_EQ(p.timerA, flash.localTime);
    EXPECT_EQ(p.alpha, reflash ? 1.0f : 0.0f);  // a faded flash is clamped to dark
  }
}

// The batch update takes a path without the draws for flashes whose timers
// have not run out; it must leave every flash and the generator exactly as
// updating them one at a time does, through strikes, re-flashes and fades.
TEST(LightingStrikes, ABatchUpdatesAsOneFlashAtATime) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(9);
  DS_LightingConstructor lighting;
  WholeView(lighting);
  lighting.spriteSize.value = 30;
  lighting.colour.value = 0x00336699;
  std::vector<Particle> batch;
  for (int i = 0; i < 300; ++i) batch.push_back(NewParticle(lighting));
  // Some already lit, some at a zero of either sign, spread-out timers.
  Lcg g{3};
  for (size_t i = 0; i < batch.size(); ++i) {
    const float lit[] = {0, 1, 0.4f, -0.0f, 0.05f};
    batch[i].alpha = lit[i % 5];
    // Timers from -0.5 to 1 make the waits end on different frames, so a batch mixes flashes that
    // are due with others that are not.
    batch[i].timerA = g.R() * 1.5f - 0.5f;
  }
  std::vector<Particle> single = batch;
  int strikes = 0, fades = 0;
  for (int frame = 1; frame <= 400; ++frame) {
    lighting.Tick(static_cast<float>(frame) / 60);
    const uint32_t state = RandomState();
    std::vector<float> before;
    for (const Particle& p : batch) before.push_back(p.alpha);
    lighting.UpdateParticles(batch.data(), batch.size());
    const uint32_t after = RandomState();
    // Winds the generator back so that the single updates see the same draws as the batch. The
    // draws are shared by all flashes, so both ways must also visit them in the same order.
    SeedRandom(state);
    for (Particle& p : single) lighting.UpdateParticle(p);
    ASSERT_EQ(RandomState(), after) << "frame " << frame;
    for (size_t i = 0; i < batch.size(); ++i) {
      const Particle &a = batch[i], &b = single[i];
      SCOPED_TRACE(::testing::Message() << "frame " << frame << " flash " << i);
      // Bits are compared because == would accept -0 for 0, and some flashes start at -0.
      ASSERT_EQ(std::bit_cast<uint32_t>(a.alpha), std::bit_cast<uint32_t>(b.alpha));
      ASSERT_EQ(std::bit_cast<uint32_t>(a.timerA), std::bit_cast<uint32_t>(b.timerA));
      ASSERT_EQ(a.argb, b.argb);
      ASSERT_EQ(std::bit_cast<uint32_t>(a.pos.x), std::bit_cast<uint32_t>(b.pos.x));
      ASSERT_EQ(std::bit_cast<uint32_t>(a.right.y), std::bit_cast<uint32_t>(b.right.y));
      // Counts a change to full alpha, whether from a first strike or a repeated flash.
      if (a.alpha == 1 && before[i] != 1) ++strikes;
      if (a.alpha == 0 && before[i] != 0) ++fades;
    }
  }
  // The run went through all the rules many times.
  EXPECT_GT(strikes, 100);
  EXPECT_GT(fades, 100);
}

TEST(LightingFirstFrames, DefaultsAndCopies) {
  TestServices services;
  EXPECT_EQ(DS_LightingConstructor().Clone()->ClassName(), u"DS_LightingConstructor");
  EXPECT_EQ(DS_SparkleConstructor().Clone()->ClassName(), u"DS_SparkleConstructor");
  DS_GodRayConstructor rays;
  rays.angle.SetValue(123);
  const auto copy = rays.Clone();
  EXPECT_EQ(copy->ClassName(), u"DS_GodRayConstructor");
  // The cast to a reference throws if the copy has lost its derived type, and the angle, changed
  // from its default of 80, shows that the value was copied too.
  EXPECT_EQ(dynamic_cast<DS_GodRayConstructor&>(*copy).angle.value, 123u);
  EXPECT_EQ(DS_SparkleConstructor().blendMode.value, 0);
}

// ------------------------------------------------------------ stored forms

// The sprite section of the stored glints.
kinds::StoredSprite GlintSprite() {
  kinds::StoredSprite s;
  s.view.flag = false;
  s.view.name = u"Glint";
  s.count = 12;
  s.blendMode = 0;
  s.image = u"glint.png";
  return s;
}

// Builds the stored bytes by hand, loads them, and expects saving to give them back unchanged,
// then repeats this from the saved bytes.
void ExpectRoundTrip(ds_string_view kind) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_IOF_W w;
  WriteSectionHeader(w, kind, 1);
  // The angle stands before the sprite section, and just this kind has a field of its own there.
  if (kind == u"DS_GodRayConstructor") w.WriteUInt(75);
  kinds::WriteSpriteSection(w, GlintSprite());
  const Bytes stored = w.TakeBytes();
  // Starts at 1 so that the 0 expected below must come from the reader, showing that it used up
  // every byte.
  size_t left = 1;
  const auto item = kinds::ReadStored(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(item->ClassName(), kind);
  const auto& sprite = dynamic_cast<const DS_ParticleSystemCtrl&>(*item);
  EXPECT_EQ(sprite.name, u"Glint");
  EXPECT_EQ(sprite.count.value, 12u);
  EXPECT_EQ(sprite.blendMode.value, 0);  // loaded over lightning's default
  EXPECT_EQ(sprite.viewFlag, 0);         // and over the view flag default
  if (kind == u"DS_GodRayConstructor") {
    EXPECT_EQ(dynamic_cast<const DS_GodRayConstructor&>(*item).angle.value, 75u);
  }
  const Bytes once = Saved(*item);
  EXPECT_EQ(once, stored);
  const auto again = kinds::ReadStored(once);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Saved(*again), stored);
}

TEST(SparkleForms, LoadSaveLoadGivesTheSameBytes) { ExpectRoundTrip(u"DS_SparkleConstructor"); }

TEST(GodRayForms, LoadSaveLoadGivesTheSameBytes) { ExpectRoundTrip(u"DS_GodRayConstructor"); }

TEST(LightingForms, LoadSaveLoadGivesTheSameBytes) { ExpectRoundTrip(u"DS_LightingConstructor"); }

}  // namespace
