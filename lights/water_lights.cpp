/*
 * Runs two slide lights that turn the picture into water. The underwater light ends the scene
 * capture when the frame finishes and lets its embedded effect draw the result. The lake light
 * prepares its work when the picture changes: it copies the picture into a square reflection
 * texture and computes the lake, sky, tint and fade vertices. Each frame, Advance stores a new
 * bump matrix, which DrawBackground sends to the device before drawing the lake between the
 * picture and the tint. Vertex buffers have to exist before the picture-change step fills them,
 * and the texture stages are shared with other drawing, so DrawBackground sets them again before
 * each use.
 */
#include "lights/water_lights.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/checked.h"
#include "effects/fx_constructor.h"
#include "effects/water_math.h"
#include "gfx/render_context.h"
#include "gfx/scene_services.h"
#include "gfx/state_recipes.h"
#include "params/param_fields.h"

using gfx::RenderState;
using gfx::SamplerState;
using gfx::TextureArg;
using gfx::TextureOp;
using gfx::TextureStageState;

namespace {

const RegisterItemClass<FakeLake2D, DS_2D_Light> registerLake(LightReaders());
const RegisterItemClass<FakeUndervater, DS_2D_Light> registerUnderwater(LightReaders());

uint32_t U(auto v) { return static_cast<uint32_t>(v); }
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }

// All three values are stored before OnParamChanged is called, so the notification finds value,
// scale and offset already consistent.
void SetUp(UINTSclaleTo<float>& p, unsigned int value, float scale, float offset = 0.0f) {
  p.value = value;
  p.scale = scale;
  p.offset = offset;
  p.OnParamChanged(nullptr);
}

}  // namespace

// ------------------------------------------------------------------ numbers

namespace lake {

// Detail 4 asks for 128 << 4 = 2048; on a device limited to 1024 the loop stops at detail 3, which
// gives 1024. The result never drops below 128, even if the device's limit is smaller.
uint32_t ReflectionSide(int32_t detail, uint32_t maxTextureSize) {
  int32_t d = std::clamp(detail, 0, kMaxReflectionDetail);
  while (d > 0 && (128u << d) > maxTextureSize) --d;
  return 128u << d;
}

BumpEnv BumpMatrixAt(float t) {
  const Vector4 m = water::BumpTransform(t, 0.04f);
  return {m.x, m.y, m.z, m.w};
}

uint32_t AlphaByte(float alpha) {
  return static_cast<uint32_t>(TruncateToInt32(alpha * 255.0f)) & 0xFFu;
}

// Swaps red and blue and ignores the colour's top byte. The constructor's tint 0x00408000 with
// alpha 0x3F becomes 0x3F008040.
uint32_t Argb(uint32_t windowsColour, uint32_t alpha) {
  const uint32_t r = windowsColour & 0xFF, g = (windowsColour >> 8) & 0xFF,
                 b = (windowsColour >> 16) & 0xFF;
  return (alpha << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace lake

// --------------------------------------------------------- underwater light

void FakeUndervater::SerializeFields(ItemArchive& a) {
  if (a.Version() < 2) {
    // The first version kept only a speed, at twice the ripple's own scale.
    uint32_t s = Water.Speed.value << 1;
    // Serves both directions: saving writes the doubled speed, loading replaces s and halves it,
    // so a stored 100 becomes 50.
    a.UInt("s", s);
    if (a.Loading()) Water.Speed.SetValue(s >> 1);
  } else if (a.Loading()) {
    DS_UnderwaterFX loaded;
    a.Section("Water", loaded);
    Water.CopyFrom(loaded);
  } else {
    a.Section("Water", Water);
  }
  a.BaseLevel<DS_2D_Light>(*this);
}

void FakeUndervater::CreateDeviceObjects() {
  DS_2D_Light::CreateDeviceObjects();
  Water.LoadEffect(nullptr);
}

void FakeUndervater::FinishFrame() {
  // The capture has to end before the ripple is drawn: Water receives this light, whose
  // GetSceneTexture returns the texture stored here.
  SceneTexture = EndSceneCapture(false);
  Water.Draw(*this);
  TheRenderContext().DrawBorders();
}

void FakeUndervater::Advance(float t) {
  // DS_2D_Light::Advance is not called, so a step added there does not reach this light. The same
  // holds for the lake's Advance.
  Camera.Advance(t);
  Water.Update(t);
}

// --------------------------------------------------------------- lake light

FakeLake2D::FakeLake2D()
    : Roughness(25), FadeBand(7), ReflectionDetail(1), Tint(0x00408000), MaskId(NewGuid()) {
  SetUp(Speed, 50, 0.02f);
  SetUp(WaveScale, 100, 0.01f);
  SetUp(LakeHeight, 25, -0.005f, 0.5f);
  SetUp(Opacity, 100, 0.01f);
  SetUp(TintBottom, 31, 0.008f);
  SetUp(TintFade, 58, 0.01f);
  // Matches the six vertices BuildLake writes and the two-triangle list that DrawBackground draws.
  LakeMesh.primitive = gfx::PrimitiveType::TriangleList;
}

void FakeLake2D::SerializeFields(ItemArchive& a) {
  // Version 1 data holds only the mask fields and the base level, so these parameters then keep
  // the constructor's values.
  if (a.Version() > 1) {
    ScaledField(a, "WaveScale", WaveScale);
    ScaledField(a, "Speed", Speed);
    ScaledField(a, "LakeHeight", LakeHeight);
    ScaledField(a, "Opacity", Opacity);
    ScaledField(a, "TintBottom", TintBottom);
    ScaledField(a, "TintFade", TintFade);
    Field(a, "Roughness", Roughness);
    Field(a, "FadeBand", FadeBand);
    Field(a, "ReflectionDetail", ReflectionDetail);
    Field(a, "Tint", Tint);
  }
  a.Guid("MaskId", MaskId);
  a.String("MaskName", MaskName);
  a.Bool("MaskFlag", MaskFlag);
  a.BaseLevel<DS_2D_Light>(*this);
}

void FakeLake2D::CreateDeviceObjects() {
  DS_2D_Light::CreateDeviceObjects();
  LakeMesh.CreateVertexBuffer(6);
  SkyQuad.CreateVertexBuffer(4);
  TintQuad.CreateVertexBuffer(4);
  FadeQuad.CreateVertexBuffer(4);
  // Comes after the buffers are created, because BuildLake fills them and sets SkyQuadReady from
  // the outcome.
  OnImageChanged();
  DocResources* res = TheDocResManager();
  RippleMap = res ? res->GetMaskTexture(MaskId) : nullptr;
}

// The reflection and the geometry are rebuilt only through here, so a changed height, tint or
// detail shows after the next call. The base class goes first because both steps read BgQuad.
void FakeLake2D::OnImageChanged() {
  DS_2D_Light::OnImageChanged();
  MakeReflection();
  BuildLake();
}

// The old reflection is dropped first and the new one stored only after a successful copy, so a
// failure on the way leaves Reflection null. The whole picture is squeezed into a square, which
// normalised texture coordinates undo when it is drawn.
void FakeLake2D::MakeReflection() {
  Reflection.reset();
  gfx::GraphicsDevice* d = gfx::Device();
  if (!d || !BgQuad.texture) return;
  const uint32_t side = lake::ReflectionSide(ReflectionDetail.value, d->MaxTextureSize());
  gfx::TextureRef t = d->CreateTexture(side, side, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  if (!t) return;
  if (!d->CopySurface(t->SurfaceLevel(0), BgQuad.texture->SurfaceLevel(0),
                      gfx::ImageFilter::Triangle)) {
    return;
  }
  Reflection = std::move(t);
}

void FakeLake2D::BuildLake() {
  const float W = static_cast<float>(BgQuad.pictureWidth);
  const float H = static_cast<float>(BgQuad.pictureHeight);
  const float x = LakeHeight.result;
  // With a 600-pixel-high picture and x = 0.375, the horizon lies at 375. The mirror coordinate
  // runs from 0.625 there to 0.25 at the bottom edge, which is picture row 150, as far above the
  // horizon as the bottom is below it. Above x = 0.5 it goes negative, and the Mirror addressing
  // set on sampler 1 folds it back into the picture.
  const float horizon = H * (1.0f - x);
  const float s = WaveScale.result;
  // Top-left, bottom-left, bottom-right; top-left, bottom-right, top-right.
  const float mvTop = 1.0f - x, mvBottom = 1.0f - 2.0f * x;
  const LakeVertex lake[6] = {
      {0, horizon, 0, 0.01f, 0.01f, 0, mvTop},
      {0, H, 0, 0.01f, s, 0, mvBottom},
      {W, H, 0, s, s, 1, mvBottom},
      {0, horizon, 0, 0.01f, 0.01f, 0, mvTop},
      {W, H, 0, s, s, 1, mvBottom},
      {W, horizon, 0, s, 0.01f, 1, mvTop},
  };
  const bool lakeFilled = LakeMesh.Fill(lake, 6);

  // The part of the picture the lake leaves: above the horizon, within the
  // picture (a lake reaching past the top leaves none).
  const float sky = H > 0 ? std::clamp(std::isfinite(horizon) ? horizon : H, 0.0f, H) : 0.0f;
  // The same fraction cuts both position and texture, so the picture keeps its scale: 375 of 600
  // pixels gives 0.625.
  const float skyV = H > 0 ? sky / H : 0.0f;
  const DX_V::PT skyQuad[4] = {
      {0, sky, 0, 0, skyV}, {0, 0, 0, 0, 0}, {W, sky, 0, 1, skyV}, {W, 0, 0, 1, 0}};
  // If the lake was not filled, the sky quad is not filled either and the flag stays false, which
  // makes DrawBackground draw the whole picture.
  SkyQuadReady = lakeFilled && SkyQuad.Fill(skyQuad, 4);

  // The tint is strongest at the bottom edge; the fade band takes the
  // horizon's tint away to nothing above it.
  const float a = TintBottom.result;
  // For a = 0.248 and a fade of 0.58, b is about 0.104, so the alpha bytes are 63 at the bottom
  // and 26 at the horizon.
  const float b = a * (1.0f - TintFade.result);
  const uint32_t bottom = lake::Argb(Tint.value, lake::AlphaByte(a));
  const uint32_t atHorizon = lake::Argb(Tint.value, lake::AlphaByte(b));
  // Keeps the tint's colour at zero alpha, so the fade band changes only in opacity and does not
  // drift towards black.
  const uint32_t clear = lake::Argb(Tint.value, 0);
  const float fadeTop = horizon - static_cast<float>(FadeBand.value);
  const DX_V::PC tint[4] = {
      {0, H, 0, bottom}, {0, horizon, 0, atHorizon}, {W, H, 0, bottom}, {W, horizon, 0, atHorizon}};
  const DX_V::PC fade[4] = {{0, horizon, 0, atHorizon},
                            {0, fadeTop, 0, clear},
                            {W, horizon, 0, atHorizon},
                            {W, fadeTop, 0, clear}};
  TintQuad.Fill(tint, 4);
  FadeQuad.Fill(fade, 4);
}

// Stage 0 reads the ripple map and, through the bump matrix, shifts the coordinates with which
// stage 1 samples the reflection. Stage 1 then outputs the reflection alone.
void FakeLake2D::SetRippleStage(gfx::GraphicsDevice& d) {
  d.SetTexture(0, RippleMap.get());
  d.SetSamplerState(0, SamplerState::AddressU, U(gfx::TextureAddress::Clamp));
  d.SetSamplerState(0, SamplerState::AddressV, U(gfx::TextureAddress::Clamp));
  d.SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::BumpEnvMap));
  // Texture stage states take 32-bit integers, so the matrix entries are passed as their raw float
  // bits, not converted.
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat00, Bits(BumpMatrix.m00));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat01, Bits(BumpMatrix.m01));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat10, Bits(BumpMatrix.m10));
  d.SetTextureStageState(0, TextureStageState::BumpEnvMat11, Bits(BumpMatrix.m11));
  d.SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
  d.SetTextureStageState(0, TextureStageState::ColorArg2, U(TextureArg::Current));
  d.SetTexture(1, Reflection.get());
  d.SetTextureStageState(1, TextureStageState::ColorOp, U(TextureOp::SelectArg1));
  d.SetTextureStageState(1, TextureStageState::ColorArg1, U(TextureArg::Texture));
}

void FakeLake2D::ResetDeviceObjects() {
  gfx::GraphicsDevice* d = gfx::Device();
  if (!d) return;
  d->SetRenderState(RenderState::ZEnable, 0);
  d->SetRenderState(RenderState::ZWriteEnable, 0);
  d->SetRenderState(RenderState::CullMode, U(gfx::Cull::None));
  d->SetTransform(gfx::TransformType::World, MatrixIdentity());
  d->SetRenderState(RenderState::Lighting, 0);
  d->SetRenderState(RenderState::Ambient, 0xFFFFFFFFu);
  d->SetRenderState(RenderState::DitherEnable, 1);
  d->SetRenderState(RenderState::SpecularEnable, 0);
  for (uint32_t sampler : {0u, 1u}) {
    d->SetSamplerState(sampler, SamplerState::MinFilter, U(gfx::TextureFilter::Linear));
    d->SetSamplerState(sampler, SamplerState::MagFilter, U(gfx::TextureFilter::Linear));
    d->SetSamplerState(sampler, SamplerState::AddressU, U(gfx::TextureAddress::Mirror));
    d->SetSamplerState(sampler, SamplerState::AddressV, U(gfx::TextureAddress::Mirror));
  }
  d->SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::Modulate));
  d->SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
  d->SetTextureStageState(0, TextureStageState::ColorArg2, U(TextureArg::Diffuse));
  d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
  d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0);
  d->SetRenderState(RenderState::SrcBlend, U(gfx::Blend::SrcAlpha));
  d->SetRenderState(RenderState::DestBlend, U(gfx::Blend::InvSrcAlpha));
  // Replaces the stage 0 colour operation and the Mirror addressing of sampler 0 set above;
  // sampler 1 keeps Mirror, which the lake's mirror coordinates need.
  SetRippleStage(*d);
  d->SetTextureStageState(1, TextureStageState::TextureTransformFlags,
                          gfx::texture_transform::kDisable);
  // SetRippleStage has just switched stage 1 on. It is turned off again until DrawBackground
  // reaches the lake.
  d->SetTextureStageState(1, TextureStageState::ColorOp, U(TextureOp::Disable));
  // Called each time the slide becomes current: the capture textures are
  // made only when a loss took them or the back buffer changed its size.
  PrepareCapture();
}

void FakeLake2D::Advance(float t) {
  Camera.Advance(t);
  Speed.Advance(t);
  // Uses the ripple clock after its own step, not the scene time. The matrix reaches the device
  // only at the next SetRippleStage.
  BumpMatrix = lake::BumpMatrixAt(Speed.localTime);
}

void FakeLake2D::DrawObjects(const std::vector<SceneRef<DS_ABObj>>& objects, int captures) {
  // The objects find the depth buffer cleared, as if at the start of the
  // frame: the picture and the lake never test or write depth. Without
  // objects nothing reads it, and the clear, which costs a pass over the
  // buffer under a software renderer, is left out.
  gfx::GraphicsDevice* d = gfx::Device();
  if (d && std::any_of(objects.begin(), objects.end(),
                       [](const auto& o) { return o.get() != nullptr; })) {
    // Only depth is cleared, to the farthest value, so the background already drawn stays in
    // place.
    d->Clear(gfx::clear::kZBuffer, 0, 1.0f);
  }
  DS_2D_Light::DrawObjects(objects, captures);
}

void FakeLake2D::DrawBackground(int32_t arg) {
  gfx::GraphicsDevice* d = gfx::Device();
  if (!d) return;
  // The picture itself through stage 0 alone: after a reset the stage still
  // holds the ripple set-up, which would draw the picture as a bump map.
  d->SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::SelectArg1));
  d->SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
  // The lake is drawn opaque over everything below the horizon: the picture
  // is drawn only above it.
  if (SkyQuadReady && LakeMesh.vertexBuffer && SkyQuad.vertexBuffer) {
    // The flag records only the last fill, so the condition also checks that both buffers still
    // exist.
    DrawPictureQuad(SkyQuad);
  } else {
    DS_2D_Light::DrawBackground(arg);
  }
  if (LakeMesh.vertexBuffer) {
    // Needed again here: drawing the picture switched stage 0 to plain texturing, and the bump
    // matrix may have changed since the last call.
    SetRippleStage(*d);
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1);
    d->SetFVF(LakeVertex::kFVF);
    d->SetStreamSource(LakeMesh.vertexBuffer.get(), sizeof(LakeVertex));
    d->DrawPrimitive(gfx::PrimitiveType::TriangleList, 0, 2);
  }
  // Releases the reflection from stage 1 and, with the states below, ends the bump set-up before
  // the untextured quads.
  d->SetTexture(1, nullptr);
  d->SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::SelectArg1));
  d->SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
  d->SetTextureStageState(1, TextureStageState::ColorOp, U(TextureOp::Disable));
  gfx::Apply(*d, gfx::recipes::kDiffuseOnly);
  d->SetFVF(DX_V::PC::kFVF);
  // The two quads meet at the horizon with the same colour and alpha there, so the tint continues
  // into the fade band without a step.
  for (const DS_SimpleMesh<DX_V::PC>* quad : {&TintQuad, &FadeQuad}) {
    if (!quad->vertexBuffer) continue;
    d->SetStreamSource(quad->vertexBuffer.get(), sizeof(DX_V::PC));
    d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  }
  // Pairs with the Apply above; an early return between the two would leave the recipe's states on
  // for later drawing.
  gfx::Undo(*d, gfx::recipes::kDiffuseOnly);
}
