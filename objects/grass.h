#pragma once
// Grass: blades standing on the bottom edge of the view rectangle that sway
// around their roots.

#include "objects/particle_system.h"

class DS_GrassConstructor : public ParticleKind<DS_GrassConstructor> {
  DS_STORED_CLASS("DS_GrassConstructor", 1);

 public:
  DS_GrassConstructor() = default;
  DS_GrassConstructor(const DS_GrassConstructor& other);

  // The root x goes in `drift`, the sway phase in `velY`.
  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  float bendAmplitude = 3.0f;  // sway in degrees either side of upright
};
