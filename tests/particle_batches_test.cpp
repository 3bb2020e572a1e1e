// A kind's update of a whole batch of particles must leave every particle
// and the random generator exactly as updating them one at a time does: the
// batch loops take the frame's values once and split off the rare particles
// (a timer due, a twinkle fading out) from the rest.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/random.h"
#include "objects/fish.h"
#include "objects/glints.h"
#include "objects/particle.h"
#include "objects/stat_obj.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using kinds::Lcg;
using kinds::NewParticle;
using kinds::WholeView;

// Every stored value of a record as bits.
std::vector<uint32_t> Bits(const Particle& p) {
  const float fs[] = {p.pos.x,    p.pos.y,    p.pos.z,     p.halfW,      p.right.x, p.right.y,
                      p.right.z,  p.halfH,    p.up.x,      p.up.y,       p.up.z,    p.uRange.x,
                      p.uRange.y, p.vRange.x, p.vRange.y,  p.dirX,       p.dirY,    p.dirZ,
                      p.velX,     p.velY,     p.drift,     p.sizeFactor, p.aspect,  p.alpha,
                      p.timerA,   p.wakeTime, p.waitClock, p.alphaSpeed};
  std::vector<uint32_t> bits;
  // Bits are compared instead of floats, so a NaN matches the same NaN and 0 differs from -0,
  // which float equality would get the other way round.
  for (float f : fs) bits.push_back(std::bit_cast<uint32_t>(f));
  bits.push_back(p.argb);
  bits.push_back(static_cast<uint32_t>(p.boundSide));
  bits.push_back(static_cast<uint32_t>(p.counter));
  // The two flags share one word, frozen in bit 0 and fadingIn in bit 1, so both set gives 3.
  bits.push_back(static_cast<uint32_t>(p.frozen) | static_cast<uint32_t>(p.fadingIn) << 1);
  return bits;
}

struct BatchCase {
  const char* name;
  std::function<std::unique_ptr<DS_ParticleSystemCtrl>()> make;
  bool emptyView;
};

class ParticleBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ParticleBatches, ABatchUpdatesAsOneParticleAtATime) {
  const BatchCase& c = GetParam();
  TestServices services;
  services.SetCanvas(800, 600);
  // Seeded before the kind and its particles are made, so that every run starts from the same
  // numbers.
  SeedRandom(21);
  auto kind = c.make();
  DS_ParticleSystemCtrl& k = *kind;
  WholeView(k);
  // Must come after WholeView, which sets normRight to 1; here both edges become 0 and the view
  // has no width.
  if (c.emptyView) k.normRight = k.normLeft;
  k.spriteSize.value = 40;
  k.sizeMin = 0.5f;
  k.sizeMax = 1.5f;
  k.twinkleSpeed = 0.9f;
  k.alphaMin = 0.2f;
  k.alphaMax = 0.9f;
  k.colour.value = 0x00405060;
  std::vector<Particle> batch;
  // A separate generator, so spreading the values below draws nothing from the program's own.
  Lcg g{5};
  for (int i = 0; i < 257; ++i) {
    Particle p = NewParticle(k);
    // Spread the timers and twinkles; some particles near the edges, some
    // slow, runs of flowers in one phase and in others.
    p.timerA = g.R() * 2 - 1;
    // From 0 to 1, wider than the kind's 0.2 to 0.9, so some particles start outside its alpha
    // range.
    p.alpha = g.R();
    // 30 beyond either side of the 800 wide canvas.
    if (i % 9 == 0) p.pos.x = g.R() < 0.5f ? -30.0f : 830.0f;
    if (i % 11 == 0) p.velX = g.R() * 4 - 2;
    if (i % 13 == 0) p.velY = g.R() * 4 - 2;
    if (i % 50 == 49) p.velY = g.R();
    batch.push_back(p);
  }
  // Copied once all edits are done, so both sets start out identical.
  std::vector<Particle> single = batch;
  for (int frame = 1; frame <= 300; ++frame) {
    k.Tick(static_cast<float>(frame) / 60);
    // Taken after Tick, so both updates start from the same state. The batch runs first, then the
    // generator is put back here for the single updates to draw the same numbers.
    const uint32_t state = RandomState();
    k.UpdateParticles(batch.data(), batch.size());
    const uint32_t after = RandomState();
    SeedRandom(state);
    for (Particle& p : single) k.UpdateParticle(p);
    // Catches a batch that draws more or fewer numbers even when the particles agree. When equal,
    // the next frame carries on from this shared state.
    ASSERT_EQ(RandomState(), after) << "frame " << frame;
    for (size_t i = 0; i < batch.size(); ++i) {
      ASSERT_EQ(Bits(batch[i]), Bits(single[i])) << "frame " << frame << " particle " << i;
    }
  }
}

template <class K>
std::function<std::unique_ptr<DS_ParticleSystemCtrl>()> Make() {
  // Each call makes a new kind, and the function type converts the pointer to the base class.
  return [] { return std::make_unique<K>(); };
}

std::unique_ptr<DS_ParticleSystemCtrl> Flowers() {
  auto f = std::make_unique<DS_FlowerConstructor>();
  f->placement.spareA.value = 400;
  f->placement.spareB.value = 500;
  f->bendAmplitude = 20;
  return f;
}

// The last argument turns each case's name into the test's suffix, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ParticleBatches,
    ::testing::Values(BatchCase{"fish", Make<DS_FishConstructor>(), false},
                      BatchCase{"fish_without_a_view", Make<DS_FishConstructor>(), true},
                      BatchCase{"birds", Make<DS_BirdConstructor>(), false},
                      BatchCase{"birds_without_a_view", Make<DS_BirdConstructor>(), true},
                      BatchCase{"ghosts", Make<DS_GhostConstructor>(), false},
                      BatchCase{"ghosts_without_a_view", Make<DS_GhostConstructor>(), true},
                      BatchCase{"sparkles", Make<DS_SparkleConstructor>(), false},
                      BatchCase{"god_rays", Make<DS_GodRayConstructor>(), false},
                      BatchCase{"flashes", Make<DS_LightingConstructor>(), false},
                      BatchCase{"flowers", Flowers, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
