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
  p.spin = MatrixRotationZ(Rand01() * 0.008f - 0.004f);
}

namespace {

// Vec3TransformNormal in the same order of operations, inline for the loop.
inline Vector3 Turn(const Vector3& v, const Matrix& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

#if defined(__SSE2__) || defined(_M_X64)
#define PELLUCIDE_FOG_SSE2 1
static_assert(offsetof(Particle, velY) == offsetof(Particle, velX) + 4);
static_assert(offsetof(Particle, pos) == 0 &&
              offsetof(Particle, halfH) == offsetof(Particle, right) + 12);
static_assert(offsetof(Particle, argb) == offsetof(Particle, up) + 12);
static_assert(offsetof(Particle, spin) % 16 == 0);

struct FogFrame {
  ViewEdges e;
  ParticleColour colour;
  float step, alphaMin, alphaMax;
};

// v with its last lane from the last lane of w.
inline __m128 WithLast(__m128 v, __m128 w) {
  return _mm_shuffle_ps(v, _mm_unpackhi_ps(v, w), _MM_SHUFFLE(3, 0, 1, 0));
}

// Turn(v, m) for the three lanes of v (same products, same order of sums).
inline __m128 TurnRow(__m128 v, __m128 m0, __m128 m1, __m128 m2) {
  const __m128i b = _mm_castps_si128(v);  // pshufd: a broadcast without a copy
  const __m128 x = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(0, 0, 0, 0)));
  const __m128 y = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(1, 1, 1, 1)));
  const __m128 z = _mm_castsi128_ps(_mm_shuffle_epi32(b, _MM_SHUFFLE(2, 2, 2, 2)));
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, m0), _mm_mul_ps(y, m1)), _mm_mul_ps(z, m2));
}

template <int j>
float Lane(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(j, j, j, j)));
}

// Two records' (x, y) pairs: position moved by its velocity, and the
// velocity turned at the edges as the scalar loop does (the right edge wins
// over the left, the top over the bottom).
inline void MovePair(float* pos0, float* vel0, float* pos1, float* vel1, __m128 step, __m128 lo,
                     __m128 hi, __m128 xLanes) {
  const auto load2 = [](const float* a, const float* b) {
    return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))),
                        reinterpret_cast<const __m64*>(b));
  };
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(INT32_MIN));
  const __m128 vel = load2(vel0, vel1);
  const __m128 pos = _mm_add_ps(load2(pos0, pos1), _mm_mul_ps(step, vel));
  const __m128 away = _mm_cmplt_ps(hi, pos);  // beyond the right or bottom edge
  const __m128 back = _mm_cmpgt_ps(lo, pos);  // beyond the left or top edge
  // The sign after both rules: x lanes take the later (right) rule, y lanes
  // the later (top) one.
  const __m128 negative = _mm_or_ps(_mm_and_ps(away, _mm_or_ps(_mm_andnot_ps(back, sign), xLanes)),
                                    _mm_andnot_ps(_mm_or_ps(away, back), vel));
  const __m128 turned = _mm_or_ps(_mm_andnot_ps(sign, vel), _mm_and_ps(negative, sign));
  _mm_storel_pi(reinterpret_cast<__m64*>(pos0), pos);
  _mm_storeh_pi(reinterpret_cast<__m64*>(pos1), pos);
  _mm_storel_pi(reinterpret_cast<__m64*>(vel0), turned);
  _mm_storeh_pi(reinterpret_cast<__m64*>(vel1), turned);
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
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Particle* const p = ps + i;
    MovePair(&p[0].pos.x, &p[0].velX, &p[1].pos.x, &p[1].velX, step, lo, hi, xLanes);
    MovePair(&p[2].pos.x, &p[2].velX, &p[3].pos.x, &p[3].velX, step, lo, hi, xLanes);

    const __m128 alpha = _mm_setr_ps(p[0].alpha, p[1].alpha, p[2].alpha, p[3].alpha);
    const __m128 speed =
        _mm_setr_ps(p[0].alphaSpeed, p[1].alphaSpeed, p[2].alphaSpeed, p[3].alphaSpeed);
    const __m128 a = _mm_add_ps(alpha, _mm_mul_ps(step, speed));
    const __m128 below = _mm_cmpgt_ps(alphaMin, a);
    const __m128 above = _mm_andnot_ps(below, _mm_cmpgt_ps(a, alphaMax));
    const __m128 pulsed =
        _mm_or_ps(_mm_or_ps(_mm_and_ps(below, alphaMin), _mm_and_ps(above, alphaMax)),
                  _mm_andnot_ps(_mm_or_ps(below, above), a));
    const __m128 speed2 = _mm_xor_ps(speed, _mm_and_ps(_mm_or_ps(below, above), sign));
    // ParticleColour::Of, four at a time.
    const __m128i t = _mm_cvttps_epi32(_mm_mul_ps(transparency, pulsed));
    const __m128i argb =
        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(t, _mm_set1_epi32(0xFF)), 24), rgb);
    _mm_store_ss(&p[0].alpha, pulsed);
    p[1].alpha = Lane<1>(pulsed);
    p[2].alpha = Lane<2>(pulsed);
    p[3].alpha = Lane<3>(pulsed);
    _mm_store_ss(&p[0].alphaSpeed, speed2);
    p[1].alphaSpeed = Lane<1>(speed2);
    p[2].alphaSpeed = Lane<2>(speed2);
    p[3].alphaSpeed = Lane<3>(speed2);

    const auto turn = [&](Particle& q, __m128i argbLane) {
      const __m128 m0 = _mm_load_ps(q.spin.m[0]), m1 = _mm_load_ps(q.spin.m[1]);
      const __m128 m2 = _mm_load_ps(q.spin.m[2]);
      const __m128 rightH = _mm_loadu_ps(&q.right.x);  // right, halfH
      const __m128 upC = _mm_loadu_ps(&q.up.x);        // up, argb
      _mm_storeu_ps(&q.right.x, WithLast(TurnRow(rightH, m0, m1, m2), rightH));
      // The colour goes over the last lane after the turned up.
      _mm_storeu_ps(&q.up.x, TurnRow(upC, m0, m1, m2));
      q.argb = static_cast<uint32_t>(_mm_cvtsi128_si32(argbLane));
    };
    turn(p[0], argb);
    turn(p[1], _mm_shuffle_epi32(argb, _MM_SHUFFLE(1, 1, 1, 1)));
    turn(p[2], _mm_shuffle_epi32(argb, _MM_SHUFFLE(2, 2, 2, 2)));
    turn(p[3], _mm_shuffle_epi32(argb, _MM_SHUFFLE(3, 3, 3, 3)));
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
