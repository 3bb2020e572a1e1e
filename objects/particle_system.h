#pragma once
// The particle system core: a sprite description with a fixed number of
// particles, initialised by InitParticle and advanced by UpdateParticle; and
// the base every kind derives through.

#include <cstdint>
#include <memory>

#include "common/checked.h"
#include "objects/base_sprite_prop.h"
#include "objects/particle.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// What UpdateColour needs of the description, taken once per frame.
struct ParticleColour {
  float transparency;  // the alpha byte of a fully opaque particle
  uint32_t rgb;        // the colour's bytes in vertex order, alpha clear

  uint32_t Of(float alpha) const {
    // Truncated as the x86 conversion does (out of range gives 0x80000000),
    // then the low byte; on x86 the instruction itself, without a branch.
#if defined(__SSE2__) || defined(_M_X64)
    const int32_t t = _mm_cvttss_si32(_mm_set_ss(transparency * alpha));
#else
    const int32_t t = TruncateToInt32(transparency * alpha);
#endif
    return (static_cast<uint32_t>(t) & 0xFFu) << 24 | rgb;
  }
};

// `a != 0 ? x : y` without a branch, for the particle loops: a branch on a
// value that changes from particle to particle is mispredicted, and
// compilers turn the plain conditional back into one. A NaN `a` gives x.
[[gnu::always_inline]] inline float ChooseIfNonZero(float a, float x, float y) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128 m = _mm_cmpneq_ss(_mm_set_ss(a), _mm_setzero_ps());
  return _mm_cvtss_f32(_mm_or_ps(_mm_and_ps(m, _mm_set_ss(x)), _mm_andnot_ps(m, _mm_set_ss(y))));
#else
  return a != 0 ? x : y;
#endif
}

// Updates particles [0, n) in order: `slow` those for which `rare` holds
// (a timer has run out, a particle is to be placed anew: whatever may draw
// or call out), `fast` the others. `rare` looks at the particle before any
// of its update. The loop of `fast` makes no call, so the frame's values stay
// in registers through it instead of being saved around every call.
template <class Rare, class Fast, class Slow>
[[gnu::always_inline]] inline void UpdateSplit(Particle* ps, size_t n, Rare rare, Fast fast,
                                               Slow slow) {
  size_t i = 0;
  while (i < n) {
    for (; i < n && !rare(ps[i]); ++i) fast(ps[i]);
    if (i < n) slow(ps[i++]);
  }
}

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
  void UpdateColour(Particle& p) const { p.argb = Colour().Of(p.alpha); }
  ParticleColour Colour() const {
    const uint32_t c = colour.value;
    return ParticleColour{static_cast<float>(transparency.result),
                          (c & 0xFFu) << 16 | ((c >> 8) & 0xFFu) << 8 | ((c >> 16) & 0xFFu)};
  }
  // Moves alpha by the twinkle speed and turns it at the range; below the
  // range a respawning kind first places the particle anew.
  void Twinkle(Particle& p, bool respawn) { Twinkle(p, respawn, TwinkleNow()); }
  // The same with the frame's step and range taken once: copies a particle
  // loop keeps in registers, where the description's own fields would be
  // read again after every store to a particle.
  struct TwinkleFrame {
    float step, alphaMin, alphaMax;
    // Whether the twinkle of `p` falls below the range this frame (where a
    // respawning kind places it anew), before any of its update.
    bool Fades(const Particle& p) const { return alphaMin > p.alpha + step * p.alphaSpeed; }
  };
  TwinkleFrame TwinkleNow() const { return {step, alphaMin, alphaMax}; }
  void Twinkle(Particle& p, bool respawn, const TwinkleFrame& f) {
    const float a = p.alpha + f.step * p.alphaSpeed;
    p.alpha = a;
    if (f.alphaMin > a) {
      if (respawn) InitParticle(p);
      p.alpha = f.alphaMin;
      p.alphaSpeed = -p.alphaSpeed;
    } else if (a > f.alphaMax) {
      p.alpha = f.alphaMax;
      p.alphaSpeed = -p.alphaSpeed;
    }
  }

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
