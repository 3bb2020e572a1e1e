#include "objects/fog.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "common/random.h"
#include "objects/view_edges.h"

DS_FogConstructor::DS_FogConstructor() {
  alphaMin = 0.2f;
  transparency.SetValue(50);
}

DS_FogConstructor::DS_FogConstructor(const DS_FogConstructor& other) = default;

void DS_FogConstructor::SerializeFields(ItemArchive& a) {
  a.Float("maxSpeedX", maxSpeedX);
  a.Float("maxSpeedY", maxSpeedY);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_FogConstructor::InitParticle(Particle& p) {
  p.pos = RandomPointInView();
  p.velX = -maxSpeedX + Rand01() * 2 * maxSpeedX;
  p.velY = -maxSpeedY + Rand01() * 2 * maxSpeedY;
  p.alpha = Rand01();
  const Matrix turn = MatrixRotationZ(Rand01() * 0.008f - 0.004f);
  p.spin = {turn.m[0][0], turn.m[0][1]};
}

namespace {

// Vec3TransformNormal by the turn's matrix, with the same products in the
// same order of sums: the ones by its 0 and 1 entries stay, so that signed
// zeros, infinities and NaNs come out as the whole matrix gives them.
inline Vector3 Turn(const Vector3& v, SpinZ t) {
  return {v.x * t.cos + v.y * -t.sin + v.z * 0.0f, v.x * t.sin + v.y * t.cos + v.z * 0.0f,
          v.x * 0.0f + v.y * 0.0f + v.z * 1.0f};
}

#if defined(__SSE2__) || defined(_M_X64)
#define PELLUCIDE_FOG_SSE2 1
static_assert(offsetof(Particle, velY) == offsetof(Particle, velX) + 4);
static_assert(offsetof(Particle, pos) == 0 &&
              offsetof(Particle, halfH) == offsetof(Particle, right) + 12);
static_assert(offsetof(Particle, argb) == offsetof(Particle, up) + 12);
static_assert(offsetof(Particle, spin) == offsetof(Particle, alpha) + 4 &&
              offsetof(Particle, alphaSpeed) == offsetof(Particle, alpha) + 12);

struct FogFrame {
  ViewEdges e;
  ParticleColour colour;
  float step, alphaMin, alphaMax;
};

// Two records' float pairs in one register: (a[0], a[1], b[0], b[1]).
inline __m128 LoadPairs(const float* a, const float* b) {
  return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                      reinterpret_cast<const __m64*>(b));
}
inline void StorePairs(float* a, float* b, __m128 v) {
  _mm_storel_pi(reinterpret_cast<__m64*>(a), v);
  _mm_storeh_pi(reinterpret_cast<__m64*>(b), v);
}

// Two records' (x, y) pairs: position moved by its velocity, and the
// velocity turned at the edges as the scalar loop does (the right edge wins
// over the left, the top over the bottom). A velocity turns in a tiny
// share of updates: it is written back only when a sign bit changed, which
// saves two stores a pair.
inline void MovePair(float* pos0, float* vel0, float* pos1, float* vel1, __m128 step, __m128 lo,
                     __m128 hi, __m128 xLanes) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
  const __m128 vel = LoadPairs(vel0, vel1);
  const __m128 pos = _mm_add_ps(LoadPairs(pos0, pos1), _mm_mul_ps(step, vel));
  const __m128 away = _mm_cmplt_ps(hi, pos);  // beyond the right or bottom edge
  const __m128 back = _mm_cmpgt_ps(lo, pos);  // beyond the left or top edge
  // The sign bit after both rules: an x lane is negative when away, else
  // positive when back, else as it was; a y lane positive when back, else
  // negative when away, else as it was.
  const __m128 backY = _mm_andnot_ps(xLanes, back);
  const __m128 negative = _mm_or_ps(_mm_andnot_ps(backY, away), _mm_andnot_ps(back, vel));
  const __m128 turned = _mm_or_ps(_mm_andnot_ps(sign, vel), _mm_and_ps(negative, sign));
  StorePairs(pos0, pos1, pos);
  if (_mm_movemask_ps(_mm_xor_ps(turned, vel)) != 0) StorePairs(vel0, vel1, turned);
}

// The fog update four patches at a time, with the same arithmetic as the
// scalar loop (the same bits). Returns how many patches it updated.
size_t UpdateFours(Particle* ps, size_t n, const FogFrame& f) {
  const __m128 step = _mm_set1_ps(f.step);
  const __m128 lo = _mm_setr_ps(f.e.L, f.e.T, f.e.L, f.e.T);
  const __m128 hi = _mm_setr_ps(f.e.R, f.e.B, f.e.R, f.e.B);
  const __m128 xLanes = _mm_castsi128_ps(_mm_setr_epi32(-1, 0, -1, 0));
  const __m128 alphaMin = _mm_set1_ps(f.alphaMin), alphaMax = _mm_set1_ps(f.alphaMax);
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
  const __m128 transparency = _mm_set1_ps(f.colour.transparency);
  const __m128i rgb = _mm_set1_epi32(static_cast<int32_t>(f.colour.rgb));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Particle* const p = ps + i;
    MovePair(&p[0].pos.x, &p[0].velX, &p[1].pos.x, &p[1].velX, step, lo, hi, xLanes);
    MovePair(&p[2].pos.x, &p[2].velX, &p[3].pos.x, &p[3].velX, step, lo, hi, xLanes);

    // alpha, the turn's cosine and sine and the pulse speed of each record
    // in one load, as four lanes each.
    __m128 alpha = _mm_loadu_ps(&p[0].alpha), c = _mm_loadu_ps(&p[1].alpha);
    __m128 s = _mm_loadu_ps(&p[2].alpha), speed = _mm_loadu_ps(&p[3].alpha);
    _MM_TRANSPOSE4_PS(alpha, c, s, speed);
    const __m128 a = _mm_add_ps(alpha, _mm_mul_ps(step, speed));
    // Below the lower limit wins; else the upper one clamps (minps keeps its
    // second operand when either is NaN, as the scalar comparison does).
    const __m128 below = _mm_cmpgt_ps(alphaMin, a);
    const __m128 beyond = _mm_or_ps(below, _mm_cmpgt_ps(a, alphaMax));
    __m128 pulsed =
        _mm_or_ps(_mm_and_ps(below, alphaMin), _mm_andnot_ps(below, _mm_min_ps(alphaMax, a)));
    __m128 speed2 = _mm_xor_ps(speed, _mm_and_ps(beyond, sign));
    // ParticleColour::Of, four at a time (the shift drops all but the low
    // byte of the alpha).
    const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(transparency, pulsed));
    const __m128i argb = _mm_or_si128(_mm_slli_epi32(t, 24), rgb);
    {
      __m128 c2 = c, s2 = s;
      _MM_TRANSPOSE4_PS(pulsed, c2, s2, speed2);
      _mm_storeu_ps(&p[0].alpha, pulsed);
      _mm_storeu_ps(&p[1].alpha, c2);
      _mm_storeu_ps(&p[2].alpha, s2);
      _mm_storeu_ps(&p[3].alpha, speed2);
    }

    // The turn of the four, a lane each: the rows (a vector and the float
    // after it) transposed, turned with Turn's products and sums, and back.
    // The rows at `field` of the four turned; their fourth lanes become
    // `last`, or stay when it is null.
    const __m128 ns = _mm_xor_ps(s, sign);
    const auto turnRows = [&](Vector3 Particle::*field, const __m128* last) {
      float* const r0 = &(p[0].*field).x;
      float* const r1 = &(p[1].*field).x;
      float* const r2 = &(p[2].*field).x;
      float* const r3 = &(p[3].*field).x;
      __m128 x = _mm_loadu_ps(r0), y = _mm_loadu_ps(r1), z = _mm_loadu_ps(r2);
      __m128 w = _mm_loadu_ps(r3);
      _MM_TRANSPOSE4_PS(x, y, z, w);
      __m128 tx = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, c), _mm_mul_ps(y, ns)), _mm_mul_ps(z, zero));
      __m128 ty = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, s), _mm_mul_ps(y, c)), _mm_mul_ps(z, zero));
      __m128 tz =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, zero), _mm_mul_ps(y, zero)), _mm_mul_ps(z, one));
      __m128 tw = last ? *last : w;
      _MM_TRANSPOSE4_PS(tx, ty, tz, tw);
      _mm_storeu_ps(r0, tx);
      _mm_storeu_ps(r1, ty);
      _mm_storeu_ps(r2, tz);
      _mm_storeu_ps(r3, tw);
    };
    turnRows(&Particle::right, nullptr);  // halfH stays
    const __m128 colour = _mm_castsi128_ps(argb);
    turnRows(&Particle::up, &colour);
  }
  return i;
}
#endif

}  // namespace

void DS_FogConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_FogConstructor::UpdateParticles(Particle* ps, size_t n) {
  // Local copies stay in registers across the stores to each particle.
  const ViewEdges e = ViewEdges::Of(*this);
  const ParticleColour colour = Colour();
  const float step = this->step, alphaMin = this->alphaMin, alphaMax = this->alphaMax;
  size_t i = 0;
#ifdef PELLUCIDE_FOG_SSE2
  i = UpdateFours(ps, n, FogFrame{e, colour, step, alphaMin, alphaMax});
#endif
  for (; i < n; ++i) {
    Particle& p = ps[i];
    p.pos.x += step * p.velX;
    p.pos.y += step * p.velY;

    p.alpha += step * p.alphaSpeed;
    if (alphaMin > p.alpha) {
      p.alpha = alphaMin;
      p.alphaSpeed = -p.alphaSpeed;
    } else if (p.alpha > alphaMax) {
      p.alpha = alphaMax;
      p.alphaSpeed = -p.alphaSpeed;
    }

    // The centre turns back at the edges; it is never pushed inside, so it
    // keeps heading back for as long as it stays beyond an edge.
    const float x = p.pos.x, y = p.pos.y;
    if (e.B < y) p.velY = -std::fabs(p.velY);
    if (e.T > y) p.velY = std::fabs(p.velY);
    if (e.L > x) p.velX = std::fabs(p.velX);
    if (e.R < x) p.velX = -std::fabs(p.velX);

    // Once per update, whatever the time step.
    p.right = Turn(p.right, p.spin);
    p.up = Turn(p.up, p.spin);

    p.argb = colour.Of(p.alpha);
  }
}

const RegisterItemClass<DS_FogConstructor, DS_ABObj_Constructor> registerFog(ObjectReaders());
