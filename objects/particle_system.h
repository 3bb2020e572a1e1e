#pragma once
// The particle system core: a sprite description with a fixed number of
// particles, initialised by InitParticle and advanced by UpdateParticle; and
// the base every kind derives through.

#include <memory>

#include "objects/base_sprite_prop.h"
#include "objects/particle.h"

class DS_ParticleSystemCtrl : public DS_BaseSpriteProp {
 public:
  // A new description of the same class made by its copy constructor.
  virtual std::unique_ptr<DS_ParticleSystemCtrl> Clone() const = 0;

  // Every kind except the static emitters and the effect kinds: the legacy
  // image conversion, then a sprite array object around a clone.
  std::unique_ptr<DS_ABObj> CreateObject() override;

  // Shared particle operations.
  void InitBase(Particle& p);
  void Reset(Particle& p);
  void UpdateColour(Particle& p) const;
  void Twinkle(Particle& p, bool respawn);

  // Height / width of one frame: the image's aspect, times the frame count
  // for a strip (a frame count of 0 counts as 1).
  float FrameAspect() const;
  // halfW and halfH from the particle's size factor and aspect and the
  // current sprite size: the longer side is sizeFactor x spriteSize pixels.
  void ApplySize(Particle& p) const;

  // The image's aspect (height / width of one frame), set by the runtime
  // object from the resolved image; 1 until then.
  float imageAspect = 1;
};

// The base of the particle kind `Kind`, derived from `Base` (the core or
// another kind): Kind's Clone() is its copy constructor.
template <class Kind, class Base = DS_ParticleSystemCtrl>
class ParticleKind : public Base {
 public:
  std::unique_ptr<DS_ParticleSystemCtrl> Clone() const override {
    return std::make_unique<Kind>(static_cast<const Kind&>(*this));
  }
};
