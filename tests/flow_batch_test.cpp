// The update of a whole run of flow or rain particles, as the runtime object
// makes it every frame, against the update of one particle at a time: the
// same records bit for bit and the same draws in the same order, over
// particles in every state a side can hold them in, and in states no frame
// makes (values that are not finite, a side number out of range).

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/random.h"
#include "objects/flow.h"
#include "objects/particle.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using kinds::Lcg;
using kinds::NewParticle;

struct BatchCase {
  const char* name;
  bool rain;
  int behaviour[4];  // top, bottom, left, right
  unsigned fadeOutMs, fadeInMs, minDelayMs, maxDelayMs;
  int orientation;
  unsigned angle;
  unsigned driftAmplitude, driftFrequency;
  float twinkleSpeed;
  float viewLeft, viewRight;  // fractions; the view spans the height
};

constexpr BatchCase kCases[] = {
    {"plain", false, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 30, 0, 0, 0, 0, 1},
    {"fade", false, {0, 0, 0, 0}, 300, 300, 0, 500, 0, 30, 0, 0, 0, 0, 1},
    {"fade zero times", false, {0, 0, 0, 0}, 0, 0, 0, 0, 1, 200, 2, 0, 0, 0.1f, 0.9f},
    {"bounce", false, {1, 1, 1, 1}, 300, 300, 0, 500, 2, 30, 0, 0, 0, 0, 1},
    {"wait", false, {2, 2, 2, 2}, 300, 300, 0, 500, 3, 120, 0, 0, 0, 0, 1},
    {"fade, drift", false, {0, 0, 0, 0}, 200, 150, 0, 300, 0, 60, 3, 6, 0, 0, 1},
    {"wait, drift", false, {2, 2, 2, 2}, 100, 100, 0, 200, 2, 300, 4, 5, 0, 0.1f, 0.9f},
    {"fade and bounce, drift", false, {0, 1, 0, 0}, 150, 250, 0, 200, 0, 200, 3, 5, 0, 0, 1},
    {"mixed sides, drift", false, {0, 1, 2, 5}, 100, 200, 50, 150, 2, 250, 4, 8, 0, 0.2f, 0.7f},
    {"empty view", false, {0, 1, 2, 0}, 100, 100, 0, 100, 2, 30, 2, 4, 0, 0.5f, 0.5f},
    {"rain", true, {0, 0, 0, 0}, 0, 0, 0, 0, 1, 270, 0, 0, 0.8f, 0, 1},
    {"rain fading sides", true, {0, 0, 0, 0}, 200, 100, 0, 300, 3, 300, 3, 6, 1.5f, 0, 1},
    {"rain mixed sides", true, {1, 0, 2, 0}, 100, 100, 0, 100, 2, 250, 0, 0, 0.5f, 0.1f, 0.8f},
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<DS_FlowConstructor> Make(const BatchCase& c) {
  std::unique_ptr<DS_FlowConstructor> d;
  if (c.rain) {
    d = std::make_unique<DS_RainConstructor>();
  } else {
    d = std::make_unique<DS_FlowConstructor>();
    d->speed = 300;
  }
  d->normLeft = c.viewLeft;
  d->normRight = c.viewRight;
  d->normTop = 0;
  d->normBottom = 1;
  d->spriteSize.value = 24;
  d->sizeMin = 0.5f;
  d->sizeMax = 1.5f;
  d->orientationMode.value = c.orientation;
  d->driftAmplitude.SetValue(c.driftAmplitude);
  d->driftFrequency.SetValue(c.driftFrequency);
  d->twinkleSpeed = c.twinkleSpeed;
  d->alphaMin = 0.1f;
  d->alphaMax = 0.9f;
  for (int s = 0; s < 4; ++s) {
    DS_BoundControl& b = d->bounds[s];
    b.behaviour.value = c.behaviour[s];
    b.fadeOutMs.value = c.fadeOutMs;
    b.fadeInMs.value = c.fadeInMs;
    b.minDelayMs.value = c.minDelayMs;
    b.maxDelayMs.value = c.maxDelayMs;
  }
  d->angle.SetValue(c.angle);  // with the speed set: the handler makes the velocity
  auto played = d->Clone();
  return std::unique_ptr<DS_FlowConstructor>(static_cast<DS_FlowConstructor*>(played.release()));
}

// Particles scattered over the states of the sides: free inside, near and
// beyond each edge, held by a side fading out, waiting or fading in, frozen,
// due a drift draw; and a few with values no frame makes.
std::vector<Particle> Scatter(DS_FlowConstructor& flow, size_t n) {
  const float W = 800, H = 600;
  Lcg g{7};
  std::vector<Particle> ps;
  for (size_t i = 0; i < n; ++i) {
    Particle p = NewParticle(flow);
    const int shape = g.Next() % 10;
    if (shape >= 4) {
      // Around the canvas, with as many beyond its edges as inside.
      p.pos.x = -60 + g.R() * (W + 120);
      p.pos.y = -60 + g.R() * (H + 120);
    }
    if (shape >= 6) p.boundSide = g.Next() % 4;
    if (shape >= 7) p.fadingIn = g.Next() % 2 == 1;
    if (shape >= 8) p.frozen = g.Next() % 2 == 1;
    if (shape >= 5) {
      p.alpha = -0.2f + g.R() * 1.4f;
      p.wakeTime = g.R() * 2;
      p.waitClock = g.R() * 2;
    }
    if (g.Next() % 4 == 0) p.timerA = -g.R();  // a drift draw due at once
    if (g.Next() % 3 == 0) p.dirX = -p.dirX;
    if (g.Next() % 3 == 0) p.dirY = -p.dirY;
    ps.push_back(p);
  }
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  ps[3].pos.x = kNaN;
  ps[10].halfW = kInf;
  ps[17].alpha = kNaN;
  ps[22].pos.y = -kInf;
  ps[29].boundSide = 7;
  ps[30].halfH = -ps[30].halfH;
  ps[41].alpha = kInf;
  ps[41].boundSide = 1;
  ps[50].pos.x = -0.0f;
  ps[50].frozen = true;
  return ps;
}

uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// Every field of the record, floats by their bits.
void ExpectSame(const Particle& a, const Particle& b, size_t i) {
  SCOPED_TRACE(testing::Message() << "particle " << i);
  const float fa[] = {a.pos.x,    a.pos.y,    a.pos.z,     a.halfW,      a.right.x, a.right.y,
                      a.right.z,  a.halfH,    a.up.x,      a.up.y,       a.up.z,    a.uRange.x,
                      a.uRange.y, a.vRange.x, a.vRange.y,  a.dirX,       a.dirY,    a.dirZ,
                      a.velX,     a.velY,     a.drift,     a.sizeFactor, a.aspect,  a.alpha,
                      a.timerA,   a.wakeTime, a.waitClock, a.alphaSpeed};
  const float fb[] = {b.pos.x,    b.pos.y,    b.pos.z,     b.halfW,      b.right.x, b.right.y,
                      b.right.z,  b.halfH,    b.up.x,      b.up.y,       b.up.z,    b.uRange.x,
                      b.uRange.y, b.vRange.x, b.vRange.y,  b.dirX,       b.dirY,    b.dirZ,
                      b.velX,     b.velY,     b.drift,     b.sizeFactor, b.aspect,  b.alpha,
                      b.timerA,   b.wakeTime, b.waitClock, b.alphaSpeed};
  for (size_t k = 0; k < std::size(fa); ++k) EXPECT_EQ(Bits(fa[k]), Bits(fb[k])) << "float " << k;
  EXPECT_EQ(a.argb, b.argb);
  EXPECT_EQ(a.boundSide, b.boundSide);
  EXPECT_EQ(a.counter, b.counter);
  EXPECT_EQ(a.frozen, b.frozen);
  EXPECT_EQ(a.fadingIn, b.fadingIn);
}

class FlowBatch : public testing::TestWithParam<BatchCase> {};

TEST_P(FlowBatch, RunsMatchOneParticleAtATime) {
  const BatchCase& c = GetParam();
  TestServices services;
  services.SetCanvas(800, 600);
  SeedRandom(11);
  const auto flow = Make(c);
  // Not a multiple of four, and more than the runs the loop is made of.
  std::vector<Particle> batch = Scatter(*flow, 203);
  std::vector<Particle> single = batch;
  size_t held = 0, free = 0;
  float t = 0;
  for (int frame = 0; frame < 90; ++frame) {
    SCOPED_TRACE(testing::Message() << c.name << ", frame " << frame);
    flow->Tick(t += 1.0f / 30);
    const uint32_t start = RandomState();
    flow->UpdateParticles(batch.data(), batch.size());
    const uint32_t afterBatch = RandomState();
    SeedRandom(start);
    for (Particle& p : single) flow->UpdateParticle(p);
    ASSERT_EQ(afterBatch, RandomState()) << "the draws differ";
    for (size_t i = 0; i < batch.size(); ++i) ExpectSame(batch[i], single[i], i);
    if (testing::Test::HasFailure()) return;
    for (const Particle& p : batch) (p.boundSide == -1 ? free : held) += 1;
  }
  // Both the loop's own path and the careful one were taken.
  EXPECT_GT(free, 300u);
  EXPECT_GT(held, 300u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FlowBatch, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BatchCase>& info) {
                           std::string name;
                           for (const char* s = info.param.name; *s != 0; ++s) {
                             if (std::isalnum(static_cast<unsigned char>(*s))) name += *s;
                           }
                           return name;
                         });

}  // namespace
