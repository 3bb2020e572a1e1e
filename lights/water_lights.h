#pragma once
// Two slide lights that make the whole picture look like water: the
// underwater light redraws the captured slide through a ripple effect every
// frame, and the lake light turns the bottom of the picture into a lake that
// mirrors the band above it, with bump-mapped ripples and a tinted gradient.

#include <cstdint>
#include <vector>

#include "common/guid.h"
#include "effects/underwater_fx.h"
#include "gfx/device.h"
#include "gfx/geometry.h"
#include "lights/light_2d.h"
#include "params/media_param.h"

// The whole slide under water: the slide is always captured (the light is a
// post effect), and its embedded ripple effect redraws the capture into the
// final target.
class FakeUndervater : public DS_2D_Light {
  DS_STORED_CLASS("FakeUndervater", 2);

 public:
  FakeUndervater() = default;

  void CreateDeviceObjects() override;
  void FinishFrame() override;
  void Advance(float t) override;
  bool IsPostEffect() const override { return true; }

  // The ripple drawn over the captured slide; it has no mask.
  DS_UnderwaterFX Water;
};

// --- The lake light's numbers, as plain functions of its parameters.

namespace lake {

// The reflection's side (128 << detail) stays within these: the stored detail
// is clamped to what the authoring side offers (0 to 4), then lowered until
// the device takes the texture.
inline constexpr int32_t kMaxReflectionDetail = 4;
uint32_t ReflectionSide(int32_t detail, uint32_t maxTextureSize);

// The bump-environment matrix (00, 01, 10, 11) at ripple time `t`.
struct BumpEnv {
  float m00, m01, m10, m11;
};
BumpEnv BumpMatrixAt(float t);

// An alpha in [0, 1] as the byte the quads carry (the low byte of its
// truncation, so that any stored value gives a defined byte).
uint32_t AlphaByte(float alpha);

// A Windows colour (red in the lowest byte) with an alpha byte, as ARGB.
uint32_t Argb(uint32_t windowsColour, uint32_t alpha);

}  // namespace lake

// The lake mesh's vertex: position, ripple coordinates, mirror coordinates.
struct LakeVertex {
  float x, y, z;
  float ru, rv;
  float mu, mv;
  static constexpr uint32_t kFVF = gfx::fvf::kXyz | gfx::fvf::kTex2;
};
static_assert(sizeof(LakeVertex) == 28);

class FakeLake2D : public DS_2D_Light {
  DS_STORED_CLASS("FakeLake2D", 2);

 public:
  FakeLake2D();

  void CreateDeviceObjects() override;
  void ResetDeviceObjects() override;
  void DrawBackground(int32_t arg) override;
  // Clears the depth buffer for the objects, then draws them.
  void DrawObjects(const std::vector<SceneRef<DS_ABObj>>& objects, int captures) override;
  void Advance(float t) override;
  void OnImageChanged() override;

  MediaSpeedParam Speed;                // ripple clock
  UINTSclaleTo<float> WaveScale;        // repeat of the ripple map over the lake
  UINTSclaleTo<float> LakeHeight;       // the lake's share of the picture height
  UINTSclaleTo<float> Opacity;          // the authoring tool's, for the ripple map
  UINTSclaleTo<float> TintBottom;       // tint opacity at the bottom edge
  UINTSclaleTo<float> TintFade;         // how much weaker the tint is at the horizon
  MediaParamT<unsigned int> Roughness;  // the authoring tool's, for the ripple map
  MediaParamT<unsigned int> FadeBand;   // pixels of fade above the horizon
  MediaParamT<int> ReflectionDetail;    // reflection side 128 << value
  MediaColor Tint;
  Guid MaskId;  // the ripple normal map among the document's masks
  ds_string MaskName;
  bool MaskFlag = true;

  // Runtime: the lake's geometry and textures, and this frame's bump matrix.
  DS_SimpleMesh<LakeVertex> LakeMesh;
  // The picture above the horizon: the lake, drawn opaque, covers the rest.
  // Drawn in place of the whole picture only while both hold this picture's
  // vertices.
  DS_SimpleMesh<DX_V::PT> SkyQuad;
  bool SkyQuadReady = false;
  DS_SimpleMesh<DX_V::PC> TintQuad;
  DS_SimpleMesh<DX_V::PC> FadeQuad;
  gfx::TextureRef RippleMap;
  gfx::TextureRef Reflection;
  lake::BumpEnv BumpMatrix{0, 0, 0, 0};

 private:
  void MakeReflection();
  void BuildLake();
  void SetRippleStage(gfx::GraphicsDevice& d);
};
