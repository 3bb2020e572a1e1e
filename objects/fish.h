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
#if defined(__SSE2__) || defined(_M_X64)
    // The edges as Move compares them, (L, T) and (R, B), and its masks.
    __m128 LT, RB, absLane0, negLane1;
#endif
  };
  SwimFrame SwimNow() const {
    const ViewEdges e = ViewEdges::Of(*this);
#if defined(__SSE2__) || defined(_M_X64)
    return {e,
            step,
            lastTime,
            maxSpeedX,
            maxSpeedY,
            _mm_setr_ps(e.L, e.T, 0, 0),
            _mm_setr_ps(e.R, e.B, 0, 0),
            _mm_castsi128_ps(_mm_setr_epi32(0x7FFFFFFF, -1, 0, 0)),
            _mm_castsi128_ps(_mm_setr_epi32(0, INT32_MIN, 0, 0))};
#else
    return {e, step, lastTime, maxSpeedX, maxSpeedY};
#endif
  }
  // The swim of one particle in the frame `f`: its move and turns at the
  // edges, then, when its timer is due, a new random speed.
  void Swim(Particle& p, const SwimFrame& f);
  void Move(Particle& p, const SwimFrame& f);
  static bool Due(const Particle& p, const SwimFrame& f) { return f.lastTime - p.timerA > 1; }
  // The whole swim, out of line: the rare particle of a batch.
  [[gnu::noinline]] void SwimSlowly(Particle& p, const SwimFrame& f);
};

class DS_BirdConstructor : public ParticleKind<DS_BirdConstructor, DS_FishConstructor> {
  DS_STORED_CLASS("DS_BirdConstructor", 1);

 public:
  DS_BirdConstructor() = default;
  DS_BirdConstructor(const DS_BirdConstructor& other) = default;

  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

 private:
  // The bird's speed limits of one frame: `slowX` and `slowY` are the
  // smallest floats not below the double limits, so that a float compare
  // decides as the double one does.
  struct PaceFrame {
    double minX, minY;
    float slowX, slowY;
  };
  static PaceFrame PaceNow(const SwimFrame& f);
  void Pace(Particle& p, const SwimFrame& f, const PaceFrame& pace);
  void PaceY(Particle& p, const PaceFrame& pace);
  [[gnu::noinline]] void FlySlowly(Particle& p, const SwimFrame& f, const PaceFrame& pace);
};

class DS_GhostConstructor : public ParticleKind<DS_GhostConstructor, DS_FishConstructor> {
  DS_STORED_CLASS("DS_GhostConstructor", 1);

 public:
  DS_GhostConstructor();
  DS_GhostConstructor(const DS_GhostConstructor& other) = default;

  void InitParticle(Particle& p) override;
  void UpdateParticle(Particle& p) override;
  void UpdateParticles(Particle* p, size_t n) override;

 private:
  [[gnu::noinline]] void HauntSlowly(Particle& p, const SwimFrame& f, const ParticleColour& colour,
                                     const TwinkleFrame& twinkle);
};
