/*
 * Gives particle records their shared starting state: the geometry runs InitBase, then Reset, on
 * each new record before the kind's own InitParticle places it.
 */
#include "objects/particle_system.h"

#include "common/checked.h"
#include "common/random.h"
#include "objects/sprite_array_obj.h"
#include "params/media_param.h"

std::unique_ptr<DS_ABObj> DS_ParticleSystemCtrl::CreateObject() {
  // Runs before Clone so that the object's copy carries the converted images.
  ConvertLegacyImages();
  return std::make_unique<DS_SpriteArrayObj>(Clone());
}

float DS_ParticleSystemCtrl::FrameAspect() const {
  const uint32_t frames = CountClamped(frameCount, 1, UINT32_MAX);
  // A strip image of aspect 0.25 with 4 frames has square frames: 0.25 * 4 = 1.
  return isStrip ? imageAspect * static_cast<float>(frames) : imageAspect;
}

void DS_ParticleSystemCtrl::ApplySize(Particle& p) const {
  const float s = p.sizeFactor * static_cast<float>(spriteSize.value) * 0.5f;
  // With s = 50, aspect 0.5 gives half extents 50 x 25 and aspect 2 gives 25 x 50.
  if (p.aspect < 1) {
    p.halfW = s;
    p.halfH = s * p.aspect;
  } else {
    p.halfH = s;
    p.halfW = s / p.aspect;
  }
}

void DS_ParticleSystemCtrl::InitBase(Particle& p) {
  p.dirX = p.dirY = p.dirZ = 0;
  p.velX = p.velY = 0;
  p.drift = 0;
  p.vRange = {0, 1};
  p.uRange = {0, 1};
  p.aspect = FrameAspect();
  p.right = {1, 0, 0};
  p.up = {0, 1, 0};
  p.pos = {100, 100, 0};
  p.sizeFactor = RandRange(sizeMin, sizeMax);
  ApplySize(p);
}

void DS_ParticleSystemCtrl::Reset(Particle& p) {
  p.wakeTime = 0;
  p.waitClock = 0;
  p.timerA = 0;
  p.counter = 0;
  p.frozen = false;
  p.alpha = 1;
  p.boundSide = -1;
  const float sign = (Rand15() & 1) == 0 ? 1.0f : -1.0f;
  p.alphaSpeed = twinkleSpeed * sign;
  // Comes after alpha is set, since the packed colour is computed from it.
  UpdateColour(p);
}
