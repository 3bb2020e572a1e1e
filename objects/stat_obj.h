#pragma once
// Static emitters: a sprite (normally one) at a fixed centre, rotated by a
// fixed angle, keeping a pixel rectangle of its own that follows the sprite
// for its screen quad and its hit test. Flowers sway around their base;
// discharges flicker by jumping to a random other frame of their strip.

#include <array>
#include <memory>

#include "common/math.h"
#include "objects/particle_system.h"
#include "params/media_param.h"

class DS_StatObjConstructor : public ParticleKind<DS_StatObjConstructor> {
  DS_STORED_CLASS("DS_StatObjConstructor", 2);

 public:
  DS_StatObjConstructor() = default;
  DS_StatObjConstructor(const DS_StatObjConstructor& other);

  // The legacy image conversion, then a sprite array object around a clone,
  // marked as a static emitter.
  std::unique_ptr<DS_ABObj> CreateObject() override;
  void GetScreenQuad(std::array<DX_V::PT, 4>& out) const override;
  bool HitTest(float x, float y) const override;
  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& /*p*/) override {}
  void UpdateParticles(Particle* /*p*/, size_t /*n*/) override {}

  // spareA, spareB: the sprite's centre in pixels; the edges are the sprite's
  // bounding box, recomputed by InitParticle.
  MediaRectangle placement;
  MediaParamT<unsigned int> rotationAngle{0};  // degrees
  Matrix orientation = MatrixIdentity();
};

class DS_FlowerConstructor : public ParticleKind<DS_FlowerConstructor, DS_StatObjConstructor> {
  DS_STORED_CLASS("DS_FlowerConstructor", 1);

 public:
  DS_FlowerConstructor() = default;
  DS_FlowerConstructor(const DS_FlowerConstructor& other);

  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  float bendAmplitude = 1.5f;  // degrees of sway
};

class DS_DischargeConstructor
    : public ParticleKind<DS_DischargeConstructor, DS_StatObjConstructor> {
  DS_STORED_CLASS("DS_DischargeConstructor", 1);

 public:
  DS_DischargeConstructor() = default;
  DS_DischargeConstructor(const DS_DischargeConstructor& other);

  // A random frame of the strip other than `frame`; 0 for a strip of fewer
  // than two frames, which has no other frame to go to.
  unsigned NextFrame(unsigned frame) const override;
};
