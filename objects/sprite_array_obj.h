#pragma once
// Particle geometry and the runtime object of every sprite particle system:
// camera-facing textured quads in one vertex buffer and one index buffer.

#include <memory>
#include <vector>

#include "gfx/alpha_outline.h"
#include "gfx/device.h"
#include "gfx/geometry.h"
#include "objects/ab_obj.h"
#include "objects/particle.h"
#include "params/media_control.h"

class DS_ParticleSystemCtrl;

// The particle records and their quads. A few large sprites of a texture
// that shows only inside an outline are drawn as that polygon instead (the
// same pixels, fewer blended): `outline.count` vertices and a fan of
// triangles each.
class ParticleGeomArray : public DS_SpriteArrayT<DX_V::PCT> {
 public:
  // 16-bit indices reach 65536 vertices: larger counts are drawn as this many.
  static constexpr unsigned int kMaxSprites = 16384;
  // Outlines pay where pixels cost more than vertices: for at most this many
  // sprites (the many small sprites of a busy kind are built faster as
  // quads)...
  static constexpr unsigned int kMaxOutlinedSprites = 256;
  // ...whose longest side may reach this many pixels.
  static constexpr float kMinOutlinedSide = 64;

  // Remakes the buffers for `n` sprites and grows the particle list to `n`
  // (never shrinks it). 0 leaves everything as it was.
  void OnCountChanged(unsigned int n);
  // Rewrites the vertices of the first `count` particles, when the buffer
  // was made for that count.
  void BuildVertices();

  // Takes the outline the sprites' textures show within (empty: none) and
  // remakes the buffers when that changes how the sprites are drawn.
  void SetOutline(const gfx::AlphaOutline& o);
  // Whether the sprites of the current buffers are drawn as the outline.
  bool Outlined() const { return outlined_; }
  // The vertices of one sprite in the current buffers.
  uint32_t SpriteCorners() const { return outlined_ ? outline.count : 4; }
  // Whether the description's sprites are large enough, and drawn from the
  // whole texture, for an outline to pay (the count aside).
  bool OutlineMayPay() const;

 protected:
  // The description's count when the buffer and the records were made for
  // it, else 0 (nothing to build).
  uint32_t BuildableCount() const;
  // The vertices of records [begin, end) of a description without a strip,
  // into `out`, the locked buffer.
  void WriteSprites(DX_V::PCT* out, uint32_t begin, uint32_t end) const;
  // Whether `n` sprites are to be drawn as the outline.
  bool OutlinePays(uint32_t n) const;

 public:
  DS_ParticleSystemCtrl* system = nullptr;  // the description copy (not owned here)
  std::vector<Particle> particles;
  float stripLastSwitch = 0;
  int stripFrame = 0;
  // Where the texture (and the overlay) may show, in texture coordinates.
  gfx::AlphaOutline outline;
  ParamBindings bindings;

 private:
  bool outlined_ = false;
};

// The image animation that picks the current texture.
class AnimatedTexture : public ParticleGeomArray {
 public:
  // Advances the frame at local time `t`; true when it changed.
  bool Step(float t);
  // The texture of the current frame; null when the image has none.
  gfx::Texture* CurrentTexture() const;

  std::vector<gfx::TextureRef> frameTextures;
  std::vector<float> frameDurations;
  uint32_t imageWidth = 0, imageHeight = 0;
  float imageAspect = 1;
  size_t frame = 0;
  float lastSwitch = 0;
};

class DS_SpriteArrayObj : public DS_ABObj, public AnimatedTexture {
 public:
  explicit DS_SpriteArrayObj(std::unique_ptr<DS_ParticleSystemCtrl> copy);
  ~DS_SpriteArrayObj() override;

  void Draw(DS_2D_Light& renderer) override;
  void Update(float t) override;
  void ApplyViewRect() override;
  bool HitTest(float x, float y) const override;

  DS_ParticleSystemCtrl& System() const;

  gfx::TextureRef overlayTexture;
  int markerState = 0;
};
