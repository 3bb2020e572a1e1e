#include "objects/sprite_array_obj.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "common/checked.h"
#include "gfx/scene_services.h"
#include "lights/light_2d.h"
#include "objects/particle_system.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PELLUCIDE_SSE2 1
#endif

namespace {

// Kinds compute positions from clocks and random values; a non-finite one
// must not reach the device.
inline float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

inline void Put(DX_V::PCT& out, float x, float y, float z, uint32_t color, float u, float v) {
  out.x = x;
  out.y = y;
  out.z = z;
  out.color = color;
  out.u = u;
  out.v = v;
}

// One sprite's four vertices, one value at a time.
void WriteSprite(DX_V::PCT* out, const Particle& p, float u0, float u1, float v0, float v1) {
  const float rx = p.halfW * p.right.x, ry = p.halfW * p.right.y, rz = p.halfW * p.right.z;
  const float ux = p.halfH * p.up.x, uy = p.halfH * p.up.y, uz = p.halfH * p.up.z;
  const float cx = p.pos.x - rx - ux, cy = p.pos.y - ry - uy, cz = p.pos.z - rz - uz;
  const float Rx = 2 * rx, Ry = 2 * ry, Rz = 2 * rz;
  const float Ux = 2 * ux, Uy = 2 * uy, Uz = 2 * uz;
  float x0 = cx + Ux, y0 = cy + Uy, z0 = cz + Uz;
  float x1 = cx, y1 = cy, z1 = cz;
  float x2 = cx + Rx + Ux, y2 = cy + Ry + Uy, z2 = cz + Rz + Uz;
  float x3 = cx + Rx, y3 = cy + Ry, z3 = cz + Rz;
  // A sum is non-finite when any term is (finite terms may overflow too,
  // which only costs the careful pass below).
  const float sum = ((x0 + y0) + (z0 + x1)) + ((y1 + z1) + (x2 + y2)) + ((z2 + x3) + (y3 + z3)) +
                    ((u0 + u1) + (v0 + v1));
  if (!std::isfinite(sum)) {
    for (float* f :
         {&u0, &u1, &v0, &v1, &x0, &y0, &z0, &x1, &y1, &z1, &x2, &y2, &z2, &x3, &y3, &z3}) {
      *f = Finite(*f);
    }
  }
  const uint32_t c = p.argb;
  Put(out[0], x0, y0, z0, c, u0, v1);
  Put(out[1], x1, y1, z1, c, u0, v0);
  Put(out[2], x2, y2, z2, c, u1, v1);
  Put(out[3], x3, y3, z3, c, u1, v0);
}

#ifdef PELLUCIDE_SSE2
// The same four vertices with the same arithmetic in the same order (so the
// same bits), three lanes at a time: one 16-byte store of position and
// colour and one 8-byte store of texture coordinates per vertex. A sprite
// with a non-finite value goes to WriteSprite.
static_assert(offsetof(Particle, sizeFactor) == offsetof(Particle, pos) + 12);
static_assert(offsetof(Particle, up) == offsetof(Particle, right) + 12);
static_assert(offsetof(Particle, alpha) == offsetof(Particle, up) + 12);

void WriteSpriteSse2(DX_V::PCT* out, const Particle& p, float u0, float u1, float v0, float v1) {
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // Each vector and the float after it in the record, that lane cleared.
  auto load3 = [&](const Vector3& v) { return _mm_and_ps(_mm_loadu_ps(&v.x), xyz); };
  const __m128 r = _mm_mul_ps(_mm_set1_ps(p.halfW), load3(p.right));
  const __m128 u = _mm_mul_ps(_mm_set1_ps(p.halfH), load3(p.up));
  const __m128 c1 = _mm_sub_ps(_mm_sub_ps(load3(p.pos), r), u);
  const __m128 R = _mm_add_ps(r, r), U = _mm_add_ps(u, u);
  const __m128 c0 = _mm_add_ps(c1, U);
  const __m128 c3 = _mm_add_ps(c1, R);
  const __m128 c2 = _mm_add_ps(c3, U);
  const __m128 uvA = _mm_setr_ps(u0, v1, u0, v0), uvB = _mm_setr_ps(u1, v1, u1, v0);
  // As in WriteSprite: the sum is non-finite when any value is (or overflows);
  // s - s is NaN exactly then.
  const __m128 sum =
      _mm_add_ps(_mm_add_ps(_mm_add_ps(c0, c1), _mm_add_ps(c2, c3)), _mm_add_ps(uvA, uvB));
  const __m128 zeroOrNaN = _mm_sub_ps(sum, sum);
  if (_mm_movemask_ps(_mm_cmpunord_ps(zeroOrNaN, zeroOrNaN)) != 0) [[unlikely]] {
    WriteSprite(out, p, u0, u1, v0, v1);
    return;
  }
  const __m128 colour = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, static_cast<int>(p.argb)));
  auto put = [&](DX_V::PCT& v, __m128 position) {
    _mm_storeu_ps(&v.x, _mm_or_ps(_mm_and_ps(position, xyz), colour));
  };
  put(out[0], c0);
  put(out[1], c1);
  put(out[2], c2);
  put(out[3], c3);
  _mm_storel_pi(reinterpret_cast<__m64*>(&out[0].u), uvA);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&out[1].u), uvA);
  _mm_storel_pi(reinterpret_cast<__m64*>(&out[2].u), uvB);
  _mm_storeh_pi(reinterpret_cast<__m64*>(&out[3].u), uvB);
}
#endif

}  // namespace

// ------------------------------------------------------------ ParticleGeomArray

void ParticleGeomArray::OnCountChanged(unsigned int n) {
  if (n == 0) return;
  n = CountClamped(n, 1, kMaxSprites);
  CreateVertexBuffer(4 * n);
  primitive = gfx::PrimitiveType::TriangleList;
  if (CreateIndexBuffer(6 * n)) {
    if (uint16_t* idx = LockIndices()) {
      for (uint32_t j = 0; j < n; ++j) {
        const auto b = static_cast<uint16_t>(4 * j);
        uint16_t* six = idx + 6 * j;
        six[0] = b;
        six[1] = static_cast<uint16_t>(b + 1);
        six[2] = static_cast<uint16_t>(b + 2);
        six[3] = static_cast<uint16_t>(b + 2);
        six[4] = static_cast<uint16_t>(b + 1);
        six[5] = static_cast<uint16_t>(b + 3);
      }
      UnlockIndices();
    }
  }
  primitiveCount = 2 * n;
  if (!system || particles.size() >= n) return;
  particles.reserve(n);
  while (particles.size() < n) {
    Particle record;
    system->InitBase(record);
    system->Reset(record);
    particles.push_back(record);
    system->InitParticle(particles.back());
  }
}

void ParticleGeomArray::BuildVertices() {
  if (!system) return;
  const DS_ParticleSystemCtrl& d = *system;
  const uint32_t n = CountClamped(d.count.value, 0, kMaxSprites);
  if (n == 0 || vertexCount != 4 * n || particles.size() < n) return;
  DX_V::PCT* out = Lock();
  if (!out) return;

  const bool flipV = d.flipV.value != 0;
  const bool flipH = d.flipH.value != 0;
  const bool strip = d.isStrip;
  const float w = 1.0f / static_cast<float>(CountClamped(d.frameCount, 1, UINT32_MAX));
  // A zero rate is a strip that never advances.
  const float period =
      d.frameRate == 0 ? std::numeric_limits<float>::infinity() : 1.0f / d.frameRate;
  const float now = d.localTime;

  for (uint32_t i = 0; i < n; ++i, out += 4) {
    const Particle& p = particles[i];
    float u0 = p.uRange.x, u1 = p.uRange.y;
    if (strip) {
      if (period < now - stripLastSwitch) {
        stripFrame = static_cast<int>(d.NextFrame(static_cast<unsigned>(stripFrame)));
        stripLastSwitch = now;
      } else if (stripLastSwitch > now) {
        stripLastSwitch = 0;  // the clock ran backwards
      }
      u0 = static_cast<float>(stripFrame) * w;
      // In 64 bits: a frame count near 2^32 lets the frame pass INT_MAX.
      u1 = static_cast<float>(int64_t{stripFrame} + 1) * w;
    }
    if (flipH) std::swap(u0, u1);
    float v0 = p.vRange.x, v1 = p.vRange.y;
    if (flipV) std::swap(v0, v1);

#ifdef PELLUCIDE_SSE2
    WriteSpriteSse2(out, p, u0, u1, v0, v1);
#else
    WriteSprite(out, p, u0, u1, v0, v1);
#endif
  }
  Unlock();
}

// ------------------------------------------------------------- AnimatedTexture

bool AnimatedTexture::Step(float t) {
  if (frameDurations.empty()) return false;
  if (frame >= frameDurations.size()) frame = 0;
  if (t - lastSwitch > frameDurations[frame]) {
    lastSwitch = t;
    frame = (frame + 1) % frameDurations.size();
    return true;
  }
  return false;
}

gfx::Texture* AnimatedTexture::CurrentTexture() const {
  return frame < frameTextures.size() ? frameTextures[frame].get() : nullptr;
}

// ----------------------------------------------------------- DS_SpriteArrayObj

DS_SpriteArrayObj::DS_SpriteArrayObj(std::unique_ptr<DS_ParticleSystemCtrl> copy)
    : DS_ABObj(std::move(copy)) {
  if (!description) return;
  DS_ParticleSystemCtrl& d = System();
  system = &d;
  if (DocResources* res = TheDocResManager()) {
    const TextureSet& set =
        d.imageSource == 1 ? res->GetLibrarySequence(d.image) : res->GetTextureSet(d.image);
    frameTextures = set.frames;
    frameDurations = set.durations;
    imageWidth = set.width;
    imageHeight = set.height;
    // An unusable ratio (an image of no size) gives square frames.
    imageAspect = std::isfinite(set.ratio) && set.ratio > 0 ? set.ratio : 1.0f;
  }
  d.imageAspect = imageAspect;
  bindings.Bind(d.count, static_cast<ParticleGeomArray*>(this), &ParticleGeomArray::OnCountChanged);
  if (!d.overlayImage.path.empty()) {
    if (DocResources* res = TheDocResManager()) {
      const TextureSet& overlay = res->GetTextureSet(d.overlayImage);
      if (!overlay.frames.empty()) overlayTexture = overlay.frames.front();
    }
  }
}

DS_SpriteArrayObj::~DS_SpriteArrayObj() {
  // The overlay, then the description (its count parameter detaches the
  // count handler), then the geometry with the base classes.
  overlayTexture.reset();
  description.reset();
  system = nullptr;
}

DS_ParticleSystemCtrl& DS_SpriteArrayObj::System() const {
  return static_cast<DS_ParticleSystemCtrl&>(*description);
}

void DS_SpriteArrayObj::Update(float t) {
  if (!system) return;
  DS_ParticleSystemCtrl& d = *system;
  d.Tick(t);
  // Surplus records beyond `count` keep moving too.
  for (size_t i = 0; i < particles.size(); ++i) d.UpdateParticle(particles[i]);
  const bool changed = Step(d.localTime);
  if (d.rebuildOnFrameOnly.value == 0 || changed) BuildVertices();
}

void DS_SpriteArrayObj::Draw(DS_2D_Light& renderer) {
  if (!system) return;
  renderer.DrawTexturedMesh(*this, CurrentTexture(), overlayTexture.get(),
                            system->blendMode.value == 1);
}

void DS_SpriteArrayObj::ApplyViewRect() {
  if (system) system->ApplyViewRect();
}

bool DS_SpriteArrayObj::HitTest(float x, float y) const { return system && system->HitTest(x, y); }
