#pragma once
// Creatures that roam inside the view rectangle: fish swim with random
// speeds and face their horizontal direction, birds keep a brisk pace with a
// downward bias, ghosts also twinkle and reappear elsewhere when they fade out.

#include "objects/particle_system.h"
#include "objects/view_edges.h"

class DS_FishConstructor : public ParticleKind<DS_FishConstructor> {
  DS_STORED_CLASS("DS_FishConstructor", 1);

 public:
  DS_FishConstructor() = default;
  DS_FishConstructor(const DS_FishConstructor& other);

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

  float maxSpeedX = 80.0f;  // pixels per second
  float maxSpeedY = 50.0f;

 protected:
  // What every particle of one frame shares, copied so that a particle
  // loop keeps it in registers.
  struct SwimFrame {
    ViewEdges e;
    float step, lastTime, maxSpeedX, maxSpeedY;
  };
  SwimFrame SwimNow() const { return {ViewEdges::Of(*this), step, lastTime, maxSpeedX, maxSpeedY}; }
  // The swim of one particle in the frame `f`.
  void Swim(Particle& p, const SwimFrame& f);
};

class DS_BirdConstructor : public ParticleKind<DS_BirdConstructor, DS_FishConstructor> {
  DS_STORED_CLASS("DS_BirdConstructor", 1);

 public:
  DS_BirdConstructor() = default;
  DS_BirdConstructor(const DS_BirdConstructor& other) = default;

  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

 private:
  void Pace(Particle& p, const SwimFrame& f);
};

class DS_GhostConstructor : public ParticleKind<DS_GhostConstructor, DS_FishConstructor> {
  DS_STORED_CLASS("DS_GhostConstructor", 1);

 public:
  DS_GhostConstructor();
  DS_GhostConstructor(const DS_GhostConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;
};
