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

void DS_FishConstructor::UpdateParticle(Particle& p) {
  const ViewEdges e = ViewEdges::Of(*this);
  // A view without area has nowhere to swim: the fish stays where it is.
  if (!e.Empty()) {
    p.pos.x += step * p.velX;
    p.pos.y += step * p.velY;
    const float x = p.pos.x, y = p.pos.y;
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
  if (lastTime - p.timerA > 1) {
    p.timerA = lastTime;
    if (Rand15() % 2 == 1) {
      p.velX = std::copysign(RandRange(-maxSpeedX, maxSpeedX), p.velX);
      p.velY = RandRange(-maxSpeedY, maxSpeedY);
      p.drift = 0;
    }
  }
}

const RegisterItemClass<DS_FishConstructor, DS_ABObj_Constructor> registerFish(ObjectReaders());

// --- Bird

void DS_BirdConstructor::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_FishConstructor>(*this); }

void DS_BirdConstructor::UpdateParticle(Particle& p) {
  DS_FishConstructor::UpdateParticle(p);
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

void DS_GhostConstructor::UpdateParticle(Particle& p) {
  DS_FishConstructor::UpdateParticle(p);
  Twinkle(p, true);
  UpdateColour(p);
}

const RegisterItemClass<DS_GhostConstructor, DS_ABObj_Constructor> registerGhost(ObjectReaders());
