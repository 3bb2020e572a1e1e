#pragma once
// Fog: slowly drifting, slowly spinning, pulsing patches that bounce inside
// the view rectangle.

#include "objects/particle_system.h"

class DS_FogConstructor : public ParticleKind<DS_FogConstructor> {
  DS_STORED_CLASS("DS_FogConstructor", 1);

 public:
  DS_FogConstructor();
  DS_FogConstructor(const DS_FogConstructor& other);

  // Each patch keeps its per-update rotation in `spin`.
  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  float maxSpeedX = 40.0f;  // pixels per second
  float maxSpeedY = 40.0f;
};
