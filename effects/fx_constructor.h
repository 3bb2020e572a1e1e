#pragma once
// Screen effects: scene objects whose whole look is a compiled effect of the
// document, drawn over the picture through the slide's light. The description
// base keeps the shared stored fields (the effect clock, the scene-copy
// switch, the effect link, the texture scale, the grid quad, the mask), the
// runtime object DS_BrushObj drives a clone of it, and the shared drawing
// routines set the common effect parameters and hand the geometry to the light.

#include <cstdint>
#include <memory>

#include "common/guid.h"
#include "doc/file_link.h"
#include "gfx/device.h"
#include "gfx/geometry.h"
#include "objects/ab_obj.h"
#include "objects/ab_obj_constructor.h"
#include "params/media_param.h"

class DS_2D_Light;

// A scaled parameter as stored: its authored value (one UInt). Loading brings
// the result up to date at once, so a loaded description computes with the
// values it read.
void ScaledField(ItemArchive& a, const char* name, UINTSclaleTo<float>& param);

// `result` unless it is zero or not finite; then the result of the smallest
// authored value above zero (offset + scale), or 1 if that is no divisor either.
float ScaledDivisor(const UINTSclaleTo<float>& param);

// The part of a mask that lets anything through, in texture coordinates:
// its texels whose red byte is not 0, widened by the reach of a linear
// filter and one texel more. Not `found` when no texel is set or the pixels
// cannot be read.
struct MaskReach {
  bool found = false;
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  float Area() const { return (u1 - u0) * (v1 - v0); }
};
// Of `width` x `height` 32-bit pixels (bytes blue, green, red, alpha) in
// rows `pitch` bytes apart.
MaskReach MaskReachOfPixels(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch);
// Of a texture's level 0, read by locking it: only 32-bit pixels are read.
MaskReach MaskReachOf(gfx::Texture* mask);

class DS_FX_Constructor : public DS_ABObj_Constructor {
  DS_STORED_BASE("DS_FX_Constructor", 3);

 public:
  DS_FX_Constructor();
  DS_FX_Constructor(const DS_FX_Constructor& other);
  ~DS_FX_Constructor() override = default;

  // A DS_BrushObj holding a clone, which gets the effect and the mask of
  // the document resources.
  std::unique_ptr<DS_ABObj> CreateObject() override;
  // A new mask identity (authoring only).
  void RenewIdentity() override;

  // Fetches the effect of EffectLink, then takes `mask`.
  virtual void LoadEffect(gfx::TextureRef mask);
  virtual void DrawShadow(DS_2D_Light& /*target*/) {}
  // Fills the grid from Quad (texture coordinates: canvas fractions).
  virtual void BuildQuad();
  virtual gfx::TextureRef GetMask() const { return MaskTexture; }
  // Advances the effect clock; `t` is the scene time in seconds.
  virtual void Update(float t);
  virtual void Draw(DS_2D_Light& renderer) = 0;
  virtual void SetMask(gfx::TextureRef texture);
  virtual std::unique_ptr<DS_FX_Constructor> Clone() const = 0;

  // The effect time.
  float EffectTime() const { return Speed.localTime; }
  // The divisor of "Scale": the TexScale result, never zero.
  float TexScaleDivisor() const { return ScaledDivisor(TexScale); }

  MediaSpeedParam Speed{0, 1.0f, 0.0f};
  MediaParamT<int> AsEffect{0};
  DS_HLSLEffectFile EffectLink;
  UINTSclaleTo<float> TexScale{50, 0.02f, 0.0f};
  MediaQuad Quad;
  MediaParamTB<int> Extra{0};
  Guid MaskId;
  ds_string MaskName;
  bool MaskFlag = true;

  // Runtime only.
  gfx::TextureRef MaskTexture;
  gfx::EffectRef Effect;
  DS_IndexedMesh<DX_V::PT> Grid;
  uint32_t GridColumns = 0, GridRows = 0;
  // Where the mask lets anything through (read when the mask is set, for
  // effects with a MaskedLibraryEffect), and that part of the picture as a
  // quad like the background quad.
  MaskReach Reach;
  DS_SimpleMesh<DX_V::PT> ReachQuad;

 protected:
  // The library effect (stamp) whose "Main" and "MainFX" leave every pixel
  // where the mask is 0 as the picture is: "Main" blends by the mask, and
  // "MainFX" mixes the moved copy with the unmoved one by it. Linked to that
  // library effect, DrawEffect draws the effect over the mask's reach only,
  // and for "MainFX" the plain scene copy under it. 0: none.
  int64_t MaskedLibraryEffect = 0;

  // The canvas aspect (width / height) of the renderer; false when the
  // canvas has no size, and then nothing is to be drawn.
  static bool Aspect(const DS_2D_Light& renderer, float& aspect);
  // Technique by AsEffect, "Scale", "Mask", "Background"; then the
  // background quad once per pass. Nothing without an effect or a canvas.
  void DrawEffect(DS_2D_Light& renderer);
  // "Scale" (four floats), the two textures, then the technique by AsEffect;
  // draws nothing. False when there is nothing to draw with.
  bool SetCentralCommon(DS_2D_Light& renderer);
  // "Main" on the grid, or "MainFX" on the background quad.
  void DrawEffectOnGrid(DS_2D_Light& renderer);
  // DrawEffect's draw when only the mask's reach can differ from the
  // picture; false when it does not apply (nothing drawn then).
  bool DrawOverMaskReach(DS_2D_Light& renderer, gfx::Texture* scene);
  // A regular grid of columns x rows cells as an indexed triangle list.
  void MakeGrid(uint32_t columns, uint32_t rows);
  // Spreads the four corners bilinearly over the grid's vertices.
  void FillGrid(const DX_V::PT& c1, const DX_V::PT& c2, const DX_V::PT& c3, const DX_V::PT& c4);
};

// The runtime object of every screen effect.
class DS_BrushObj final : public DS_ABObj {
 public:
  explicit DS_BrushObj(std::unique_ptr<DS_FX_Constructor> clone);

  void Draw(DS_2D_Light& renderer) override;
  void Update(float t) override;
  void ApplyViewRect() override {}
  void DrawShadow(DS_2D_Light& target);
  // The effect reads the scene copy, and the object is visible.
  bool NeedsSceneTexture() const override;

  DS_FX_Constructor& Fx() const { return *fx_; }

 private:
  DS_FX_Constructor* fx_;  // the description, owned through `description`
};

// Loading helpers shared by the effect classes.
namespace fx_detail {
// The canvas size of the shared canvas record, or 0 when it has none.
float CanvasWidth();
float CanvasHeight();
// a / b, or 0 when b is 0.
float Fraction(float a, float b);
}  // namespace fx_detail
