// The water and wave effects: their per-frame numbers as plain functions,
// table-driven against values worked out from the formulas.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "effects/water_math.h"

namespace {

constexpr float kEps = 1e-5f;

TEST(WaterMath, WaveVectorsTurnAgainstTheHeading) {
  struct Case {
    unsigned int heading;
    bool sideways;
    float dx, dy, nx, ny;
  };
  const float r = std::sqrt(0.5f);
  const Case cases[] = {
      {0, false, 1, 0, 0, 1},    {0, true, 1, 0, -1, 0},  {90, false, 0, -1, 1, 0},
      {90, true, 0, -1, 0, 1},   {180, false, -1, 0, 0, -1}, {45, false, r, -r, r, r},
      {360, false, 1, 0, 0, 1},  {270, true, 0, 1, 0, -1},
  };
  for (const Case& c : cases) {
    const water::WaveVectors v = water::WavesDirections(c.heading, c.sideways);
    EXPECT_NEAR(v.dir.x, c.dx, kEps) << c.heading;
    EXPECT_NEAR(v.dir.y, c.dy, kEps) << c.heading;
    EXPECT_NEAR(v.norm.x, c.nx, kEps) << c.heading << " " << c.sideways;
    EXPECT_NEAR(v.norm.y, c.ny, kEps) << c.heading << " " << c.sideways;
    EXPECT_EQ(v.dir.w, 0.0f);
  }
}

TEST(WaterMath, WaterFlowsWithTheHeading) {
  struct Case {
    unsigned int heading;
    float x, y;
  };
  const Case cases[] = {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {40, 0.76604444f, 0.64278761f}};
  for (const Case& c : cases) {
    const Vector4 d = water::WaterDirection(c.heading);
    EXPECT_NEAR(d.x, c.x, kEps) << c.heading;
    EXPECT_NEAR(d.y, c.y, kEps) << c.heading;
  }
}

TEST(WaterMath, GlossTermsStayFiniteForEveryStoredGloss) {
  // The default: S = 0.002, q = 999, h = (sqrt(999) + 999) / 998.
  const water::GlossTerms d = water::Gloss(0.002f);
  EXPECT_FLOAT_EQ(d.S, 0.002f);
  EXPECT_NEAR(d.q, 999.0f, 1e-2f);
  EXPECT_NEAR(d.h, 1.0327f, 1e-4f);
  struct Case {
    float gloss, S;
  };
  const Case cases[] = {
      {0.0f, water::kMinGloss},        // value 0: would divide by zero
      {-1.0f, water::kMinGloss},
      {1.0f, water::kMaxGloss},        // value 10000: q = 1
      {2.5f, water::kMaxGloss},        // above 2: q < 0
      {429496.7f, water::kMaxGloss},   // the largest stored value
      {std::numeric_limits<float>::quiet_NaN(), water::kMinGloss},
      {std::numeric_limits<float>::infinity(), water::kMaxGloss},
      {0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    const water::GlossTerms g = water::Gloss(c.gloss);
    EXPECT_FLOAT_EQ(g.S, c.S) << c.gloss;
    EXPECT_TRUE(std::isfinite(g.q) && std::isfinite(g.h)) << c.gloss;
    EXPECT_GE(g.q, 3.0f) << c.gloss;
    EXPECT_GT(g.h, 1.0f) << c.gloss;
  }
}

TEST(WaterMath, BumpTransformRotatesWithTheClock) {
  struct Case {
    float T, a;
  };
  for (const Case& c : {Case{0, 0.02f}, Case{1, 0.02f}, Case{2.5f, 0.5f}, Case{100, 0.02f}}) {
    const float b = (c.T * 0.5f) * 9.0f;
    const Vector4 m = water::BumpTransform(c.T, c.a);
    EXPECT_FLOAT_EQ(m.x, c.a * std::cos(b));
    EXPECT_FLOAT_EQ(m.y, -c.a * std::sin(b));
    EXPECT_FLOAT_EQ(m.z, c.a * std::sin(b));
    EXPECT_FLOAT_EQ(m.w, c.a * std::cos(b));
  }
  const Vector4 at0 = water::BumpTransform(0, 0.02f);
  EXPECT_EQ(at0.x, 0.02f);
  EXPECT_EQ(at0.y, -0.0f);
}

TEST(WaterMath, HalfVectorColourAndFrequency) {
  const Vector3 v = water::HalfVector(0);
  EXPECT_NEAR(v.x, 1 / std::sqrt(5.0f), kEps);
  EXPECT_NEAR(v.y, 2 / std::sqrt(5.0f), kEps);
  EXPECT_EQ(v.z, 0.0f);
  const Vector3 up = water::HalfVector(2);
  EXPECT_NEAR(up.z, 2 / 3.0f, kEps);

  const Vector3 c = water::ColourTriple(0x00408000);
  EXPECT_FLOAT_EQ(c.x, 0.0f);
  EXPECT_FLOAT_EQ(c.y, 128 / 255.0f);
  EXPECT_FLOAT_EQ(c.z, 64 / 255.0f);
  const Vector3 white = water::ColourTriple(0xFFFFFFFF);
  EXPECT_FLOAT_EQ(white.x + white.y + white.z, 3.0f);

  // The defaults on a 1920 x 1200 canvas: k = 1 / 0.101.
  const Vector2 f = water::UnderwaterFrequency(0.101f, 1920, 1200);
  EXPECT_NEAR(f.x, 15.8416f, 1e-3f);
  EXPECT_NEAR(f.y, 9.90099f, 1e-4f);
  // A canvas with no size yet gives finite numbers.
  const Vector2 none = water::UnderwaterFrequency(0.101f, 0, 0);
  EXPECT_TRUE(std::isfinite(none.x) && std::isfinite(none.y));
  EXPECT_FLOAT_EQ(water::WaveTime(25.0f), 2.0f);
}

}  // namespace
