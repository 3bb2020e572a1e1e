// Fish, birds and ghosts: their first frames against values worked out from
// the generator by hand, the turning rules at the edges of the view, and
// their stored forms.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "common/random.h"
#include "objects/ab_obj_constructor.h"
#include "objects/fish.h"
#include "objects/particle.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

using kinds::Lcg;
using kinds::WholeView;

// A new particle in the whole view, as the geometry makes it: InitBase,
// Reset, InitParticle.
Particle NewParticle(DS_FishConstructor& kind) {
  WholeView(kind);
  return kinds::NewParticle(kind);
}

// ---------------------------------------------------------------- first frames

TEST(FishFirstFrames, InitialisesFromTheGeneratorInOrderAndFacesItsDirection) {
  // Several seeds, so that both facing directions occur.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(seed);
    DS_FishConstructor fish;
    fish.spriteSize.value = 40;
    fish.colour.value = 0x00332211;

    Lcg g{seed};
    g.Next();  // InitBase: size factor
    g.Next();  // Reset: twinkle direction
    const float vx = -80.0f + g.R() * 2 * 80.0f;
    const float vy = -50.0f + g.R() * 2 * 50.0f;
    const float x = g.R() * 800.0f;
    const float y = g.R() * 600.0f;

    Particle p = NewParticle(fish);
    SCOPED_TRACE(seed);
    EXPECT_FLOAT_EQ(p.velX, vx);
    EXPECT_FLOAT_EQ(p.velY, vy);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, y);
    EXPECT_FLOAT_EQ(p.halfW, vx < 0 ? -20.0f : 20.0f);  // mirrored when facing left
    EXPECT_FLOAT_EQ(p.halfH, 20.0f);
    EXPECT_EQ(p.argb, 0xFF112233u);
    EXPECT_EQ(RandomState(), g.state);

    // The first frame moves it by step x velocity and draws nothing.
    fish.Tick(0.1f);
    fish.UpdateParticle(p);
    EXPECT_FLOAT_EQ(p.pos.x, x + 0.1f * vx);
    EXPECT_FLOAT_EQ(p.pos.y, y + 0.1f * vy);
    EXPECT_EQ(RandomState(), g.state);
  }
}

TEST(FishFirstFrames, CopiesKeepTheSpeedsAndCloneTheirClass) {
  TestServices services;
  DS_FishConstructor fish;
  EXPECT_FLOAT_EQ(fish.maxSpeedX, 80.0f);
  EXPECT_FLOAT_EQ(fish.maxSpeedY, 50.0f);
  fish.maxSpeedX = 12;
  fish.maxSpeedY = 34;
  const auto copy = fish.Clone();
  const auto* f = dynamic_cast<DS_FishConstructor*>(copy.get());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->ClassName(), u"DS_FishConstructor");
  EXPECT_FLOAT_EQ(f->maxSpeedX, 12);
  EXPECT_FLOAT_EQ(f->maxSpeedY, 34);

  EXPECT_EQ(DS_BirdConstructor().Clone()->ClassName(), u"DS_BirdConstructor");
  DS_GhostConstructor ghost;
  ghost.maxSpeedX = 7;
  const auto g = ghost.Clone();
  EXPECT_EQ(g->ClassName(), u"DS_GhostConstructor");
  EXPECT_FLOAT_EQ(dynamic_cast<DS_GhostConstructor&>(*g).maxSpeedX, 7);
}

// --------------------------------------------------------------- edge turns

// A fish of half size 20 in an 800 x 600 view, placed by hand; the zero step
// of a first tick at time 0 keeps it where it is put.
struct Placed {
  TestServices services;
  DS_FishConstructor fish;
  Particle p;
  Placed(float x, float y, float vx, float vy) {
    services.SetCanvas(800, 600);
    SeedRandom(1);
    fish.spriteSize.value = 40;
    p = NewParticle(fish);
    p.pos = {x, y, 0};
    p.velX = vx;
    p.velY = vy;
    p.halfW = vx < 0 ? -20.0f : 20.0f;
    fish.Tick(0);
  }
};

struct TurnCase {
  float x, vx;
  float expectVx;  // and the facing follows its sign
};

TEST(FishTurns, HorizontallyOnlyWhenCompletelyOutside) {
  const TurnCase cases[] = {
      {-19.0f, -30, -30},  // partly visible on the left
      {-20.0f, -30, -30},  // just touching from outside: not yet beyond
      {-20.5f, -30, 30},   // completely outside: turns back, unmirrored
      {820.0f, 30, 30},    // just touching on the right
      {820.5f, 30, -30},   // completely outside on the right: mirrored
      {-20.5f, 30, 30},    // already heading back in
      {400.0f, -30, -30},  // inside
  };
  for (const TurnCase& c : cases) {
    Placed f(c.x, 300, c.vx, 0);
    f.fish.UpdateParticle(f.p);
    SCOPED_TRACE(c.x);
    EXPECT_FLOAT_EQ(f.p.velX, c.expectVx);
    EXPECT_FLOAT_EQ(f.p.halfW, c.expectVx < 0 ? -20.0f : 20.0f);
  }
}

struct VerticalCase {
  float y, vy, expectVy;
};

TEST(FishTurns, VerticallyAsSoonAsItTouchesTopOrBottom) {
  const VerticalCase cases[] = {
      {20.0f, -10, -10},                    // top edge exactly at T: not beyond yet
      {19.5f, -10, 10},                     // past the top: heads down
      {19.5f, 10, 10},   {580.0f, 10, 10},  // bottom edge exactly at B
      {580.5f, 10, -10},                    // past the bottom: heads up
      {300.0f, 10, 10},
  };
  for (const VerticalCase& c : cases) {
    Placed f(400, c.y, 30, c.vy);
    f.fish.UpdateParticle(f.p);
    SCOPED_TRACE(c.y);
    EXPECT_FLOAT_EQ(f.p.velY, c.expectVy);
    EXPECT_FLOAT_EQ(f.p.velX, 30);
  }
}

TEST(FishTurns, MirroredFishLeavesLeftTurnsAndSwimsBack) {
  Placed f(30, 300, -40, 0);  // left edge at 10, 20 pixels from turning
  float t = 0;
  int framesBack = 0;
  for (int i = 0; i < 40; ++i) {
    f.fish.Tick(t += 0.1f);
    f.fish.UpdateParticle(f.p);
    if (f.p.velX > 0) ++framesBack;
    // Still facing left while any part of it could be seen.
    if (f.p.velX < 0) {
      EXPECT_LT(f.p.halfW, 0);
    } else {
      EXPECT_GT(f.p.halfW, 0);
    }
  }
  EXPECT_GT(framesBack, 0);
  EXPECT_GT(f.p.pos.x, -20.0f);
}

// ------------------------------------------------------------ course changes

TEST(FishCourse, ChangesAtMostOncePerSecondOfSceneTimeKeepingTheDirection) {
  int signKept = 0;  // changes whose drawn speed had the other sign
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    TestServices services;
    services.SetCanvas(100000, 100000);
    SeedRandom(seed);
    DS_FishConstructor fish;
    fish.spriteSize.value = 10;
    Particle p = NewParticle(fish);
    p.pos = {50000, 50000, 0};
    std::vector<float> checks;
    Lcg g;
    for (int i = 1; i <= 45; ++i) {  // 10 frames per second at normal speed
      const float t = static_cast<float>(i) * 0.1f;
      const float oldVx = p.velX;
      const float oldVy = p.velY;
      const uint32_t before = RandomState();
      fish.Tick(t);
      fish.UpdateParticle(p);
      if (RandomState() == before) continue;
      checks.push_back(t);
      EXPECT_FLOAT_EQ(p.timerA, t);
      g.state = before;
      if (g.Next() % 2 == 1) {
        const float drawn = -80.0f + g.R() * 160.0f;
        const float vy = -50.0f + g.R() * 100.0f;
        EXPECT_FLOAT_EQ(p.velX, std::copysign(drawn, oldVx));
        EXPECT_FLOAT_EQ(p.velY, vy);
        if ((drawn < 0) != (oldVx < 0)) ++signKept;
      } else {
        EXPECT_FLOAT_EQ(p.velX, oldVx);
        EXPECT_FLOAT_EQ(p.velY, oldVy);
      }
      EXPECT_EQ(RandomState(), g.state);
    }
    SCOPED_TRACE(seed);
    ASSERT_GE(checks.size(), 3u);
    EXPECT_NEAR(checks[0], 1.1f, 1e-5);
    for (size_t i = 1; i < checks.size(); ++i) EXPECT_GT(checks[i] - checks[i - 1], 1.0f);
  }
  EXPECT_GT(signKept, 0);
}

TEST(FishCourse, IsTimedOnSceneTimeNotOnTheSpeededClock) {
  TestServices services;
  services.SetCanvas(100000, 100000);
  SeedRandom(1);
  DS_FishConstructor fish;
  fish.speed.value = 500;  // ten times faster local clock
  Particle p = NewParticle(fish);
  p.pos = {50000, 50000, 0};
  const uint32_t before = RandomState();
  for (int i = 1; i <= 10; ++i) {
    fish.Tick(static_cast<float>(i) * 0.1f);
    fish.UpdateParticle(p);
  }
  EXPECT_EQ(RandomState(), before);  // one second of scene time: no check yet
  fish.Tick(1.1f);
  fish.UpdateParticle(p);
  EXPECT_NE(RandomState(), before);
}

// ------------------------------------------------------------------- birds

struct BirdCase {
  float vy, expectVy;
};

TEST(BirdSpeeds, SlowVerticalSpeedIsDampedAndPushedDown) {
  const double k07 = static_cast<double>(0.7f), k03 = static_cast<double>(0.3f);
  auto pushed = [&](float vy) {
    return static_cast<float>(static_cast<double>(vy) * k03 / k07 + k07 * 50.0);
  };
  const BirdCase cases[] = {
      {0.0f, pushed(0.0f)},   {-34.9f, pushed(-34.9f)},
      {20.0f, pushed(20.0f)}, {-35.0f, -35.0f},  // 35 is not below 0.7f x 50 in double arithmetic
      {40.0f, 40.0f},
  };
  for (const BirdCase& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_BirdConstructor bird;
    bird.spriteSize.value = 40;
    Particle p = NewParticle(bird);
    p.pos = {400, 300, 0};
    p.velX = 70;
    p.velY = c.vy;
    bird.Tick(0);
    bird.UpdateParticle(p);
    SCOPED_TRACE(c.vy);
    EXPECT_FLOAT_EQ(p.velY, c.expectVy);
    if (std::fabs(c.vy) < 35) {
      EXPECT_GE(p.velY, 0.4f * 50 - 1e-4f);
    }
    EXPECT_FLOAT_EQ(p.velX, 70);
  }
}

TEST(BirdSpeeds, ThresholdsAreTheFloatSevenTenthsOfTheMaximum) {
  // With maxima of 1, 0.7f itself is not below the threshold, though it is
  // below the double 0.7.
  struct Case {
    float vx, vy;
    bool xChanges, yChanges;
  };
  const Case cases[] = {{0.7f, -0.7f, false, false}, {0.69f, -0.69f, true, true}};
  for (const Case& c : cases) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_BirdConstructor bird;
    bird.maxSpeedX = bird.maxSpeedY = 1;
    Particle p = NewParticle(bird);
    p.pos = {400, 300, 0};
    p.velX = c.vx;
    p.velY = c.vy;
    bird.Tick(0);
    const uint32_t before = RandomState();
    bird.UpdateParticle(p);
    SCOPED_TRACE(c.vx);
    EXPECT_EQ(p.velY != c.vy, c.yChanges);
    EXPECT_EQ(RandomState() != before, c.xChanges);
  }
}

// At the boundary itself: the limit 0.7f x maximum is worked out in double
// arithmetic and is mostly not a float; the floats on either side of it,
// and the maxima of odd sizes, decide as the double compare does.
TEST(BirdSpeeds, TheSlowLimitIsTheDoubleProductAtEveryFloat) {
  for (float maximum : {1.0f, 50.0f, 0.3f, 7.0f, 1e-40f, 3e38f, 123.456f}) {
    const double limit = static_cast<double>(0.7f) * static_cast<double>(maximum);
    const float near = static_cast<float>(limit);
    for (float v : {near, std::nextafter(near, 0.0f), std::nextafter(near, 2 * near), -near,
                    -std::nextafter(near, 0.0f)}) {
      TestServices services;
      services.SetCanvas(800, 600);
      SeedRandom(1);
      DS_BirdConstructor bird;
      bird.maxSpeedX = bird.maxSpeedY = maximum;
      Particle p = NewParticle(bird);
      p.pos = {400, 300, 0};
      p.velX = v;
      p.velY = v;
      bird.Tick(0);
      const uint32_t before = RandomState();
      bird.UpdateParticle(p);
      const bool slow = std::fabs(static_cast<double>(v)) < limit;
      SCOPED_TRACE(::testing::Message() << maximum << " " << v);
      EXPECT_EQ(p.velY != v, slow);
      EXPECT_EQ(RandomState() != before, slow);
    }
  }
}

TEST(BirdSpeeds, SlowHorizontalSpeedGetsANewBriskOneInTheSameDirection) {
  for (float vx : {-10.0f, 10.0f, -0.0f}) {
    TestServices services;
    services.SetCanvas(800, 600);
    SeedRandom(1);
    DS_BirdConstructor bird;
    bird.spriteSize.value = 40;
    Particle p = NewParticle(bird);
    p.pos = {400, 300, 0};
    p.velX = vx;
    p.velY = 45;
    bird.Tick(0);
    Lcg g{RandomState()};
    const float lo = static_cast<float>(static_cast<double>(0.7f) * 80.0);
    const float mag = lo + g.R() * (80.0f - lo);
    bird.UpdateParticle(p);
    SCOPED_TRACE(vx);
    EXPECT_FLOAT_EQ(p.velX, std::copysign(mag, vx));
    EXPECT_GE(std::fabs(p.velX), 56.0f - 1e-4f);
    EXPECT_EQ(RandomState(), g.state);
  }
}

// ------------------------------------------------------------------ ghosts

TEST(GhostFirstFrames, DefaultsRandomAlphaAndTwinkle) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_GhostConstructor ghost;
  EXPECT_FLOAT_EQ(ghost.maxSpeedX, 50);
  EXPECT_FLOAT_EQ(ghost.maxSpeedY, 50);
  EXPECT_EQ(std::bit_cast<uint32_t>(ghost.twinkleSpeed), 0x3F28F5C3u);
  EXPECT_EQ(ghost.transparency.value, 50u);
  EXPECT_EQ(ghost.transparency.result, 127);
  ghost.spriteSize.value = 40;
  ghost.colour.value = 0x000000FF;

  Lcg g{1};
  g.Next();                                       // size factor
  const float sign = g.Next() % 2 == 0 ? 1 : -1;  // twinkle direction
  const float vx = -50.0f + g.R() * 100.0f;
  const float vy = -50.0f + g.R() * 100.0f;
  const float x = g.R() * 800.0f, y = g.R() * 600.0f;
  const float alpha = g.R();

  Particle p = NewParticle(ghost);
  EXPECT_FLOAT_EQ(p.velX, vx);
  EXPECT_FLOAT_EQ(p.velY, vy);
  EXPECT_FLOAT_EQ(p.pos.x, x);
  EXPECT_FLOAT_EQ(p.pos.y, y);
  EXPECT_FLOAT_EQ(p.alpha, alpha);
  EXPECT_EQ(p.argb, 0x7FFF0000u);  // coloured before its alpha was drawn
  EXPECT_EQ(RandomState(), g.state);

  ghost.Tick(0.1f);
  ghost.UpdateParticle(p);
  const float a = alpha + 0.1f * ghost.twinkleSpeed * sign;
  EXPECT_FLOAT_EQ(p.pos.x, x + 0.1f * vx);
  EXPECT_FLOAT_EQ(p.alpha, a);
  const uint32_t byte = static_cast<uint32_t>(static_cast<int>(127.0f * a)) & 0xFF;
  EXPECT_EQ(p.argb, byte << 24 | 0x00FF0000u);
}

TEST(GhostFirstFrames, ReentersElsewhereWithANewVelocityEachTimeItFadesOut) {
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(1);
  DS_GhostConstructor ghost;
  ghost.spriteSize.value = 40;
  Particle p = NewParticle(ghost);
  for (int round = 0; round < 2; ++round) {
    p.alpha = 0.01f;
    p.alphaSpeed = -1;
    p.pos = {400, 300, 0};
    ghost.Tick(ghost.lastTime + 0.05f);  // not a whole second: no course check
    Lcg g{RandomState()};
    const float vx = -50.0f + g.R() * 100.0f;
    const float vy = -50.0f + g.R() * 100.0f;
    const float x = g.R() * 800.0f, y = g.R() * 600.0f;
    g.R();  // the new random alpha, then floored to alphaMin
    ghost.UpdateParticle(p);
    SCOPED_TRACE(round);
    EXPECT_FLOAT_EQ(p.velX, vx);
    EXPECT_FLOAT_EQ(p.velY, vy);
    EXPECT_FLOAT_EQ(p.pos.x, x);
    EXPECT_FLOAT_EQ(p.pos.y, y);
    EXPECT_FLOAT_EQ(p.alpha, 0);
    EXPECT_FLOAT_EQ(p.alphaSpeed, 1);
    EXPECT_EQ(p.argb >> 24, 0u);
    EXPECT_EQ(RandomState(), g.state);
  }
}

TEST(FishFirstFrames, ZeroSizeViewKeepsParticlesInPlace) {
  TestServices services;
  services.SetCanvas(0, 0);
  SeedRandom(1);
  DS_GhostConstructor ghost;
  ghost.spriteSize.value = 40;
  Particle p = NewParticle(ghost);
  EXPECT_FLOAT_EQ(p.pos.x, 0);
  EXPECT_FLOAT_EQ(p.pos.y, 0);
  for (int i = 1; i <= 30; ++i) {
    ghost.Tick(static_cast<float>(i) * 0.1f);
    ghost.UpdateParticle(p);
    ASSERT_FALSE(std::isnan(p.velX) || std::isnan(p.velY) || std::isnan(p.alpha));
  }
  EXPECT_FLOAT_EQ(p.pos.x, 0);
  EXPECT_FLOAT_EQ(p.pos.y, 0);
}

// ------------------------------------------------------------ stored forms

// The sprite section the stored swimmers share.
kinds::StoredSprite KoiSprite() {
  kinds::StoredSprite s;
  s.view.name = u"Koi";
  s.count = 7;
  s.speed = 60;  // where versions 1 and 2 keep it
  s.spriteSize = 48;
  s.transparency = 20;
  s.twinkleSpeed = 0.25f;
  s.image = u"koi.png";
  s.flipH = 1;
  return s;
}

// A swimmer as stored: the object header, the kind's own section and, for
// birds and ghosts, the fish section after it.
Bytes SwimmerBytes(const char16_t* kind, float sx, float sy, int spriteVersion) {
  DS_IOF_W w;
  WriteSectionHeader(w, kind, 1);
  if (ds_string_view(kind) != u"DS_FishConstructor") {
    WriteSectionHeader(w, u"DS_FishConstructor", 1);
  }
  w.WriteFloat(sx);
  w.WriteFloat(sy);
  kinds::WriteSpriteSection(w, KoiSprite(), spriteVersion);
  return w.TakeBytes();
}

std::unique_ptr<DS_ABObj_Constructor> Read(const Bytes& b, size_t* left = nullptr) {
  return kinds::ReadStored(b, left);
}

using kinds::Saved;

class SwimmerForms : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(SwimmerForms, LoadSaveLoadGivesTheSameBytes) {
  TestServices services;
  services.SetCanvas(800, 600);
  const Bytes stored = SwimmerBytes(GetParam(), 33.5f, 12.25f, 6);
  size_t left = 1;
  const auto item = Read(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(item->ClassName(), ds_string_view(GetParam()));
  const auto& fish = dynamic_cast<const DS_FishConstructor&>(*item);
  EXPECT_FLOAT_EQ(fish.maxSpeedX, 33.5f);
  EXPECT_FLOAT_EQ(fish.maxSpeedY, 12.25f);
  EXPECT_EQ(fish.name, u"Koi");
  EXPECT_EQ(fish.count.value, 7u);
  EXPECT_EQ(fish.spriteSize.value, 48u);
  EXPECT_EQ(fish.transparency.value, 20u);  // loaded over the ghost's default
  EXPECT_FLOAT_EQ(fish.twinkleSpeed, 0.25f);
  EXPECT_EQ(fish.flipH.value, 1);

  const Bytes once = Saved(*item);
  EXPECT_EQ(once, stored);
  const auto again = Read(once);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Saved(*again), stored);
}

TEST_P(SwimmerForms, ReadAnOlderSpriteSection) {
  TestServices services;
  services.SetCanvas(800, 600);
  const Bytes stored = SwimmerBytes(GetParam(), 5, 6, 2);
  size_t left = 1;
  const auto item = Read(stored, &left);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(left, 0u);
  const auto& fish = dynamic_cast<const DS_FishConstructor&>(*item);
  EXPECT_FLOAT_EQ(fish.maxSpeedX, 5);
  EXPECT_FLOAT_EQ(fish.maxSpeedY, 6);
  EXPECT_EQ(fish.speed.value, 60u);  // where version 2 kept it
  EXPECT_EQ(fish.spriteSize.value, 48u);
  EXPECT_EQ(fish.flipH.value, 0);
  // Saved again it is of the current versions and reads back the same.
  const auto again = Read(Saved(*item));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Saved(*again), Saved(*item));
  EXPECT_FLOAT_EQ(dynamic_cast<const DS_FishConstructor&>(*again).maxSpeedY, 6);
}

INSTANTIATE_TEST_SUITE_P(FishKinds, SwimmerForms,
                         ::testing::Values(u"DS_FishConstructor", u"DS_BirdConstructor",
                                           u"DS_GhostConstructor"));

TEST(FishForms, BirdAndGhostReadTheFishSectionAfterTheirOwnHeader) {
  // A bird's fish section is a real section: its header comes first.
  TestServices services;
  DS_IOF_W w;
  DS_BirdConstructor bird;
  bird.maxSpeedX = 1.5f;
  bird.Save(w);
  ResourceBuffer buf(w.Bytes().data(), w.Bytes().size());
  DocumentReader r(buf);
  EXPECT_EQ(ReadSectionHeader(r).className, u"DS_BirdConstructor");
  const SectionHeader fish = ReadSectionHeader(r);
  EXPECT_EQ(fish.className, u"DS_FishConstructor");
  EXPECT_EQ(fish.version, 1);
  float sx = 0;
  r.ReadFloat(sx);
  EXPECT_FLOAT_EQ(sx, 1.5f);
}

}  // namespace
