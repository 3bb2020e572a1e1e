#include "objects/grass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/random.h"
#include "common/simd_math.h"
#include "gfx/render_context.h"
#include "objects/view_edges.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRadiansPerDegree = 0.017453292f;

// The sway of a blade a (sin of its phase) bends it to a * amplitude + 90
// degrees: its lean (up.x) is 1 / tan(90 - a * amplitude degrees), which is
// tan(a * amplitude degrees), worked out so with the angle rounded once. A
// blade bent exactly flat (180 degrees, where that first form divides by
// tan 0) or with no finite lean keeps the last one.
struct Sway {
  float amplitude;   // degrees
  float radiansPer;  // amplitude in radians per unit of a

  explicit Sway(float amplitude)
      : amplitude(amplitude), radiansPer(amplitude * kRadiansPerDegree) {}
  bool Flat(float a) const { return a * amplitude + 90.0f == 180.0f; }
};

#ifdef PELLUCIDE_SIMD_MATH
static_assert(offsetof(Particle, drift) == offsetof(Particle, velY) + 4);

// Lane j of v.
template <int j>
float Lane(__m128 v) {
  return _mm_cvtss_f32(_mm_shuffle_ps(v, v, _MM_SHUFFLE(j, j, j, j)));
}

// How wide the bend angle a * radiansPer can be this frame (|a| <= 1).
enum class BendRange { kSmall, kQuarter, kAny };

template <BendRange kRange>
__m128 LeanOf(__m128 angle) {
  if constexpr (kRange == BendRange::kSmall) return simd::TanSmall4(angle);
  if constexpr (kRange == BendRange::kQuarter) return simd::TanQuarter4(angle);
  return simd::Tan4(angle);
}

// The grass update four blades at a time, with sin and tan from simd_math
// (so the positions may differ from libm's in the last bits). Returns how
// many blades it updated.
//
// Each block of blades goes through in three short passes (the arguments,
// the sines, the tangents and stores): a blade's work is one long chain of
// dependent steps, and the processor overlaps the chains of the next blades
// only when they come close together in the instruction stream.
template <BendRange kRange>
size_t UpdateFours(Particle* ps, size_t n, float perWidth, float localTime, const Sway& sway) {
  const __m128 time = _mm_set1_ps(localTime), along = _mm_set1_ps(perWidth);
  const __m128 perUnit = _mm_set1_ps(sway.radiansPer), amplitude = _mm_set1_ps(sway.amplitude);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 infinity = _mm_set1_ps(INFINITY), ones = _mm_set1_ps(1.0f);
  constexpr size_t kBlock = 8;           // groups of four
  constexpr size_t kPrefetchAhead = 16;  // records
  size_t i = 0;
  while (i + 4 <= n) {
    const size_t groups = std::min(kBlock, (n - i) / 4);
    __m128 sines[kBlock], drifts[kBlock];  // the arguments, then their sines
    for (size_t g = 0; g < groups; ++g) {
      const Particle* const p = ps + i + 4 * g;
      // The records a few groups on are on their way while these are worked
      // on (prefetching never faults, even past the end).
      for (int j = 0; j < 4; ++j) {
        const auto* ahead = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p + j) +
                                                          kPrefetchAhead * sizeof(Particle));
        _mm_prefetch(ahead, _MM_HINT_T0);
        _mm_prefetch(ahead + 64, _MM_HINT_T0);
      }
      const __m128 x = _mm_setr_ps(p[0].pos.x, p[1].pos.x, p[2].pos.x, p[3].pos.x);
      // velY and drift of each record in one load, then transposed.
      const auto pair = [&](int j) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p[j].velY)));
      };
      const __m128 a01 = _mm_unpacklo_ps(pair(0), pair(1));  // phase0 phase1 drift0 drift1
      const __m128 a23 = _mm_unpacklo_ps(pair(2), pair(3));
      const __m128 phase = _mm_movelh_ps(a01, a23);
      drifts[g] = _mm_movehl_ps(a23, a01);
      sines[g] = _mm_add_ps(_mm_add_ps(time, phase), _mm_mul_ps(x, along));
    }
    for (size_t g = 0; g < groups; ++g) sines[g] = simd::Sin4(sines[g]);
    for (size_t g = 0; g < groups; ++g) {
      Particle* const p = ps + i + 4 * g;
      const __m128 a = sines[g];
      const __m128 halfH = _mm_setr_ps(p[0].halfH, p[1].halfH, p[2].halfH, p[3].halfH);
      const __m128 lean = LeanOf<kRange>(_mm_mul_ps(a, perUnit));
      const __m128 rootX = _mm_sub_ps(drifts[g], _mm_mul_ps(lean, halfH));
      __m128 finite = _mm_cmplt_ps(_mm_and_ps(lean, magnitude), infinity);
      if constexpr (kRange == BendRange::kAny) {
        const __m128 bend = _mm_add_ps(_mm_mul_ps(a, amplitude), _mm_set1_ps(90.0f));
        finite = _mm_andnot_ps(_mm_cmpeq_ps(bend, _mm_set1_ps(180.0f)), finite);
      }
      if (_mm_movemask_ps(finite) == 0xF) [[likely]] {
        _mm_store_ss(&p[0].pos.x, rootX);
        p[1].pos.x = Lane<1>(rootX);
        p[2].pos.x = Lane<2>(rootX);
        p[3].pos.x = Lane<3>(rootX);
        const __m128 lo = _mm_unpacklo_ps(lean, ones), hi = _mm_unpackhi_ps(lean, ones);
        _mm_storel_pi(reinterpret_cast<__m64*>(&p[0].up.x), lo);  // lean 1
        _mm_storeh_pi(reinterpret_cast<__m64*>(&p[1].up.x), lo);
        _mm_storel_pi(reinterpret_cast<__m64*>(&p[2].up.x), hi);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&p[3].up.x), hi);
        for (int j = 0; j < 4; ++j) p[j].up.z = 0;
      } else {
        alignas(16) float l[4];
        _mm_store_ps(l, lean);
        const int set = _mm_movemask_ps(finite);
        for (int j = 0; j < 4; ++j) {
          Particle& q = p[j];
          if (set & (1 << j)) q.up = Vector3{l[j], 1, 0};
          q.pos.x = q.drift - q.up.x * q.halfH;
        }
      }
    }
    i += 4 * groups;
  }
  return i;
}

size_t UpdateFours(Particle* ps, size_t n, float perWidth, float localTime, const Sway& sway) {
  // |a| is at most 1 and a few units in the last place.
  const float widest = std::fabs(sway.radiansPer) * 1.0001f;
  if (widest <= simd::kSmallTan) {
    return UpdateFours<BendRange::kSmall>(ps, n, perWidth, localTime, sway);
  }
  if (widest <= 0.785f) return UpdateFours<BendRange::kQuarter>(ps, n, perWidth, localTime, sway);
  return UpdateFours<BendRange::kAny>(ps, n, perWidth, localTime, sway);
}
#endif

}  // namespace

DS_GrassConstructor::DS_GrassConstructor(const DS_GrassConstructor& other) = default;

void DS_GrassConstructor::SerializeFields(ItemArchive& a) {
  a.Float("bendAmplitude", bendAmplitude);
  a.BaseLevel<DS_BaseSpriteProp>(*this);
}

void DS_GrassConstructor::InitParticle(Particle& p) {
  const ViewEdges e = ViewEdges::Of(*this);
  const float x = e.L + Rand01() * (e.R - e.L);
  p.pos = Vector3{x, e.B - p.halfH, p.pos.z};
  p.drift = x;
  p.velY = Rand01() * kHalfPi;
  const float s = (Rand15() & 1) == 0 ? 1.0f : -1.0f;
  p.right = Vector3{s, 0, 0};
}

void DS_GrassConstructor::UpdateParticle(Particle& p) { UpdateParticles(&p, 1); }

void DS_GrassConstructor::UpdateParticles(Particle* ps, size_t n) {
  // The sway phase moves round once across the canvas; without a canvas
  // width the position term has no meaning and is left out.
  const float W = static_cast<float>(TheCanvasSize().width);
  const float perWidth = W != 0 ? kTwoPi / W : 0.0f;
  const float localTime = this->localTime;
  const Sway sway(bendAmplitude);
  size_t i = 0;
#ifdef PELLUCIDE_SIMD_MATH
  i = UpdateFours(ps, n, perWidth, localTime, sway);
#endif
  for (; i < n; ++i) {
    Particle& p = ps[i];
    const float a = std::sin(localTime + p.velY + p.pos.x * perWidth);
    const float lean = std::tan(a * sway.radiansPer);
    if (!sway.Flat(a) && std::isfinite(lean)) p.up = Vector3{lean, 1, 0};
    p.pos.x = p.drift - p.up.x * p.halfH;
  }
}

const RegisterItemClass<DS_GrassConstructor, DS_ABObj_Constructor> registerGrass(ObjectReaders());
