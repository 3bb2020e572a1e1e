// Grass and fog: their first frames against values worked out from the
// generator by hand, the sway and bounce rules, and their stored forms.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "common/math.h"
#include "common/random.h"
#include "objects/ab_obj_constructor.h"
#include "objects/fog.h"
#include "objects/grass.h"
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

// Edges as fractions of the canvas: `l` and `r` scale with its width, `t` and `b` with its height.
// On an 800 by 600 canvas, {0.25, 0.75, 0.1, 0.5} spans x 200 to 600 and y 60 to 300.
struct View {
  float l, r, t, b;
};

// Call this before NewParticle, because the start position is drawn from the view's edges.
void SetView(DS_ViewObjCtrl& v, const View& e) {
  v.normLeft = e.l;
  v.normRight = e.r;
  v.normTop = e.t;
  v.normBottom = e.b;
}

// The lean of a blade (its `up`.x) for a sway value, in double arithmetic.
double Lean(double sway, double amplitude) {
  // 90 degrees is upright, and a positive sway leans towards positive x. Sway 1 with amplitude 3
  // gives 93, so the result is 1 / tan(87 degrees), about 0.052.
  const double bend = sway * amplitude + 90;
  return 1 / std::tan((180 - bend) * kPi / 180);
}

// ------------------------------------------------------------------- grass

TEST(GrassFirstFrames, StandOnTheBottomEdgeAndSwayAroundTheirRoots) {
  // The second view has a left edge away from 0 and a bottom above the canvas bottom, so an offset
  // or edge taken from the canvas instead of the view shows up.
  const View views[] = {{0, 1, 0, 1}, {0.25f, 0.75f, 0.1f, 0.5f}};
  for (const View& view : views) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      TestServices services;
      services.SetCanvas(800, 600);
      // The global generator and the local `g` start from the same seed, so each value drawn while
      // making the particle can be predicted.
      SeedRandom(seed);
      DS_GrassConstructor grass;
      SetView(grass, view);
      grass.spriteSize.value = 358;
      grass.colour.value = 0x0066FFCC;

      // The draws below must keep the order in which the particle takes them. The first two
      // results are not checked here, but leaving them out would shift every later value.
      Lcg g{seed};
      g.Next();  // size factor
      g.Next();  // twinkle direction
      const float L = view.l * 800, R = view.r * 800, B = view.b * 600;
      const float x = L + g.R() * (R - L);
      // The factor is half of pi, so the random phase is scaled to a quarter turn of the sway.
      const float phase = g.R() * 1.5707964f;
      // The parity of the draw picks the side: an even number leaves the blade as it is, an odd
      // one mirrors it through `right`.x.
      const float mirror = g.Next() % 2 == 0 ? 1.0f : -1.0f;

      Particle p = NewParticle(grass);
      SCOPED_TRACE(seed);
      EXPECT_FLOAT_EQ(p.halfH, 179);
      EXPECT_FLOAT_EQ(p.pos.x, x);
      // y grows downwards and `pos` is the centre, so a blade standing on the edge has its centre
      // half a height above it: 600 - 179 = 421 in the whole view, 300 - 179 = 121 in the smaller
      // one.
      EXPECT_FLOAT_EQ(p.pos.y, B - 179);
      // Grass keeps its root x in `drift` and its sway phase in `velY`; neither acts as a movement
      // here. Updates need both unchanged.
      EXPECT_FLOAT_EQ(p.drift, x);
      EXPECT_FLOAT_EQ(p.velY, phase);
      EXPECT_EQ(p.right.x, mirror);
      EXPECT_EQ(p.right.y, 0);
      // Equal states mean equally many draws, so an extra or missing one fails here even when the
      // values above happen to agree.
      EXPECT_EQ(RandomState(), g.state);
      const uint32_t argb = p.argb;
      // Red and blue trade places between the stored colour and the pixel: the low byte CC becomes
      // red, 66 becomes blue, and alpha is full.
      EXPECT_EQ(argb, 0xFFCCFF66u);

      // First frame: the sway uses the current x, which is still the root.
      grass.Tick(0.1f);
      grass.UpdateParticle(p);
      // The angle adds time, phase and one full turn per canvas width, so a blade at x = 200 runs
      // a quarter turn ahead of one at x = 0.
      const double lean1 = Lean(std::sin(0.1 + phase + x / 800.0 * 2 * kPi), 3);
      EXPECT_NEAR(p.up.x, lean1, 1e-5);
      EXPECT_FLOAT_EQ(p.up.y, 1);
      // The centre shifts against the lean by lean times half height, which cancels the shift of
      // the lower end. A lean of 0.052 moves it about 9.4 pixels.
      const double x1 = x - lean1 * 179;
      EXPECT_NEAR(p.pos.x, x1, 1e-3);
      // The bottom edge stays at the root.
      EXPECT_NEAR(p.pos.x + p.up.x * p.halfH, x, 1e-3);

      // Second frame: the moved x, not the root, enters the sway.
      grass.Tick(0.2f);
      grass.UpdateParticle(p);
      // Tick takes the time itself, not a step, so the sway is now at 0.2.
      const double lean2 = Lean(std::sin(0.2 + phase + x1 / 800.0 * 2 * kPi), 3);
      EXPECT_NEAR(p.up.x, lean2, 1e-5);
      EXPECT_NEAR(p.pos.x, x - lean2 * 179, 1e-3);
      EXPECT_FLOAT_EQ(p.pos.y, B - 179);  // never moves vertically

      // Grass keeps the colour made at reset, whatever its alpha.
      p.alpha = 0.25f;
      grass.UpdateParticle(p);
      EXPECT_EQ(p.argb, argb);
      // Three updates have run since the particle was made, and none may draw a random number.
      EXPECT_EQ(RandomState(), g.state);
    }
  }
}

// Follows one blade per amplitude and turns `up`.x back into degrees, so the limit can be compared
// with the amplitude directly.
TEST(GrassSway, StaysWithinTheAmplitudeEitherSideOfUpright) {
  for (float amplitude : {0.0f, 3.0f, 20.0f}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(7);
    DS_GrassConstructor grass;
    WholeView(grass);
    grass.bendAmplitude = amplitude;
    grass.spriteSize.value = 100;
    Particle p = NewParticle(grass);
    const float root = p.drift;
    double most = 0;
    // 200 steps of 0.05 reach time 10, more than one full sine period of about 6.28, so both
    // extremes are passed.
    for (int i = 1; i <= 200; ++i) {
      grass.Tick(static_cast<float>(i) * 0.05f);
      grass.UpdateParticle(p);
      // `up`.y stays 1, so `up`.x is the tangent of the lean: 0.052 gives back about 3 degrees.
      const double degrees = std::atan(static_cast<double>(p.up.x)) * 180 / kPi;
      most = std::max(most, std::fabs(degrees));
      // The root and the bottom edge must hold in each frame, not just at the end; an ASSERT stops
      // at the first frame that breaks them.
      ASSERT_NEAR(p.pos.x + p.up.x * p.halfH, root, 1e-3);
      ASSERT_FLOAT_EQ(p.pos.y + p.halfH, 600);
    }
    SCOPED_TRACE(amplitude);
    EXPECT_LE(most, amplitude + 1e-3);
    if (amplitude > 0) {
      EXPECT_GT(most, amplitude * 0.9);  // ten seconds sweep through the full sway
    } else {
      EXPECT_LT(most, 1e-5);  // upright: tan 90 degrees is merely very large
      EXPECT_NEAR(p.up.x, 0, 1e-6);
      EXPECT_NEAR(p.pos.x, root, 1e-3);
    }
  }
}

TEST(GrassSway, ABladeBentFlatOrAMissingCanvasGivesNoInfinities) {
  // Sway 1 with an amplitude of 90 bends the blade to 180 degrees: tan 0.
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_GrassConstructor grass;
  WholeView(grass);
  grass.bendAmplitude = 90;
  grass.spriteSize.value = 100;
  Particle p = NewParticle(grass);
  // With x, root and time all 0, the phase of half pi is the whole sway angle. The lean of 0.5 set
  // below is a marker that a fresh calculation would replace.
  p.pos.x = 0;
  p.drift = 0;
  p.velY = 1.5707964f;
  p.up = {0.5f, 1, 0};
  grass.Tick(0);
  // The flat case is reached only if the float sine is exactly 1; a slightly smaller value would
  // give a huge but finite lean and test something else.
  ASSERT_EQ(std::sin(grass.localTime + p.velY), 1.0f);
  grass.UpdateParticle(p);
  EXPECT_FLOAT_EQ(p.up.x, 0.5f);  // the last lean is kept
  // The kept lean still places the centre: root 0 - 0.5 * 50 = -25.
  EXPECT_FLOAT_EQ(p.pos.x, -25);

  // A canvas of zero width makes the x / width term of the sway a division by zero, so the results
  // must stay finite without it.
  services.SetCanvas(0, 0);
  SeedRandom(1);
  DS_GrassConstructor none;
  none.spriteSize.value = 100;
  Particle q = NewParticle(none);
  for (int i = 1; i <= 20; ++i) {
    none.Tick(static_cast<float>(i) * 0.1f);
    none.UpdateParticle(q);
    ASSERT_TRUE(std::isfinite(q.pos.x) && std::isfinite(q.pos.y) && std::isfinite(q.up.x));
  }
}

// The update of many blades at once (four at a time) against the same
// records one at a time, from the same state each frame: the sines and
// tangents may differ in their last bits, nothing else.
TEST(GrassSway, ManyBladesAtOnceMatchOneAtATime) {
  struct Case {
    float amplitude, startTime;
  };
  const Case cases[] = {{3, 0}, {3, 2e5f}, {30, 40}, {200, 1e4f}, {-7, 1.5e6f}};
  for (const Case& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(11);
    DS_GrassConstructor grass;
    WholeView(grass);
    grass.bendAmplitude = c.amplitude;
    grass.spriteSize.value = 100;
    std::vector<Particle> many;
    for (int i = 0; i < 103; ++i) many.push_back(NewParticle(grass));
    SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << ", time " << c.startTime);
    for (int frame = 0; frame < 25; ++frame) {
      grass.localTime = c.startTime + static_cast<float>(frame) * 0.37f;
      std::vector<Particle> one = many;
      grass.UpdateParticles(many.data(), many.size());
      for (Particle& p : one) grass.UpdateParticle(p);
      for (size_t i = 0; i < many.size(); ++i) {
        const Particle &m = many[i], &o = one[i];
        // The angle's last bits, times the slope of tan there.
        const double lean = o.up.x, slope = 1 + lean * lean;
        ASSERT_NEAR(m.up.x, lean, 4e-6 * slope) << i;
        ASSERT_EQ(m.up.y, 1.0f);
        ASSERT_EQ(m.up.z, 0.0f);
        ASSERT_NEAR(m.pos.x, o.pos.x, 4e-6 * slope * o.halfH + 1e-4) << i;
        ASSERT_EQ(m.pos.y, o.pos.y);
        ASSERT_EQ(m.drift, o.drift);
        ASSERT_EQ(m.velY, o.velY);
      }
    }
  }
}

TEST(GrassSway, ManyBladesAtOnceKeepTheLeanWhenBentFlatOrBroken) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_GrassConstructor grass;
  WholeView(grass);
  grass.bendAmplitude = 90;
  grass.spriteSize.value = 100;
  std::vector<Particle> blades;
  for (int i = 0; i < 8; ++i) {
    Particle p = NewParticle(grass);
    p.pos.x = 0;
    p.drift = 0;
    p.velY = 1.5707964f;  // sin is 1: bent to 180 degrees
    p.up = {0.5f, 1, 0};
    blades.push_back(p);
  }
  blades[2].velY = 0.25f;  // an ordinary blade among them
  blades[5].pos.x = std::numeric_limits<float>::quiet_NaN();
  grass.localTime = 0;
  ASSERT_EQ(std::sin(grass.localTime + 1.5707964f), 1.0f);
  grass.UpdateParticles(blades.data(), blades.size());
  for (size_t i = 0; i < blades.size(); ++i) {
    SCOPED_TRACE(i);
    const Particle& p = blades[i];
    if (i == 2) {
      EXPECT_NEAR(p.up.x, std::tan(std::sin(0.25) * kPi / 2), 1e-5);
    } else {
      EXPECT_EQ(p.up.x, 0.5f);  // the last lean is kept
      EXPECT_FLOAT_EQ(p.pos.x, -25);
    }
    EXPECT_TRUE(std::isfinite(p.pos.x) && std::isfinite(p.up.x));
  }
}

TEST(GrassFirstFrames, DefaultsAndCopies) {
  TestServices services;
  DS_GrassConstructor grass;
  EXPECT_FLOAT_EQ(grass.bendAmplitude, 3.0f);
  // A value other than the default shows that the copy carries the setting instead of being newly
  // built.
  grass.bendAmplitude = 7.5f;
  const auto copy = grass.Clone();
  EXPECT_EQ(copy->ClassName(), u"DS_GrassConstructor");
  EXPECT_FLOAT_EQ(dynamic_cast<DS_GrassConstructor&>(*copy).bendAmplitude, 7.5f);
}

// --------------------------------------------------------------------- fog

TEST(FogFirstFrames, DriftSpinAndPulse) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_FogConstructor fog;
    EXPECT_FLOAT_EQ(fog.maxSpeedX, 40);
    EXPECT_FLOAT_EQ(fog.maxSpeedY, 40);
    EXPECT_FLOAT_EQ(fog.alphaMin, 0.2f);
    EXPECT_EQ(fog.transparency.value, 50u);
    EXPECT_EQ(fog.transparency.result, 127);
    SetView(fog, {0.25f, 0.75f, 0.5f, 1});
    fog.spriteSize.value = 200;
    fog.twinkleSpeed = 0.5f;
    fog.colour.value = 0x000000FF;

    Lcg g{seed};
    g.Next();
    const float sign = g.Next() % 2 == 0 ? 1.0f : -1.0f;
    const float x = 200 + g.R() * 400, y = 300 + g.R() * 300;
    const float vx = -40 + g.R() * 80, vy = -40 + g.R() * 80;
    const float alpha = g.R();
    const float spin = g.R() * 0.008f - 0.004f;

    Particle p = NewParticle(fog);
    SCOPED_TRACE(seed);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, y);
    EXPECT_FLOAT_EQ(p.velX, vx);
    EXPECT_FLOAT_EQ(p.velY, vy);
    EXPECT_FLOAT_EQ(p.alpha, alpha);
    EXPECT_FLOAT_EQ(p.spin.cos, std::cos(spin));
    EXPECT_FLOAT_EQ(p.spin.sin, std::sin(spin));
    EXPECT_EQ(RandomState(), g.state);

    fog.Tick(0.1f);
    fog.UpdateParticle(p);
    EXPECT_FLOAT_EQ(p.pos.x, x + 0.1f * vx);
    EXPECT_FLOAT_EQ(p.pos.y, y + 0.1f * vy);
    float a = alpha + 0.1f * 0.5f * sign;
    a = std::min(std::max(a, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(p.alpha, a);
    EXPECT_NEAR(p.right.x, std::cos(spin), 1e-6);
    EXPECT_NEAR(p.right.y, std::sin(spin), 1e-6);
    EXPECT_NEAR(p.up.x, -std::sin(spin), 1e-6);
    EXPECT_NEAR(p.up.y, std::cos(spin), 1e-6);
    const uint32_t byte = static_cast<uint32_t>(static_cast<int>(127.0f * p.alpha)) & 0xFF;
    EXPECT_EQ(p.argb, byte << 24 | 0x00FF0000u);
    EXPECT_EQ(RandomState(), g.state);
  }
}

// Start values and the values expected after a single step of 0.1, with the default alphaMin of
// 0.2.
struct PulseCase {
  float alpha, speed, expectAlpha, expectSpeed;
};

TEST(FogPulse, TurnsAtTheAlphaLimitsWithoutRespawning) {
  const PulseCase cases[] = {
      {0.25f, -1, 0.2f, 1},  // below alphaMin: floored and turned
      {0.3f, -1, 0.2f, -1},  // exactly at alphaMin: not below, keeps going
      {0.95f, 1, 1, -1},     // above alphaMax: capped and turned
      {0.5f, 1, 0.6f, 1},    // in between
      {0.5f, 0, 0.5f, 0},    // no twinkling
  };
  for (const PulseCase& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_FogConstructor fog;
    WholeView(fog);
    Particle p = NewParticle(fog);
    // The middle of the canvas keeps the edge rules out of the way, so only the pulse can change
    // anything but the position.
    p.pos = {400, 300, 0};
    p.alpha = c.alpha;
    p.alphaSpeed = c.speed;
    fog.Tick(0.1f);
    // A respawn would draw new random values, so an unchanged state, together with the plain 0.1
    // step in x, shows that the same particle lives on.
    const uint32_t before = RandomState();
    fog.UpdateParticle(p);
    SCOPED_TRACE(c.alpha);
    EXPECT_FLOAT_EQ(p.alpha, c.expectAlpha);
    EXPECT_FLOAT_EQ(p.alphaSpeed, c.expectSpeed);
    EXPECT_FLOAT_EQ(p.pos.x, 400 + 0.1f * p.velX);
    EXPECT_EQ(RandomState(), before);
  }
}

// Four at a time, the pulse gives the scalar rule's bits whatever the
// limits: the lower one is tested first, so with crossed limits a value
// between them takes the lower one; a NaN stays and keeps its speed.
TEST(FogPulse, FourAtATimeFollowTheLowerLimitFirstRule) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Limits {
    float lo, hi;
  };
  const Limits limits[] = {{0.2f, 1}, {0.7f, 0.3f}, {0.5f, 0.5f}, {-0.0f, 0.0f}, {0.0f, -0.0f}};
  const float alphas[] = {0.1f, 0.2f, 0.25f, 0.5f, 0.6f, 0.7f, 0.95f, 1, -0.0f, 0, kNaN, kInf};
  const float speeds[] = {0, 1, -1, 0.5f};
  for (const Limits& l : limits) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(3);
    DS_FogConstructor fog;
    WholeView(fog);
    fog.alphaMin = l.lo;
    fog.alphaMax = l.hi;
    fog.Tick(0.1f);
    std::vector<Particle> many;
    for (float alpha : alphas) {
      for (float speed : speeds) {
        Particle p = NewParticle(fog);
        p.alpha = alpha;
        p.alphaSpeed = speed;
        many.push_back(p);
      }
    }
    std::vector<Particle> one = many;
    fog.UpdateParticles(many.data(), many.size());
    for (Particle& p : one) fog.UpdateParticle(p);
    for (size_t i = 0; i < many.size(); ++i) {
      const float a = alphas[i / 4] + 0.1f * speeds[i % 4];
      const bool below = l.lo > a, above = !below && a > l.hi;
      const float expect = below ? l.lo : above ? l.hi : a;
      SCOPED_TRACE(testing::Message() << "limits " << l.lo << ".." << l.hi << ", patch " << i);
      EXPECT_EQ(std::memcmp(&many[i], &one[i], sizeof(Particle)), 0);
      EXPECT_EQ(std::bit_cast<uint32_t>(many[i].alpha), std::bit_cast<uint32_t>(expect))
          << many[i].alpha << " for " << expect;
      EXPECT_EQ(many[i].alphaSpeed, below || above ? -speeds[i % 4] : speeds[i % 4]);
    }
  }
}

// Positions are in pixels and the expected velocities are those after one update without motion.
struct BounceCase {
  View view;
  float x, y, vx, vy;
  float expectVx, expectVy;
};

TEST(FogBounce, TurnsTheCentreBackAtEachEdgeInOrder) {
  const View whole{0, 1, 0, 1};
  // In pixels, left is 600 and right 200, top 450 and bottom 150. The point 400, 300 is thus
  // beyond all four edges at once.
  const View inverted{0.75f, 0.25f, 0.75f, 0.25f};  // right of and below its own edges
  const BounceCase cases[] = {
      {whole, 400, 300, 10, 10, 10, 10},    // inside
      {whole, 801, 300, 10, 10, -10, 10},   // beyond the right edge
      {whole, 801, 300, -10, 10, -10, 10},  // already heading back
      {whole, 800, 300, 10, 10, 10, 10},    // on the edge is not beyond it
      {whole, -1, 300, -10, 10, 10, 10},    // beyond the left edge
      {whole, 400, 601, 10, 10, 10, -10},   // below the bottom
      {whole, 400, -1, 10, -10, 10, 10},    // above the top
      {whole, -1, -1, -10, -10, 10, 10},    // a corner turns both ways
      // Between the edges of an inverted view both rules of an axis apply:
      // the later one (top, then right) wins.
      {inverted, 400, 300, 10, -10, -10, 10},
      {inverted, 400, 300, -10, 10, -10, 10},
  };
  for (const BounceCase& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_FogConstructor fog;
    SetView(fog, c.view);
    Particle p = NewParticle(fog);
    p.pos = {c.x, c.y, 0};
    p.velX = c.vx;
    p.velY = c.vy;
    fog.Tick(0);  // no motion: only the turns
    fog.UpdateParticle(p);
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_FLOAT_EQ(p.velX, c.expectVx);
    EXPECT_FLOAT_EQ(p.velY, c.expectVy);
    // The rules only set the direction of the velocity; a centre at 801 stays there until its own
    // motion brings it back.
    EXPECT_FLOAT_EQ(p.pos.x, c.x);  // never pushed inside
    EXPECT_FLOAT_EQ(p.pos.y, c.y);
  }
}

TEST(FogBounce, KeepsTurningBackWhileItsCentreStaysBeyondTheEdge) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_FogConstructor fog;
  WholeView(fog);
  Particle p = NewParticle(fog);
  p.pos = {799, 300, 0};
  p.velX = 20;
  p.velY = 0;
  // Sets the starting time, so that the next Tick yields a step of 0.1.
  fog.Tick(0);
  fog.Tick(0.1f);
  // The move comes before the edge check: 799 + 20 * 0.1 = 801 is beyond 800, so the turn happens
  // in the same update.
  fog.UpdateParticle(p);  // crosses to 801 and turns
  EXPECT_FLOAT_EQ(p.pos.x, 801);
  EXPECT_FLOAT_EQ(p.velX, -20);
  // Something pushes it outward again while it is still beyond the edge.
  p.velX = 5;
  fog.Tick(0.2f);
  fog.UpdateParticle(p);
  EXPECT_FLOAT_EQ(p.pos.x, 801.5f);
  EXPECT_FLOAT_EQ(p.velX, -5);
  // 801.5 - 5 * 0.1 = 801 is still outside, but the velocity already points inwards and keeps its
  // sign. A rule that merely flipped it would send the fog out again.
  fog.Tick(0.3f);
  fog.UpdateParticle(p);
  EXPECT_FLOAT_EQ(p.pos.x, 801);
  EXPECT_FLOAT_EQ(p.velX, -5);
}

TEST(FogSpin, RotatesOncePerUpdateWhateverTheStep) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(3);
  DS_FogConstructor fog;
  WholeView(fog);
  Particle p = NewParticle(fog);
  p.spin = {std::cos(0.003f), std::sin(0.003f)};
  fog.Tick(0);
  for (int i = 0; i < 100; ++i) fog.UpdateParticle(p);  // zero steps
  EXPECT_NEAR(p.right.x, std::cos(0.3), 1e-5);
  EXPECT_NEAR(p.right.y, std::sin(0.3), 1e-5);
  EXPECT_NEAR(p.up.x, -std::sin(0.3), 1e-5);
  EXPECT_NEAR(p.up.y, std::cos(0.3), 1e-5);
}

// The turn kept as a cosine and a sine gives the bits the whole rotation
// matrix gives (Vec3TransformNormal), signed zeros, infinities and NaNs
// included, four at a time and one at a time.
TEST(FogSpin, TurnsAsTheWholeRotationMatrixDoes) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const Vector3 axes[] = {{1, 0, 0},     {0, 1, 0},      {0.6f, -0.8f, 0}, {-0.0f, -0.0f, -0.0f},
                          {-0.0f, 0, 3}, {0, -0.0f, -2}, {kInf, 0, 0},     {0, -kInf, 0},
                          {0, 0, kInf},  {kNaN, 0, 0},   {0, 0, kNaN},     {1e30f, -1e30f, 1}};
  const float angles[] = {0.003f, -0.004f, 0, -0.0f};
  const auto same = [](float a, float b) {
    return std::isnan(a) ? std::isnan(b) : std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
  };
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(4);
  DS_FogConstructor fog;
  WholeView(fog);
  fog.Tick(0.1f);
  for (float angle : angles) {
    const Matrix m = MatrixRotationZ(angle);
    std::vector<Particle> many;
    for (const Vector3& v : axes) {
      Particle p = NewParticle(fog);
      p.spin = {m.m[0][0], m.m[0][1]};
      p.right = v;
      p.up = Vector3{v.z, v.x, v.y};
      many.push_back(p);
    }
    std::vector<Particle> one = many;
    fog.UpdateParticles(many.data(), many.size());
    for (Particle& p : one) fog.UpdateParticle(p);
    for (size_t i = 0; i < many.size(); ++i) {
      const Vector3 v = axes[i];
      const Vector3 right = Vec3TransformNormal(v, m);
      const Vector3 up = Vec3TransformNormal(Vector3{v.z, v.x, v.y}, m);
      for (const Particle* p : {&many[i], &one[i]}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle << ", axis " << i
                                        << (p == &one[i] ? ", one at a time" : ", four at a time"));
        EXPECT_TRUE(same(p->right.x, right.x) && same(p->right.y, right.y) &&
                    same(p->right.z, right.z))
            << p->right.x << " " << p->right.y << " " << p->right.z;
        EXPECT_TRUE(same(p->up.x, up.x) && same(p->up.y, up.y) && same(p->up.z, up.z))
            << p->up.x << " " << p->up.y << " " << p->up.z;
      }
    }
  }
}

// The update of many patches at once (four at a time) gives the same bits
// as the same records one at a time, through bounces at every edge, pulses
// turning at both limits and a spin that is not a plain rotation.
TEST(FogSpin, ManyPatchesAtOnceMatchOneAtATimeExactly) {
  // Most patches start beyond an edge; in the inverted view both rules of an
  // axis apply at once.
  const View views[] = {{0.4f, 0.6f, 0.4f, 0.6f}, {0.75f, 0.25f, 0.75f, 0.25f}};
  for (const View& view : views) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(9);
    DS_FogConstructor fog;
    SetView(fog, view);
    fog.spriteSize.value = 100;
    fog.twinkleSpeed = 2;
    fog.maxSpeedX = 300;
    fog.maxSpeedY = 300;
    std::vector<Particle> many;
    for (int i = 0; i < 103; ++i) many.push_back(NewParticle(fog));
    many[7].spin.sin = 0.25f;  // a turn that also stretches
    many[7].right.z = -0.5f;
    many[8].up.z = 2;
    many[9].velX = std::numeric_limits<float>::quiet_NaN();
    std::vector<Particle> one = many;
    for (int frame = 1; frame <= 40; ++frame) {
      fog.Tick(static_cast<float>(frame) * 0.05f);
      fog.UpdateParticles(many.data(), many.size());
      for (Particle& p : one) fog.UpdateParticle(p);
      for (size_t i = 0; i < many.size(); ++i) {
        ASSERT_EQ(std::memcmp(&many[i], &one[i], sizeof(Particle)), 0)
            << "view " << view.l << ", frame " << frame << ", patch " << i;
      }
    }
  }
}

TEST(FogFirstFrames, CopiesKeepTheSpeeds) {
  TestServices services;
  DS_FogConstructor fog;
  fog.maxSpeedX = 3;
  fog.maxSpeedY = 4;
  const auto copy = fog.Clone();
  EXPECT_EQ(copy->ClassName(), u"DS_FogConstructor");
  const auto& f = dynamic_cast<DS_FogConstructor&>(*copy);
  EXPECT_FLOAT_EQ(f.maxSpeedX, 3);
  EXPECT_FLOAT_EQ(f.maxSpeedY, 4);
  EXPECT_FLOAT_EQ(f.alphaMin, 0.2f);
}

// ------------------------------------------------------------ stored forms

// The current sprite section, as the stored grass and fog have it.
void WriteSpriteSection(DS_IOF_W& w, const char16_t* name, uint32_t count, uint32_t size,
                        int32_t colour) {
  // Fields not set here keep the defaults of StoredSprite. Transparency 20 and alphaMin 0.1 differ
  // from the fog defaults of 50 and 0.2, so a value that was not loaded is noticed.
  kinds::StoredSprite s;
  s.view.name = name;
  s.count = count;
  s.spriteSize = size;
  s.colour = colour;
  s.transparency = 20;
  s.alphaMin = 0.1f;
  s.image = u"blade.png";
  kinds::WriteSpriteSection(w, s);
}

// Goes through two generations, so a change that appears only when saved data is loaded again is
// caught too. A failed ASSERT leaves just this helper, not the test that called it.
void ExpectRoundTrip(const Bytes& stored) {
  const auto again = kinds::ReadStored(stored);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Saved(*again), stored);
  const auto third = kinds::ReadStored(Saved(*again));
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Saved(*third), stored);
}

TEST(GrassForms, LoadSaveLoadGivesTheSameBytes) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_GrassConstructor", 1);
  // The kind's own value comes before the shared sprite section, and the reader depends on this
  // order.
  w.WriteFloat(3.0f);
  WriteSpriteSection(w, u"Grass 4", 29, 358, 0x0066FFCC);
  const Bytes stored = w.TakeBytes();
  // Starts at 1 so that the later check for 0 proves that the reader set it and used up all the
  // bytes.
  size_t left = 1;
  const auto item = kinds::ReadStored(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(item->ClassName(), u"DS_GrassConstructor");
  const auto& grass = dynamic_cast<const DS_GrassConstructor&>(*item);
  EXPECT_FLOAT_EQ(grass.bendAmplitude, 3.0f);
  EXPECT_EQ(grass.name, u"Grass 4");
  EXPECT_EQ(grass.count.value, 29u);
  EXPECT_EQ(grass.spriteSize.value, 358u);
  EXPECT_EQ(grass.colour.value, 0x0066FFCC);
  EXPECT_FLOAT_EQ(grass.normRight, 1);
  EXPECT_EQ(Saved(*item), stored);
  ExpectRoundTrip(stored);
}

TEST(FogForms, LoadSaveLoadGivesTheSameBytes) {
  TestServices services;
  services.SetCanvas(800, 600);
  DS_IOF_W w;
  WriteSectionHeader(w, u"DS_FogConstructor", 1);
  // Horizontal speed first, then vertical. Different values, one of them negative, reveal a
  // swapped order or a lost sign.
  w.WriteFloat(12.5f);
  w.WriteFloat(-3.25f);
  WriteSpriteSection(w, u"Mist", 5, 300, 0x00808080);
  const Bytes stored = w.TakeBytes();
  size_t left = 1;
  const auto item = kinds::ReadStored(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  const auto& fog = dynamic_cast<const DS_FogConstructor&>(*item);
  EXPECT_FLOAT_EQ(fog.maxSpeedX, 12.5f);
  EXPECT_FLOAT_EQ(fog.maxSpeedY, -3.25f);
  EXPECT_EQ(fog.transparency.value, 20u);  // loaded over the default
  EXPECT_FLOAT_EQ(fog.alphaMin, 0.1f);
  EXPECT_EQ(fog.count.value, 5u);
  EXPECT_EQ(Saved(*item), stored);
  ExpectRoundTrip(stored);
}

}  // namespace
