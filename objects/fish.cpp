#include "objects/fish.h"

#include <bit>
#include <cmath>
#include <limits>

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

[[gnu::always_inline]] inline void DS_FishConstructor::Move(Particle& p, const SwimFrame& f) {
  const ViewEdges& e = f.e;
#if defined(__SSE2__) || defined(_M_X64)
  // x and y in two lanes, and the four edge tests in one compare each way:
  // the turns are rare, so only a fish that turns takes a branch.
  const __m128 pos = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.pos.x));
  const __m128 vel = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&p.velX));
  const __m128 moved = _mm_add_ps(pos, _mm_mul_ps(_mm_set1_ps(f.step), vel));
  _mm_storel_pi(reinterpret_cast<__m64*>(&p.pos.x), moved);
  // (|halfW|, -halfH): y - halfH is y + -halfH, and y + halfH is y - -halfH.
  const __m128 reach = _mm_xor_ps(
      _mm_and_ps(_mm_unpacklo_ps(_mm_load_ss(&p.halfW), _mm_load_ss(&p.halfH)), f.absLane0),
      f.negLane1);
  const __m128 near = _mm_add_ps(moved, reach);  // x + hw, y - halfH
  const __m128 far = _mm_sub_ps(moved, reach);   // x - hw, y + halfH
  const __m128 out = _mm_or_ps(_mm_cmplt_ps(near, f.LT), _mm_cmplt_ps(f.RB, far));
  if ((_mm_movemask_ps(out) & 3) == 0) [[likely]]
    return;
  const float x = _mm_cvtss_f32(moved);
  const float y = _mm_cvtss_f32(_mm_shuffle_ps(moved, moved, _MM_SHUFFLE(1, 1, 1, 1)));
#else
  const float x = p.pos.x + f.step * p.velX, y = p.pos.y + f.step * p.velY;
  p.pos.x = x;
  p.pos.y = y;
#endif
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

[[gnu::always_inline]] inline void DS_FishConstructor::Swim(Particle& p, const SwimFrame& f) {
  // A view without area has nowhere to swim: the fish stays where it is.
  if (!f.e.Empty()) Move(p, f);
  // Timed on the scene clock, so the rate does not depend on `speed`.
  if (Due(p, f)) {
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
  const auto due = [&](const Particle& q) { return Due(q, f); };
  const auto slow = [&](Particle& q) { SwimSlowly(q, f); };
  if (f.e.Empty()) {
    UpdateSplit(
        p, n, due, [](Particle&) {}, slow);
  } else {
    UpdateSplit(
        p, n, due, [&](Particle& q) { Move(q, f); }, slow);
  }
}

void DS_FishConstructor::SwimSlowly(Particle& p, const SwimFrame& f) { Swim(p, f); }

const RegisterItemClass<DS_FishConstructor, DS_ABObj_Constructor> registerFish(ObjectReaders());

// --- Bird

void DS_BirdConstructor::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_FishConstructor>(*this); }

namespace {

// The smallest float not below `limit`: for every float v, v < BelowBound(limit)
// exactly when double(v) < limit, so the compare needs no conversion.
float BelowBound(double limit) {
  float f = static_cast<float>(limit);
  if (static_cast<double>(f) < limit) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

}  // namespace

DS_BirdConstructor::PaceFrame DS_BirdConstructor::PaceNow(const SwimFrame& f) {
  PaceFrame pace;
  pace.minY = kBirdMin * static_cast<double>(f.maxSpeedY);
  pace.minX = kBirdMin * static_cast<double>(f.maxSpeedX);
  pace.slowY = BelowBound(pace.minY);
  pace.slowX = BelowBound(pace.minX);
  return pace;
}

[[gnu::always_inline]] inline void DS_BirdConstructor::PaceY(Particle& p, const PaceFrame& pace) {
  if (std::fabs(p.velY) < pace.slowY) {
    // Slow vertical motion is damped and biased downward.
    p.velY = static_cast<float>(static_cast<double>(p.velY) * kBirdDamp / kBirdMin + pace.minY);
  }
}

[[gnu::always_inline]] inline void DS_BirdConstructor::Pace(Particle& p, const SwimFrame& f,
                                                            const PaceFrame& pace) {
  PaceY(p, pace);
  if (std::fabs(p.velX) < pace.slowX) {
    p.velX = std::copysign(RandRange(static_cast<float>(pace.minX), f.maxSpeedX), p.velX);
  }
}

void DS_BirdConstructor::UpdateParticle(Particle& p) {
  const SwimFrame f = SwimNow();
  FlySlowly(p, f, PaceNow(f));
}

void DS_BirdConstructor::UpdateParticles(Particle* p, size_t n) {
  const SwimFrame f = SwimNow();
  const PaceFrame pace = PaceNow(f);
  // Turning at an edge keeps the speed's size: a bird not slow across before
  // its move is not slow after it.
  const auto rare = [&](const Particle& q) { return Due(q, f) || std::fabs(q.velX) < pace.slowX; };
  const auto slow = [&](Particle& q) { FlySlowly(q, f, pace); };
  if (f.e.Empty()) {
    UpdateSplit(
        p, n, rare, [&](Particle& q) { PaceY(q, pace); }, slow);
  } else {
    UpdateSplit(
        p, n, rare,
        [&](Particle& q) {
          Move(q, f);
          PaceY(q, pace);
        },
        slow);
  }
}

void DS_BirdConstructor::FlySlowly(Particle& p, const SwimFrame& f, const PaceFrame& pace) {
  Swim(p, f);
  Pace(p, f, pace);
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
  HauntSlowly(p, SwimNow(), Colour(), TwinkleNow());
}

void DS_GhostConstructor::UpdateParticles(Particle* ps, size_t n) {
  const SwimFrame f = SwimNow();
  const ParticleColour colour = Colour();
  const TwinkleFrame twinkle = TwinkleNow();
  const auto rare = [&](const Particle& q) { return Due(q, f) || twinkle.Fades(q); };
  const auto fade = [&](Particle& q) {
    Twinkle(q, false, twinkle);
    q.argb = colour.Of(q.alpha);
  };
  const auto slow = [&](Particle& q) { HauntSlowly(q, f, colour, twinkle); };
  if (f.e.Empty()) {
    UpdateSplit(ps, n, rare, fade, slow);
  } else {
    UpdateSplit(
        ps, n, rare,
        // The twinkle first: it shares its sum with `rare`, and the move
        // touches none of its fields.
        [&](Particle& q) {
          fade(q);
          Move(q, f);
        },
        slow);
  }
}

void DS_GhostConstructor::HauntSlowly(Particle& p, const SwimFrame& f, const ParticleColour& colour,
                                      const TwinkleFrame& twinkle) {
  Swim(p, f);
  Twinkle(p, true, twinkle);
  p.argb = colour.Of(p.alpha);
}

const RegisterItemClass<DS_GhostConstructor, DS_ABObj_Constructor> registerGhost(ObjectReaders());
