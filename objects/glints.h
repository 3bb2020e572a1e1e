#pragma once
// Light effects drawn as sprite arrays: sparkles that twinkle and reappear
// elsewhere, god rays that wander sideways, and lightning flashes.

#include "objects/particle_system.h"

// Drifting glints whose size follows their twinkling.
class DS_SparkleConstructor : public ParticleKind<DS_SparkleConstructor> {
  DS_STORED_CLASS("DS_SparkleConstructor", 1);

 public:
  DS_SparkleConstructor();
  DS_SparkleConstructor(const DS_SparkleConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;
};

// Full-height slanted light shafts that fade in and out.
class DS_GodRayConstructor : public ParticleKind<DS_GodRayConstructor> {
  DS_STORED_CLASS("DS_GodRayConstructor", 1);

 public:
  DS_GodRayConstructor();
  DS_GodRayConstructor(const DS_GodRayConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  // The ray's `up` for a slant of `degrees`: 90 is vertical.
  static Vector3 RayUp(unsigned int degrees);

  MediaParamT<unsigned int> angle;  // slant in degrees

 private:
  // The whole update of one ray, out of line: the rare ray of a batch.
  [[gnu::noinline]] void Shine(Particle& p, const ParticleColour& colour,
                               const TwinkleFrame& twinkle, float localTime);
  // RayUp(degrees), kept for the angle last asked for: every respawn asks
  // with the same angle, and the tangent is dear.
  Vector3 RayUpOf(unsigned int degrees);
  bool rayUpKnown = false;
  unsigned int rayUpDegrees = 0;
  Vector3 rayUp{0, 1, 0};
};

// Lightning flashes at random places and angles that flicker and fade.
class DS_LightingConstructor : public ParticleKind<DS_LightingConstructor> {
  DS_STORED_CLASS("DS_LightingConstructor", 1);

 public:
  DS_LightingConstructor();
  DS_LightingConstructor(const DS_LightingConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;
};
