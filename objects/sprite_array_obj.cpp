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
// same bits), three lanes at a time, written as six 16-byte stores.
// Each vector is loaded with the float after it in the record.
static_assert(offsetof(Particle, halfW) == offsetof(Particle, pos) + 12);
static_assert(offsetof(Particle, halfH) == offsetof(Particle, right) + 12);
static_assert(offsetof(Particle, argb) == offsetof(Particle, up) + 12);
static_assert(sizeof(DX_V::PCT) == 24 && offsetof(DX_V::PCT, color) == 12 &&
              offsetof(DX_V::PCT, u) == 16);

static_assert(offsetof(Particle, vRange) == offsetof(Particle, uRange) + 8);

// Texture coordinates (u0 v1 u0 v0) and (u1 v1 u1 v0) of the four vertices.
struct SpriteUv {
  __m128 a, b;
};

inline SpriteUv UvOf(float u0, float u1, float v0, float v1) {
  return {_mm_setr_ps(u0, v1, u0, v0), _mm_setr_ps(u1, v1, u1, v0)};
}

inline bool AnyNaN(__m128 v) { return _mm_movemask_ps(_mm_cmpunord_ps(v, v)) != 0; }
// False when some lane of `sum` is not finite: s - s is NaN exactly then.
inline bool SumFinite(__m128 sum) { return !AnyNaN(_mm_sub_ps(sum, sum)); }
inline bool UvFinite(SpriteUv uv) { return SumFinite(_mm_add_ps(uv.a, uv.b)); }

// Returns c0 + c2 of the corners: not finite when some corner value is not
// (or the two overflow). c0 is c1 + U and c2 is c3 + U, so a non-finite c1
// or c3 makes c0 or c2 non-finite too; a non-finite half extent puts a NaN
// in the fourth lanes.
[[gnu::always_inline]] inline __m128 WriteSpriteSse2(DX_V::PCT* out, const Particle& p,
                                                     SpriteUv uv) {
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  // Each vector with the float after it in the record: pos and halfW,
  // right and halfH, up and the colour.
  const __m128 posW = _mm_loadu_ps(&p.pos.x);
  const __m128 rightH = _mm_loadu_ps(&p.right.x);
  const __m128 upC = _mm_loadu_ps(&p.up.x);
  // With the fourth lanes of the axes cleared, the fourth lanes of r, u and
  // so of every corner are +0 (x - x and 0 + -0 are +0) while the half
  // extents are finite: the colour is or-ed in without clearing them again.
  const __m128 r =
      _mm_mul_ps(_mm_shuffle_ps(posW, posW, _MM_SHUFFLE(3, 3, 3, 3)), _mm_and_ps(rightH, xyz));
  const __m128 u =
      _mm_mul_ps(_mm_shuffle_ps(rightH, rightH, _MM_SHUFFLE(3, 3, 3, 3)), _mm_and_ps(upC, xyz));
  const __m128 c1 = _mm_sub_ps(_mm_sub_ps(_mm_and_ps(posW, xyz), r), u);
  const __m128 R = _mm_add_ps(r, r), U = _mm_add_ps(u, u);
  const __m128 c0 = _mm_add_ps(c1, U);
  const __m128 c3 = _mm_add_ps(c1, R);
  const __m128 c2 = _mm_add_ps(c3, U);
  const __m128 colour = _mm_andnot_ps(xyz, upC);
  const __m128 p0 = _mm_or_ps(c0, colour);  // x y z colour
  const __m128 p1 = _mm_or_ps(c1, colour);
  const __m128 p2 = _mm_or_ps(c2, colour);
  const __m128 p3 = _mm_or_ps(c3, colour);
  // With the buffer's 16-byte alignment no store crosses a cache line.
  float* f = &out[0].x;
  _mm_storeu_ps(f, p0);
  _mm_storeu_ps(f + 4, _mm_movelh_ps(uv.a, p1));                            // u0 v1 | x y
  _mm_storeu_ps(f + 8, _mm_shuffle_ps(p1, uv.a, _MM_SHUFFLE(3, 2, 3, 2)));  // z colour | u0 v0
  _mm_storeu_ps(f + 12, p2);
  _mm_storeu_ps(f + 16, _mm_movelh_ps(uv.b, p3));
  _mm_storeu_ps(f + 20, _mm_shuffle_ps(p3, uv.b, _MM_SHUFFLE(3, 2, 3, 2)));
  return _mm_add_ps(c0, c2);
}

// One sprite whose values may not be finite.
void WriteSpriteChecked(DX_V::PCT* out, const Particle& p, float u0, float u1, float v0, float v1) {
  const SpriteUv uv = UvOf(u0, u1, v0, v1);
  const __m128 corners = WriteSpriteSse2(out, p, uv);
  if (!SumFinite(_mm_add_ps(corners, _mm_add_ps(uv.a, uv.b)))) [[unlikely]] {
    WriteSprite(out, p, u0, u1, v0, v1);
  }
}

// Sprites [begin, end) with the texture coordinates `uv`, made of the range
// `range` (u0 u1 v0 v1 as the record holds them). False, after writing them,
// when a sprite's range differs from it in a lane of `lanes` (a movemask:
// 3 the u lanes, 12 the v lanes) or some value is not finite: the sprites
// are then written again one by one.
bool WriteShared(DX_V::PCT* out, const Particle* ps, uint32_t begin, uint32_t end, SpriteUv uv,
                 __m128i range, int lanes) {
  // The corner sums of all sprites: non-finite when one sprite's is (or when
  // they overflow together, which only costs the careful pass). The ranges
  // are compared as bits, so that -0 is not taken for 0.
  __m128 check = _mm_setzero_ps();
  __m128i same = _mm_set1_epi32(-1);
  // Four sprites an iteration: less loop work for each (measured).
#pragma GCC unroll 4
  for (uint32_t i = begin; i < end; ++i) {
    const Particle& p = ps[i];
    check = _mm_add_ps(check, WriteSpriteSse2(out + 4 * i, p, uv));
    const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.uRange.x));
    same = _mm_and_si128(same, _mm_cmpeq_epi32(q, range));
  }
  return (_mm_movemask_ps(_mm_castsi128_ps(same)) & lanes) == lanes && SumFinite(check);
}

inline __m128i RangeOf(const Particle& p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&p.uRange.x));
}
#else
void WriteSpriteChecked(DX_V::PCT* out, const Particle& p, float u0, float u1, float v0, float v1) {
  WriteSprite(out, p, u0, u1, v0, v1);
}
#endif

// Sprites [begin, end), each with the texture coordinates `coordinates`
// gives it (u0, u1, v0, v1). The kinds give a run one range, so the first
// sprite's coordinates serve the whole run in the fast loop, which only
// checks that they do in the lanes `lanes` of the records' ranges (15 all,
// 12 the v lanes); a run with another range, or with a value that is not
// finite (a NaN only arises from a fault), is written again one sprite at
// a time.
template <class Coordinates>
void WriteRun(DX_V::PCT* out, const Particle* ps, uint32_t begin, uint32_t end,
              [[maybe_unused]] int lanes, const Coordinates& coordinates) {
  if (begin >= end) return;
  float u0, u1, v0, v1;
#ifdef PELLUCIDE_SSE2
  coordinates(ps[begin], u0, u1, v0, v1);
  const SpriteUv uv = UvOf(u0, u1, v0, v1);
  if (UvFinite(uv) && WriteShared(out, ps, begin, end, uv, RangeOf(ps[begin]), lanes)) return;
#endif
  for (uint32_t i = begin; i < end; ++i) {
    coordinates(ps[i], u0, u1, v0, v1);
    WriteSpriteChecked(out + 4 * i, ps[i], u0, u1, v0, v1);
  }
}

// One sprite as the polygon of `m` corners (a fan from the first): its quad
// in the fan's order, the last corner repeated (empty triangles).
void WriteQuadAsPolygon(DX_V::PCT* out, uint32_t m, const Particle& p, float u0, float u1, float v0,
                        float v1) {
  DX_V::PCT q[4];
  WriteSprite(q, p, u0, u1, v0, v1);
  out[0] = q[1];                                   // u0 v0
  out[1] = q[3];                                   // u1 v0
  out[2] = q[2];                                   // u1 v1
  for (uint32_t k = 3; k < m; ++k) out[k] = q[0];  // u0 v1
}

// One sprite drawn from the whole texture as the outline: each corner at
// its place in the quad, with the quad's arithmetic (the quad's own corners
// come out as the quad has them). A sprite with another texture range, or
// with a value that is not finite, is drawn as its quad.
void WriteOutlined(DX_V::PCT* out, const gfx::AlphaOutline& o, const Particle& p, float u0,
                   float u1, float v0, float v1) {
  const uint32_t m = o.count;
  const bool wholeU = (u0 == 0 && u1 == 1) || (u0 == 1 && u1 == 0);
  const bool wholeV = (v0 == 0 && v1 == 1) || (v0 == 1 && v1 == 0);
  if (!wholeU || !wholeV) {
    WriteQuadAsPolygon(out, m, p, u0, u1, v0, v1);
    return;
  }
  const float rx = p.halfW * p.right.x, ry = p.halfW * p.right.y, rz = p.halfW * p.right.z;
  const float ux = p.halfH * p.up.x, uy = p.halfH * p.up.y, uz = p.halfH * p.up.z;
  const float cx = p.pos.x - rx - ux, cy = p.pos.y - ry - uy, cz = p.pos.z - rz - uz;
  const float Rx = 2 * rx, Ry = 2 * ry, Rz = 2 * rz;
  const float Ux = 2 * ux, Uy = 2 * uy, Uz = 2 * uz;
  // The texture coordinate s lies at a = s along R, or 1 - s when flipped.
  const bool flipU = u0 != 0, flipV = v0 != 0;
  float sum = 0;
  for (uint32_t k = 0; k < m; ++k) {
    const float s = o.corners[k].x, t = o.corners[k].y;
    const float a = flipU ? 1 - s : s, b = flipV ? 1 - t : t;
    const float x = (cx + a * Rx) + b * Ux, y = (cy + a * Ry) + b * Uy, z = (cz + a * Rz) + b * Uz;
    Put(out[k], x, y, z, p.argb, s, t);
    sum += (x + y) + z;
  }
  if (!std::isfinite(sum)) WriteQuadAsPolygon(out, m, p, u0, u1, v0, v1);
}

}  // namespace

// ------------------------------------------------------------ ParticleGeomArray

bool ParticleGeomArray::OutlineMayPay() const {
  if (!system || system->isStrip) return false;
  const float longest = static_cast<float>(system->spriteSize.value) *
                        std::max(std::fabs(system->sizeMin), std::fabs(system->sizeMax));
  return longest >= kMinOutlinedSide;  // false for a NaN
}

bool ParticleGeomArray::OutlinePays(uint32_t n) const {
  // A sprite that cannot take the outline is drawn as its quad within the
  // polygon's vertices: there must be four at least.
  return outline.count >= 4 && n <= kMaxOutlinedSprites &&
         size_t{n} * outline.count <= size_t{UINT16_MAX} + 1 && OutlineMayPay();
}

void ParticleGeomArray::SetOutline(const gfx::AlphaOutline& o) {
  outline = o;
  if (!system) return;
  const uint32_t n = CountClamped(system->count.value, 0, kMaxSprites);
  if (n != 0 && (OutlinePays(n) || outlined_)) OnCountChanged(n);
}

void ParticleGeomArray::OnCountChanged(unsigned int n) {
  if (n == 0) return;
  n = CountClamped(n, 1, kMaxSprites);
  outlined_ = OutlinePays(n);
  const uint32_t m = SpriteCorners();
  // Rewritten every frame: dynamic, so that a lock never waits for the device.
  CreateDynamicVertexBuffer(m * n);
  primitive = gfx::PrimitiveType::TriangleList;
  if (outlined_) {
    // A fan of triangles from each polygon's first corner.
    if (CreateIndexBuffer(3 * (m - 2) * n)) {
      if (uint16_t* idx = LockIndices()) {
        for (uint32_t j = 0; j < n; ++j) {
          const uint32_t b = m * j;
          for (uint32_t k = 1; k + 1 < m; ++k) {
            *idx++ = static_cast<uint16_t>(b);
            *idx++ = static_cast<uint16_t>(b + k);
            *idx++ = static_cast<uint16_t>(b + k + 1);
          }
        }
        UnlockIndices();
      }
    }
    primitiveCount = (m - 2) * n;
  } else if (CreateIndexBuffer(6 * n)) {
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
  if (!outlined_) primitiveCount = 2 * n;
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

uint32_t ParticleGeomArray::BuildableCount() const {
  if (!system) return 0;
  const uint32_t n = CountClamped(system->count.value, 0, kMaxSprites);
  if (n == 0 || vertexCount != SpriteCorners() * n || particles.size() < n) return 0;
  return n;
}

void ParticleGeomArray::WriteSprites(DX_V::PCT* out, uint32_t begin, uint32_t end) const {
  // Each sprite's texture range is its own, the flips are the same for all.
  const bool flipV = system->flipV.value != 0;
  const bool flipH = system->flipH.value != 0;
  if (outlined_) {
    const uint32_t m = outline.count;
    for (uint32_t i = begin; i < end; ++i) {
      const Particle& p = particles[i];
      float u0 = p.uRange.x, u1 = p.uRange.y, v0 = p.vRange.x, v1 = p.vRange.y;
      if (flipH) std::swap(u0, u1);
      if (flipV) std::swap(v0, v1);
      WriteOutlined(out + size_t{m} * i, outline, p, u0, u1, v0, v1);
    }
    return;
  }
  WriteRun(out, particles.data(), begin, end, 15,
           [&](const Particle& p, float& u0, float& u1, float& v0, float& v1) {
             u0 = p.uRange.x, u1 = p.uRange.y, v0 = p.vRange.x, v1 = p.vRange.y;
             if (flipH) std::swap(u0, u1);
             if (flipV) std::swap(v0, v1);
           });
}

void ParticleGeomArray::BuildVertices() {
  const uint32_t n = BuildableCount();
  if (n == 0) return;
  DX_V::PCT* out = Lock();
  if (!out) return;
  const DS_ParticleSystemCtrl& d = *system;
  if (!d.isStrip) {
    WriteSprites(out, 0, n);
    Unlock();
    return;
  }

  const bool flipV = d.flipV.value != 0;
  const bool flipH = d.flipH.value != 0;
  const float w = 1.0f / static_cast<float>(CountClamped(d.frameCount, 1, UINT32_MAX));
  // A zero rate is a strip that never advances.
  const float period =
      d.frameRate == 0 ? std::numeric_limits<float>::infinity() : 1.0f / d.frameRate;
  const float now = d.localTime;
  const auto coordinates = [&](const Particle& p, float& u0, float& u1, float& v0, float& v1) {
    u0 = static_cast<float>(stripFrame) * w;
    // In 64 bits: a frame count near 2^32 lets the frame pass INT_MAX.
    u1 = static_cast<float>(int64_t{stripFrame} + 1) * w;
    if (flipH) std::swap(u0, u1);
    v0 = p.vRange.x, v1 = p.vRange.y;
    if (flipV) std::swap(v0, v1);
  };
  // A strip: the strip clock is asked for every sprite (a negative rate
  // switches, and may draw, for each of them). Once asking it changes
  // nothing, it changes nothing for the sprites after: they share a frame.
  uint32_t i = 0;
  while (i < n) {
    const Particle& p = particles[i];
    bool stepped = true;
    if (period < now - stripLastSwitch) {
      stripFrame = static_cast<int>(d.NextFrame(static_cast<unsigned>(stripFrame)));
      stripLastSwitch = now;
    } else if (stripLastSwitch > now) {
      stripLastSwitch = 0;  // the clock ran backwards
    } else {
      stepped = false;
    }
    float u0, u1, v0, v1;
    coordinates(p, u0, u1, v0, v1);
    if (outlined_) {
      WriteOutlined(out + size_t{outline.count} * i, outline, p, u0, u1, v0, v1);
    } else {
      WriteSpriteChecked(out + 4 * i, p, u0, u1, v0, v1);
    }
    ++i;
    if (!stepped) break;
  }
  if (outlined_) {
    // Made as a polygon before the description became a strip: its frames
    // are drawn as quads.
    for (; i < n; ++i) {
      float u0, u1, v0, v1;
      coordinates(particles[i], u0, u1, v0, v1);
      WriteOutlined(out + size_t{outline.count} * i, outline, particles[i], u0, u1, v0, v1);
    }
  }
  // The strip gives the u coordinates: only the v lanes come from the records.
  WriteRun(out, particles.data(), i, n, 12, coordinates);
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
  // Where the sprites may show: read once from the textures, when the
  // sprites are large enough for it to matter. The overlay is drawn with
  // the same polygons.
  if (OutlineMayPay() && !frameTextures.empty()) {
    gfx::AlphaReach reach = gfx::AlphaReachOf(frameTextures.front().get());
    for (size_t i = 1; i < frameTextures.size(); ++i)
      reach = gfx::Union(reach, gfx::AlphaReachOf(frameTextures[i].get()));
    if (!d.overlayImage.path.empty())
      reach = gfx::Union(reach, gfx::AlphaReachOf(overlayTexture.get()));
    SetOutline(gfx::OutlineOf(reach));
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
  const bool changed = Step(d.localTime);
  // A reset took the vertices with the buffer: built again now, whatever the image does.
  const bool build = d.rebuildOnFrameOnly.value == 0 || changed || VertexBufferLost();
  // Surplus records beyond `count` keep moving too.
  Particle* const ps = particles.data();
  const size_t all = particles.size();
  // Without a strip, whose clock may draw while the vertices are written,
  // each run of records is written out while it is still in the cache.
  const uint32_t n = build && !d.isStrip ? BuildableCount() : 0;
  DX_V::PCT* out = n != 0 ? Lock() : nullptr;
  if (!out) {
    d.UpdateParticles(ps, all);
    if (build) BuildVertices();
    return;
  }
  constexpr size_t kRun = 128;
  for (size_t i = 0; i < all; i += kRun) {
    const size_t end = std::min(all, i + kRun);
    d.UpdateParticles(ps + i, end - i);
    if (i < n)
      WriteSprites(out, static_cast<uint32_t>(i), static_cast<uint32_t>(std::min<size_t>(end, n)));
  }
  Unlock();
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
