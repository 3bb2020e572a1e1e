#include "objects/fish.h"

#include <bit>
#include <cmath>

#include "common/random.h"
#include "objects/view_edges.h"

namespace {

// 0.66 as the single-precision constant 0x3F28F5C3.
constexpr float kGhostTwinkleSpeed = std::bit_cast<float>(0x3F28F5C3u);
// The bird's constants are the floats 0.7 and 0.3, used in double arithmetic.
constexpr double kBirdMin = static_cast<double>(0.7f);
constexpr double kBirdDamp = static_cast<double>(0.3f);

}  // namespace

// --- Fish

DS_FishConstructor::DS_FishConstructor(const DS_FishConstructor& other) = default;

void DS_FishConstructor::SerializeFields(ItemArchive& a) {
  a.Float("maxSpeedX", maxSpeedX);
  a.Float("maxSpeedY", maxSpeedY);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_FishConstructor::InitParticle(Particle& p) {
  p.velX = -maxSpeedX + Rand01() * 2 * maxSpeedX;
  p.velY = -maxSpeedY + Rand01() * 2 * maxSpeedY;
  p.dirX = p.dirY = p.dirZ = p.drift = 0;
  p.pos = RandomPointInView();
  ApplySize(p);
  UpdateColour(p);
  if (p.velX < 0) p.halfW = -p.halfW;  // drawn mirrored, facing left
}

[[gnu::always_inline]] inline void DS_FishConstructor::Swim(Particle& p, const SwimFrame& f) {
  const ViewEdges& e = f.e;
  // A view without area has nowhere to swim: the fish stays where it is.
  if (!e.Empty()) {
    const float x = p.pos.x + f.step * p.velX, y = p.pos.y + f.step * p.velY;
    p.pos.x = x;
    p.pos.y = y;
    const float hw = std::fabs(p.halfW);
    // Fully out to the left or right before turning back.
    if (e.L > x + hw) {
      p.velX = std::fabs(p.velX);
      p.halfW = hw;
    } else if (e.R < x - hw) {
      p.velX = -std::fabs(p.velX);
      p.halfW = -hw;
    }
    // Up and down it turns on touching the edge.
    if (e.T > y - p.halfH) {
      p.velY = std::fabs(p.velY);
    } else if (e.B < y + p.halfH) {
      p.velY = -std::fabs(p.velY);
    }
  }
  // Timed on the scene clock, so the rate does not depend on `speed`.
  if (f.lastTime - p.timerA > 1) {
    p.timerA = f.lastTime;
    if (Rand15() % 2 == 1) {
      p.velX = std::copysign(RandRange(-f.maxSpeedX, f.maxSpeedX), p.velX);
      p.velY = RandRange(-f.maxSpeedY, f.maxSpeedY);
      p.drift = 0;
    }
  }
}

void DS_FishConstructor::UpdateParticle(Particle& p) { Swim(p, SwimNow()); }

void DS_FishConstructor::UpdateParticles(Particle* p, size_t n) {
  const SwimFrame f = SwimNow();
  for (size_t i = 0; i < n; ++i) Swim(p[i], f);
}

const RegisterItemClass<DS_FishConstructor, DS_ABObj_Constructor> registerFish(ObjectReaders());

// --- Bird

void DS_BirdConstructor::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_FishConstructor>(*this); }

[[gnu::always_inline]] inline void DS_BirdConstructor::Pace(Particle& p, const SwimFrame& f) {
  const float maxSpeedX = f.maxSpeedX, maxSpeedY = f.maxSpeedY;
  const double minY = kBirdMin * static_cast<double>(maxSpeedY);
  if (std::fabs(static_cast<double>(p.velY)) < minY) {
    // Slow vertical motion is damped and biased downward.
    p.velY = static_cast<float>(static_cast<double>(p.velY) * kBirdDamp / kBirdMin + minY);
  }
  const double minX = kBirdMin * static_cast<double>(maxSpeedX);
  if (std::fabs(static_cast<double>(p.velX)) < minX) {
    p.velX = std::copysign(RandRange(static_cast<float>(minX), maxSpeedX), p.velX);
  }
}

void DS_BirdConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_BirdConstructor::UpdateParticles(Particle* p, size_t n) {
  const SwimFrame f = SwimNow();
  for (size_t i = 0; i < n; ++i) {
    Swim(p[i], f);
    Pace(p[i], f);
  }
}

const RegisterItemClass<DS_BirdConstructor, DS_ABObj_Constructor> registerBird(ObjectReaders());

// --- Ghost

DS_GhostConstructor::DS_GhostConstructor() {
  maxSpeedX = 50.0f;
  maxSpeedY = 50.0f;
  twinkleSpeed = kGhostTwinkleSpeed;
  transparency.SetValue(50);
}

void DS_GhostConstructor::SerializeFields(ItemArchive& a) {
  a.BaseLevel<DS_FishConstructor>(*this);
}

void DS_GhostConstructor::InitParticle(Particle& p) {
  DS_FishConstructor::InitParticle(p);
  p.alpha = Rand01();
}

void DS_GhostConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_GhostConstructor::UpdateParticles(Particle* ps, size_t n) {
  const SwimFrame f = SwimNow();
  const ParticleColour colour = Colour();
  const TwinkleFrame twinkle = TwinkleNow();
  for (size_t i = 0; i < n; ++i) {
    Particle& p = ps[i];
    Swim(p, f);
    Twinkle(p, true, twinkle);
    p.argb = colour.Of(p.alpha);
  }
}

const RegisterItemClass<DS_GhostConstructor, DS_ABObj_Constructor> registerGhost(ObjectReaders());
