// The particle system core: initialising, resetting, recolouring and
// twinkling particle records, and building a runtime object from a
// description.

#include <gtest/gtest.h>

#include <cmath>

#include "common/random.h"
#include "objects/particle_system.h"
#include "objects/sprite_array_obj.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

// A particle kind that records what the core asked of it.
class CoreKind final : public ParticleKind<CoreKind> {
  DS_STORED_CLASS("CoreTestKind", 1);

 public:
  // Storing alpha as it stands on entry lets a test tell whether this ran before or after the core
  // changed alpha. The position 7, 8 differs from InitBase's 100, 100 and Dirty's 1, 2, so a
  // re-placed particle can be recognised.
  void InitParticle(Particle& p) override {
    ++inits;
    alphaAtInit = p.alpha;
    p.pos = {7, 8, 0};
  }
  int inits = 0;
  // -1 lies outside every alpha range used here, so it means InitParticle has not run yet.
  float alphaAtInit = -1;
};

// Passes on only the base fields; inits and alphaAtInit are test bookkeeping and are not archived.
void CoreKind::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_BaseSpriteProp>(*this); }

// The generator's next result from `state`, computed independently.
int NextRand(uint32_t state) {
  // Unsigned arithmetic wraps modulo 2^32, and the mask keeps 15 bits, so results run from 0 to
  // 32767. State 1 gives 2745024, which shifted right by 16 is 41. The state comes in by value, so
  // predicting a draw does not use one up.
  return static_cast<int>(((state * 214013u + 2531011u) >> 16) & 0x7FFF);
}

// A particle with every field InitBase and Reset write set to something else.
Particle Dirty() {
  // The values differ from what InitBase and Reset should write, so a skipped assignment shows up.
  // They also serve the opposite check: a field that one of the two must leave alone has to keep
  // its value from here.
  Particle p;
  p.dirX = p.dirY = p.dirZ = 3;
  p.velX = p.velY = 4;
  p.drift = 5;
  p.pos = {1, 2, 3};
  p.vRange = {0.3f, 0.4f};
  p.uRange = {0.5f, 0.6f};
  p.right = {0, 1, 0};
  p.up = {1, 0, 0};
  p.wakeTime = p.waitClock = p.timerA = 9;
  p.counter = 9;
  p.frozen = true;
  p.fadingIn = true;
  p.alpha = 0.25f;
  p.boundSide = 2;
  return p;
}

TEST(ParticleCore, InitBaseSetsTheRecordsDefaultsAndDrawsTheSizeFactor) {
  CoreKind k;
  k.sizeMin = 1;
  k.sizeMax = 3;
  k.spriteSize.value = 40;
  k.imageAspect = 0.5f;
  SeedRandom(77);
  // Worked out from the seed rather than by calling Rand15, which would advance the generator
  // before InitBase draws. Seed 77 gives 290.
  const int r = NextRand(77);
  Particle p = Dirty();
  k.InitBase(p);

  EXPECT_EQ(p.dirX, 0);
  EXPECT_EQ(p.dirY, 0);
  EXPECT_EQ(p.dirZ, 0);
  EXPECT_EQ(p.velX, 0);
  EXPECT_EQ(p.velY, 0);
  EXPECT_EQ(p.drift, 0);
  EXPECT_EQ(p.pos.x, 100);
  EXPECT_EQ(p.pos.y, 100);
  EXPECT_EQ(p.pos.z, 0);
  EXPECT_EQ(p.vRange.x, 0);
  EXPECT_EQ(p.vRange.y, 1);
  EXPECT_EQ(p.uRange.x, 0);
  EXPECT_EQ(p.uRange.y, 1);
  EXPECT_EQ(p.right.x, 1);
  EXPECT_EQ(p.right.y, 0);
  EXPECT_EQ(p.up.x, 0);
  EXPECT_EQ(p.up.y, 1);
  EXPECT_EQ(p.aspect, 0.5f);
  // Maps a draw of 0 to sizeMin and 32767 to sizeMax, both ends included; the 2 is sizeMax minus
  // sizeMin. A draw of 290 gives about 1.0177.
  const float factor = 1 + (static_cast<float>(r) / 32767.0f) * 2;
  EXPECT_FLOAT_EQ(p.sizeFactor, factor);
  // The image is twice as wide as high, so the width takes the full 40 and its half is 20 times
  // the factor; the height gets half of that.
  EXPECT_FLOAT_EQ(p.halfW, factor * 20);
  EXPECT_FLOAT_EQ(p.halfH, factor * 10);
  // One draw only; Reset's fields are left alone.
  EXPECT_EQ(Rand15(), NextRand(77 * 214013u + 2531011u));
  EXPECT_EQ(p.counter, 9);
  EXPECT_TRUE(p.frozen);
}

// One row of the size table: the fields up to sizeFactor are inputs, the last three are expected
// results. The name becomes part of the test's name, so it must be unique and use only letters,
// digits and underscores.
struct SizeCase {
  const char* name;
  float imageAspect;
  bool isStrip;
  uint32_t frameCount;
  uint32_t spriteSize;
  float sizeFactor;
  float aspect, halfW, halfH;
};

class ParticleSizeRule : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ParticleSizeRule, LongerSideIsSizeFactorTimesSpriteSize) {
  const SizeCase& c = GetParam();
  CoreKind k;
  k.imageAspect = c.imageAspect;
  k.isStrip = c.isStrip;
  k.frameCount = c.frameCount;
  k.spriteSize.value = c.spriteSize;
  // With equal limits the random draw cannot change the factor, so no seed is needed.
  k.sizeMin = k.sizeMax = c.sizeFactor;
  Particle p;
  k.InitBase(p);
  EXPECT_FLOAT_EQ(p.aspect, c.aspect);
  EXPECT_FLOAT_EQ(p.halfW, c.halfW);
  EXPECT_FLOAT_EQ(p.halfH, c.halfH);
}

// Aspect is height over width of one frame. Four frames side by side in a strip of aspect 0.5 give
// 0.5 * 4 = 2; the height is then the longer side, 2 * 10 = 20, leaving halves of 5 and 10.
INSTANTIATE_TEST_SUITE_P(
    ParticleCases, ParticleSizeRule,
    ::testing::Values(SizeCase{"wide", 0.5f, false, 1, 40, 1, 0.5f, 20, 10},
                      SizeCase{"tall", 2, false, 1, 40, 1, 2, 10, 20},
                      SizeCase{"square", 1, false, 1, 40, 1.5f, 1, 30, 30},
                      SizeCase{"strip_of_four_square_frames", 0.25f, true, 4, 64, 1, 1, 32, 32},
                      SizeCase{"strip_of_four_tall_frames", 0.5f, true, 4, 10, 2, 2, 5, 10},
                      SizeCase{"strip_of_zero_frames_as_one", 0.25f, true, 0, 40, 1, 0.25f, 20, 5},
                      SizeCase{"frames_ignored_without_strip", 0.25f, false, 4, 40, 1, 0.25f, 20,
                               5},
                      SizeCase{"no_size", 0.5f, false, 1, 0, 1, 0.5f, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleCore, ResetTakesTheTwinkleSignFromOneDrawsParity) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 1000u, 123456u}) {
    SCOPED_TRACE(seed);
    CoreKind k;
    k.twinkleSpeed = 0.66f;
    SeedRandom(seed);
    Particle p = Dirty();
    k.Reset(p);
    // Seed 3 draws 48, even, so the speed stays positive; seed 1 draws 41, odd, so it is negated.
    EXPECT_EQ(p.alphaSpeed, (NextRand(seed) % 2 == 0) ? 0.66f : -0.66f);
    EXPECT_EQ(RandomState(), seed * 214013u + 2531011u);  // exactly one draw
    EXPECT_EQ(p.wakeTime, 0);
    EXPECT_EQ(p.waitClock, 0);
    EXPECT_EQ(p.timerA, 0);
    EXPECT_EQ(p.counter, 0);
    EXPECT_FALSE(p.frozen);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(p.boundSide, -1);
    EXPECT_TRUE(p.fadingIn);         // not Reset's to touch
    // Dirty leaves alpha at 0.25, so a colour computed before alpha returns to 1 would carry 0x3F
    // in its top byte.
    EXPECT_EQ(p.argb, 0xFFFFFFFFu);  // recoloured at alpha 1
    EXPECT_EQ(p.pos.x, 1);           // placement is InitBase's
  }
}

TEST(ParticleCore, ResetWithoutTwinkleLeavesAlphaSteady) {
  CoreKind k;
  k.twinkleSpeed = 0;
  k.alphaMin = 0.2f;
  // Reset puts alpha at 1, so the maximum must be no lower, or the first Twinkle would clamp it
  // and the steady check would fail.
  k.alphaMax = 1;
  for (uint32_t seed : {1u, 2u}) {  // one even and one odd draw
    SeedRandom(seed);
    Particle p;
    k.Reset(p);
    // A negated zero also compares equal to 0, so the check holds whichever sign was drawn.
    EXPECT_EQ(p.alphaSpeed, 0);
    k.step = 0.5f;
    for (int i = 0; i < 20; ++i) k.Twinkle(p, true);
    EXPECT_EQ(p.alpha, 1);
    EXPECT_EQ(k.inits, 0);
  }
}

struct ColourCase {
  const char* name;
  unsigned transparency;
  float alpha;
  uint32_t colour;
  uint32_t argb;
};

class ParticleColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParticleColour, AlphaByteTimesAlphaOverSwappedColour) {
  const ColourCase& c = GetParam();
  CoreKind k;
  k.transparency.SetValue(c.transparency);
  k.colour.value = c.colour;
  Particle p;
  p.alpha = c.alpha;
  k.UpdateColour(p);
  EXPECT_EQ(p.argb, c.argb);
}

// The product is truncated: 255 * 0.5 = 127.5 becomes 0x7F. It is not clamped either: alpha 2
// gives 510, or 0x1FE, of which 0xFE remains. The stored colour has red in its low byte, so
// 0x123456 comes out as 0x563412.
INSTANTIATE_TEST_SUITE_P(
    ParticleCases, ParticleColour,
    ::testing::Values(ColourCase{"half_alpha_red", 0, 0.5f, 0x000000FF, 0x7FFF0000},
                      ColourCase{"opaque_white", 0, 1, 0x00FFFFFF, 0xFFFFFFFF},
                      ColourCase{"channels_swapped", 0, 1, 0x00123456, 0xFF563412},
                      ColourCase{"high_byte_of_colour_dropped", 0, 1, 0xAB000000, 0xFF000000},
                      ColourCase{"half_transparent", 50, 1, 0x00FFFFFF, 0x7FFFFFFF},
                      ColourCase{"fully_transparent", 100, 1, 0x00FFFFFF, 0x00FFFFFF},
                      ColourCase{"alpha_above_one_keeps_low_byte", 0, 2, 0, 0xFE000000},
                      ColourCase{"alpha_zero", 0, 0, 0x000000FF, 0x00FF0000}),
    [](const auto& info) { return std::string(info.param.name); });

// Alpha, speed, step and respawn go in; alpha2, speed2 and inits are what one Twinkle call must
// leave behind.
struct TwinkleCase {
  const char* name;
  float alpha, speed, step;
  bool respawn;
  float alpha2, speed2;
  int inits;
};

class ParticleTwinkle : public ::testing::TestWithParam<TwinkleCase> {};

TEST_P(ParticleTwinkle, MovesAlphaAndTurnsAtTheRange) {
  const TwinkleCase& c = GetParam();
  CoreKind k;
  k.alphaMin = 0.2f;
  k.alphaMax = 0.8f;
  k.step = c.step;
  Particle p;
  p.alpha = c.alpha;
  p.alphaSpeed = c.speed;
  k.Twinkle(p, c.respawn);
  EXPECT_FLOAT_EQ(p.alpha, c.alpha2);
  EXPECT_EQ(p.alphaSpeed, c.speed2);
  EXPECT_EQ(k.inits, c.inits);
}

// Alpha moves by speed times step: 0.75 + 0.1 passes 0.8, so it is clamped and the speed turns
// negative. Landing on the maximum, as 0.7 + 0.1 does, keeps the speed. Respawn matters only at
// the lower limit, which is why over_max expects no InitParticle call.
INSTANTIATE_TEST_SUITE_P(
    ParticleCases, ParticleTwinkle,
    ::testing::Values(TwinkleCase{"inside", 0.5f, 1, 0.1f, true, 0.6f, 1, 0},
                      TwinkleCase{"over_max", 0.75f, 1, 0.1f, true, 0.8f, -1, 0},
                      TwinkleCase{"under_min_kept", 0.25f, -1, 0.1f, false, 0.2f, 1, 0},
                      TwinkleCase{"under_min_respawned", 0.25f, -1, 0.1f, true, 0.2f, 1, 1},
                      TwinkleCase{"at_max_stays", 0.7f, 1, 0.1f, true, 0.8f, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParticleCore, TwinkleRespawnsJustBelowMinimumBeforeClamping) {
  CoreKind k;
  k.alphaMin = 0.2f;
  k.alphaMax = 1;
  k.step = 1;
  Particle p;
  // The largest float under the minimum, so even the smallest shortfall has to trigger the
  // respawn.
  const float below = std::nextafter(0.2f, 0.0f);
  p.alpha = below;
  p.alphaSpeed = -0.0f;  // a = alpha exactly: alphaMin - epsilon
  k.Twinkle(p, true);
  EXPECT_EQ(k.inits, 1);
  EXPECT_EQ(k.alphaAtInit, below);  // InitParticle ran first
  EXPECT_EQ(p.pos.x, 7);            // and re-placed the particle
  EXPECT_EQ(p.alpha, 0.2f);
  // Zero and negative zero compare equal, so only the sign bit can show the reversal.
  EXPECT_FALSE(std::signbit(p.alphaSpeed));  // reversed

  // Exactly at the minimum nothing happens.
  Particle q;
  q.alpha = 0.2f;
  q.alphaSpeed = -0.5f;
  // A zero step keeps alpha exactly at 0.2, with no rounding to push it below the minimum. The
  // count of 1 checked next is left over from the first particle.
  k.step = 0;
  k.Twinkle(q, true);
  EXPECT_EQ(k.inits, 1);
  EXPECT_EQ(q.alphaSpeed, -0.5f);
}

class ParticleCreate : public ::testing::Test {
 protected:
  void SetUp() override { services_.SetCanvas(640, 480); }
  TestServices services_{640, 480};
};

TEST_F(ParticleCreate, CreateObjectConvertsLegacyImagesThenDrivesAClone) {
  CoreKind k;
  k.count.value = 3;
  for (int i = 0; i < 2; ++i) {
    FileRecord r;
    r.name = u"frame.bmp";
    // Four rows by eight columns give the aspect of 0.5 expected further down.
    r.data = Bmp(8, 4);
    k.legacyFrames.push_back(r);
  }
  k.legacyTimes = {0.1f, 0.2f};

  // The call also changes k itself: its legacy frames are emptied and its image path is filled in,
  // and the copy ends up with the same path.
  std::unique_ptr<DS_ABObj> obj = k.CreateObject();
  auto* sprites = dynamic_cast<DS_SpriteArrayObj*>(obj.get());
  ASSERT_NE(sprites, nullptr);
  EXPECT_FALSE(k.image.path.empty());
  EXPECT_TRUE(k.legacyFrames.empty());

  // A cast to a reference throws if the type is wrong, so this also proves that the clone kept its
  // concrete kind.
  auto& copy = dynamic_cast<CoreKind&>(sprites->System());
  EXPECT_NE(&copy, &k);
  EXPECT_EQ(copy.image.path, k.image.path);
  EXPECT_EQ(sprites->frameTextures.size(), 2u);
  EXPECT_EQ(sprites->frameDurations, (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(copy.imageAspect, 0.5f);
  EXPECT_EQ(k.inits, 0);  // the loaded description is a template
  // One InitParticle call for each of the three particles requested by count.
  EXPECT_EQ(copy.inits, 3);
  // Stops the test here on a wrong size, since the next line indexes the first particle.
  ASSERT_EQ(sprites->particles.size(), 3u);
  EXPECT_EQ(sprites->particles[0].aspect, 0.5f);
}

}  // namespace
