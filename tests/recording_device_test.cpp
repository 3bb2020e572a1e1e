// The recording device: what a test can learn from it about a frame (states,
// transforms, bound textures, vertices and indices drawn, effect technique,
// pass and parameters) and its fake resources (effects that know their
// techniques, default-pool accounting, what a reset and the device's end do).
// What every backend does alike is in the device suite (tests/device_suite).

#include "gfx/recording/recording_device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "tests/test_images.h"
#include "tools/fx/effect_compiler.h"

namespace {

using gfx::CallKind;
using gfx::RecordingDevice;

// Copies the bytes into real T objects instead of casting the pointer, so the alignment of the
// byte vector does not matter. T has to be trivially copyable. The count rounds down: 30 bytes
// read as 12-byte vertices give 2, and the last 6 bytes are left out.
template <class T>
std::vector<T> As(const std::vector<uint8_t>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  // An empty vector may return a null data(), and memcpy may not be given a null pointer even for
  // zero bytes.
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

// Three floats without padding, 12 bytes, which is the layout that kXyz declares. Its size also
// serves as the stride, so a new field here would need a matching vertex format in the tests
// below.
struct XyzVertex {
  float x, y, z;
};

// The x of each vertex is its own index, so the x values found in a recorded draw tell which
// vertices it took and in what order.
std::vector<XyzVertex> Numbered(int n) {
  std::vector<XyzVertex> v;
  for (int i = 0; i < n; ++i) v.push_back({static_cast<float>(i), 0, 0});
  return v;
}

// The buffer is in the managed pool, so it survives ReleaseDefaultPool; the reset test counts on
// that. `v` must not be empty: the device returns null for a buffer of zero bytes, and the Lock
// here would go through that null.
gfx::VertexBufferRef BufferOf(RecordingDevice& d, const std::vector<XyzVertex>& v) {
  auto vb = d.CreateVertexBuffer(v.size() * sizeof(XyzVertex), gfx::usage::kWriteOnly,
                                 gfx::fvf::kXyz, gfx::Pool::Managed);
  std::memcpy(vb->Lock(), v.data(), v.size() * sizeof(XyzVertex));
  vb->Unlock();
  return vb;
}

// --- Draws.

struct DrawCase {
  // Also becomes part of the test's name once the generator below has replaced its spaces and
  // punctuation, so two names must still differ after that.
  const char* name;
  gfx::PrimitiveType type;
  // `start` counts vertices while `primitives` counts whole primitives: a list with start 1 and 2
  // primitives draws vertices 1 to 6.
  uint32_t start, primitives;
  std::vector<float> drawnX;  // the x of each vertex recorded
};

class DrawPrimitiveRecords : public ::testing::TestWithParam<DrawCase> {};

// The buffer holds vertices 0 to 7. For n primitives a strip or fan takes n + 2 vertices, a
// triangle list 3n, a line list 2n and a point list n. The clipped case asks for vertices 6, 7 and
// 8, and the record stops at 7.
TEST_P(DrawPrimitiveRecords, TheVerticesItDraws) {
  const DrawCase& c = GetParam();
  RecordingDevice d;
  auto vb = BufferOf(d, Numbered(8));
  d.SetStreamSource(vb.get(), sizeof(XyzVertex));
  d.SetFVF(gfx::fvf::kXyz);
  d.DrawPrimitive(c.type, c.start, c.primitives);
  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->primitive, c.type);
  // The count stays as the caller gave it, also in the clipped case, where one triangle is
  // recorded with two vertices.
  EXPECT_EQ(draws[0]->count, c.primitives);
  EXPECT_EQ(draws[0]->draw.fvf, gfx::fvf::kXyz);
  EXPECT_EQ(draws[0]->draw.stride, sizeof(XyzVertex));
  std::vector<float> xs;
  for (const XyzVertex& v : As<XyzVertex>(draws[0]->vertices)) xs.push_back(v.x);
  EXPECT_EQ(xs, c.drawnX);
}

INSTANTIATE_TEST_SUITE_P(
    Primitives, DrawPrimitiveRecords,
    ::testing::Values(
        DrawCase{"strip", gfx::PrimitiveType::TriangleStrip, 0, 2, {0, 1, 2, 3}},
        DrawCase{"list", gfx::PrimitiveType::TriangleList, 1, 2, {1, 2, 3, 4, 5, 6}},
        DrawCase{"fan", gfx::PrimitiveType::TriangleFan, 3, 1, {3, 4, 5}},
        DrawCase{"lines", gfx::PrimitiveType::LineList, 2, 1, {2, 3}},
        DrawCase{"points", gfx::PrimitiveType::PointList, 6, 2, {6, 7}},
        DrawCase{"clipped at the buffer's end", gfx::PrimitiveType::TriangleList, 6, 1, {6, 7}}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a parameter name, so "clipped at the
      // buffer's end" turns into "clipped_at_the_buffer_s_end".
      std::string n = info.param.name;
      // The cast matters because isalnum is undefined for a negative value, which a plain char can
      // hold.
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

// Two draws from the same buffer with changes in between. The first record must still show the old
// vertex, blend state and texture, which holds only if a draw copies them instead of pointing at
// the live objects.
TEST(RecordingDevice, DrawsKeepTheBytesAndStatesOfTheirMoment) {
  RecordingDevice d;
  auto vb = BufferOf(d, Numbered(4));
  gfx::TextureRef t = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  const Matrix world = MatrixTranslation(1, 2, 3);
  d.SetTransform(gfx::TransformType::World, world);
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  d.SetSamplerState(0, gfx::SamplerState::MagFilter, 1);
  d.SetTextureStageState(0, gfx::TextureStageState::ColorOp, 4);
  d.SetTexture(0, t.get());
  d.SetStreamSource(vb.get(), sizeof(XyzVertex));
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  // Later changes reach later draws only.
  static_cast<XyzVertex*>(vb->Lock())[0].x = 99;
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  d.SetTexture(0, nullptr);
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);

  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(As<XyzVertex>(draws[0]->vertices)[0].x, 0);
  EXPECT_EQ(As<XyzVertex>(draws[1]->vertices)[0].x, 99);
  // The fallback 7 differs from both values set, so a state that was not recorded cannot pass for
  // a recorded 0 or 1.
  EXPECT_EQ(draws[0]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 7), 1u);
  EXPECT_EQ(draws[1]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 7), 0u);
  EXPECT_EQ(draws[0]->draw.RenderStateOr(gfx::RenderState::ZEnable, 7), 7u);  // never set
  EXPECT_EQ(draws[0]->draw.SamplerStateOr(0, gfx::SamplerState::MagFilter, 0), 1u);
  EXPECT_EQ(draws[0]->draw.StageStateOr(0, gfx::TextureStageState::ColorOp, 0), 4u);
  EXPECT_EQ(draws[0]->draw.textures[0], RecordingDevice::IdOf(t.get()));
  // Id 0 stands for no texture. Without this check the comparison above would also hold if both
  // sides were 0.
  EXPECT_NE(draws[0]->draw.textures[0], 0u);
  EXPECT_EQ(draws[1]->draw.textures[0], 0u);
  EXPECT_EQ(draws[0]->draw.world, world);
}

// As in Direct3D 9, a draw from user memory leaves stream 0 without a buffer and with stride 0.
// Code that goes back to DrawPrimitive afterwards has to call SetStreamSource again.
TEST(RecordingDevice, DrawingFromMemoryUnbindsTheStream) {
  RecordingDevice d;
  auto vb = BufferOf(d, Numbered(4));
  d.SetStreamSource(vb.get(), sizeof(XyzVertex));
  const auto mine = Numbered(3);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, mine.data(), sizeof(XyzVertex));
  // This draw is still recorded although no stream is bound; it has no vertices and a stride of 0.
  d.DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(As<XyzVertex>(draws[0]->vertices).size(), 3u);
  EXPECT_TRUE(draws[1]->vertices.empty());
  EXPECT_EQ(draws[1]->draw.stride, 0u);
}

TEST(RecordingDevice, ClearAndSceneAreRecordedInOrder) {
  RecordingDevice d;
  EXPECT_TRUE(d.BeginScene());
  // The refused call is recorded too, which is why BeginScene stands twice in the expected list
  // for one scene.
  EXPECT_FALSE(d.BeginScene());  // no nesting
  d.Clear(gfx::clear::kTarget, 0xFF102030, 1.0f);
  d.EndScene();
  std::vector<CallKind> kinds;
  for (const auto& c : d.Calls()) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<CallKind>{CallKind::BeginScene, CallKind::BeginScene,
                                          CallKind::Clear, CallKind::EndScene}));
  EXPECT_EQ(d.CallsOf(CallKind::Clear)[0]->value, 0xFF102030u);
  EXPECT_EQ(d.CallsOf(CallKind::Clear)[0]->flags, gfx::clear::kTarget);
  // No scene is open at this point, so the refusal below comes from the flag and not from nesting.
  d.failBeginScene = true;
  EXPECT_FALSE(d.BeginScene());
}

// --- Render targets and readback.

TEST(RecordingDevice, SurfacesKeepTheirIdentityAndReadBackTheirClearColour) {
  RecordingDevice d(32, 16);
  gfx::TextureRef rt = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                       gfx::Pool::Default);
  gfx::SurfaceRef s = rt->SurfaceLevel(0);
  EXPECT_EQ(s, rt->SurfaceLevel(0));  // the same surface while it is held
  // Has to be fetched before the switch to `s`, since GetRenderTarget returns the target that is
  // current at the time.
  gfx::SurfaceRef back = d.GetRenderTarget();
  // The back buffer gets a different colour from the texture, so a readback that mixed up the two
  // surfaces would show.
  d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1);
  d.SetRenderTarget(s);
  d.Clear(gfx::clear::kTarget, 0x80FF0000, 1);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, Numbered(3).data(), sizeof(XyzVertex));
  d.SetRenderTarget(back);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, Numbered(3).data(), sizeof(XyzVertex));

  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->draw.renderTarget, RecordingDevice::IdOf(s.get()));
  EXPECT_EQ(draws[0]->draw.renderTargetTexture, RecordingDevice::IdOf(rt.get()));
  // Id 0 stands for the back buffer, both in a draw's state and in the recorded switch back to it.
  EXPECT_EQ(draws[1]->draw.renderTarget, 0u);
  const auto switches = d.CallsOf(CallKind::SetRenderTarget);
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(switches[0]->source, RecordingDevice::IdOf(rt.get()));
  EXPECT_EQ(switches[1]->resource, 0u);

  // The alpha of the clear comes back too.
  gfx::RgbaImage img;
  ASSERT_TRUE(d.ReadPixels(s, img));
  // The clear colour is packed as ARGB while the image holds R, G, B, A bytes: 0x80FF0000 reads
  // back as FF, 00, 00, 80.
  EXPECT_EQ(std::vector<uint8_t>(img.rgba.begin(), img.rgba.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0, 0, 0x80}));
  // A null surface means the back buffer, so the image has the 32 x 16 size given to the device.
  ASSERT_TRUE(d.ReadPixels(nullptr, img));
  EXPECT_EQ(img.width, 32u);
  EXPECT_EQ(img.height, 16u);
  d.BeginScene();
  EXPECT_FALSE(d.ReadPixels(nullptr, img));  // not inside a scene
}

TEST(RecordingDevice, EachTargetKeepsItsOwnClearColour) {
  RecordingDevice d;
  // Each texture gets two levels so that levels 0 and 1 of `a` can be cleared to different
  // colours. That shows the colour belongs to the surface and not to the texture.
  auto target = [&] {
    return d.CreateTexture(4, 4, 2, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                           gfx::Pool::Default);
  };
  gfx::TextureRef a = target(), b = target();
  const uint32_t colours[3] = {0xFF112233, 0xFF445566, 0xFF778899};
  const gfx::SurfaceRef surfaces[3] = {a->SurfaceLevel(0), b->SurfaceLevel(0), a->SurfaceLevel(1)};
  for (int i = 0; i < 3; ++i) {
    d.SetRenderTarget(surfaces[i]);
    d.Clear(gfx::clear::kTarget, colours[i], 1);
  }
  for (int i = 0; i < 3; ++i) {
    gfx::RgbaImage img;
    ASSERT_TRUE(d.ReadPixels(surfaces[i], img)) << i;
    // Byte 0 is red, bits 16 to 23 of the ARGB value, and byte 2 is blue, the lowest eight bits:
    // 0xFF112233 gives 0x11 and 0x33.
    EXPECT_EQ(img.rgba[0], static_cast<uint8_t>(colours[i] >> 16)) << i;
    EXPECT_EQ(img.rgba[2], static_cast<uint8_t>(colours[i])) << i;
  }
  // A copy takes the source's colour; one from a surface never cleared, none.
  gfx::TextureRef c = target();
  // surfaces[1] was cleared to 0xFF445566, so the green byte of the copy is 0x55.
  ASSERT_TRUE(d.CopySurface(c->SurfaceLevel(0), surfaces[1], gfx::ImageFilter::Point));
  gfx::RgbaImage img;
  ASSERT_TRUE(d.ReadPixels(c->SurfaceLevel(0), img));
  EXPECT_EQ(img.rgba[1], 0x55);
  // Level 1 of `c` has had no clear. Copying it replaces the 0x55 from the first copy with 0, so
  // an old colour does not linger in the destination.
  ASSERT_TRUE(d.CopySurface(c->SurfaceLevel(0), c->SurfaceLevel(1), gfx::ImageFilter::Point));
  ASSERT_TRUE(d.ReadPixels(c->SurfaceLevel(0), img));
  EXPECT_EQ(img.rgba[1], 0);
  const auto copies = d.CallsOf(CallKind::CopySurface);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0]->source, RecordingDevice::IdOf(surfaces[1].get()));
  EXPECT_EQ(copies[0]->value, static_cast<uint32_t>(gfx::ImageFilter::Point));
}

TEST(RecordingDevice, CountsLiveResourcesByPool) {
  RecordingDevice d;
  auto rt = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                            gfx::Pool::Default);
  auto surface = rt->SurfaceLevel(0);
  auto managed = d.CreateTexture(8, 8, 0, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  auto vb = d.CreateVertexBuffer(64, 0, gfx::fvf::kXyz, gfx::Pool::Default);
  auto font = d.CreateFont(gfx::FontDesc{});  // not a resource in a pool
  // The texture, its surface and the vertex buffer: a surface that is held counts as a resource of
  // its own.
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 3u);
  EXPECT_EQ(d.LiveResources(gfx::Pool::Managed), 1u);
  rt.reset();
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 3u);  // the surface holds its texture
  surface.reset();
  vb.reset();
  // Dropping the surface lets go of the last hold on its texture, so both leave the count.
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 0u);
  // An 8 x 8 texture has the levels 8, 4, 2 and 1. The record keeps the resolved number and not
  // the 0 that was passed.
  EXPECT_EQ(d.CallsOf(CallKind::CreateTexture)[1]->levels, 4u);  // 0: the full chain
}

// The test keeps its references across the reset. The default-pool objects stay valid to call but
// are emptied, so they return null, while the managed ones go on working.
TEST(RecordingDevice, AResetReleasesHeldDefaultPoolObjectsAndForgetsTheState) {
  RecordingDevice d;
  auto rt = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                            gfx::Pool::Default);
  auto managed = d.CreateTexture(8, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  auto vb = BufferOf(d, Numbered(3));
  // 36 bytes are three vertices of 12.
  auto dynamic = d.CreateVertexBuffer(36, gfx::usage::kDynamic, gfx::fvf::kXyz, gfx::Pool::Default);
  gfx::SurfaceRef surface = rt->SurfaceLevel(0);
  d.SetRenderTarget(surface);
  d.SetTexture(0, managed.get());
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 1);
  d.SetStreamSource(dynamic.get(), sizeof(XyzVertex));

  EXPECT_EQ(d.ReleaseDefaultPool(), 3u);  // the target, its surface, the dynamic buffer
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 0u);
  // The managed texture and the buffer from BufferOf.
  EXPECT_EQ(d.LiveResources(gfx::Pool::Managed), 2u);
  EXPECT_EQ(rt->SurfaceLevel(0), nullptr);
  EXPECT_EQ(dynamic->Lock(), nullptr);
  EXPECT_NE(vb->Lock(), nullptr);
  // The fallback comes back, so the state is forgotten and not merely set to 0.
  EXPECT_EQ(d.State().RenderStateOr(gfx::RenderState::AlphaBlendEnable, 7), 7u);
  EXPECT_EQ(d.State().textures[0], 0u);
  // The reset makes the back buffer the target again; a device built without arguments is 640
  // wide.
  EXPECT_EQ(d.GetRenderTarget()->Width(), 640u);
  // A released surface is no target: drawing goes to the back buffer.
  d.SetRenderTarget(surface);
  EXPECT_EQ(d.State().renderTarget, 0u);
  gfx::RgbaImage img;
  EXPECT_FALSE(d.ReadPixels(surface, img));
  d.DrawPrimitive(gfx::PrimitiveType::PointList, 0, 1);
  EXPECT_TRUE(d.Draws().back()->vertices.empty());  // no stream after the reset
  // The test still holds the released objects, yet they are not released or counted a second time.
  EXPECT_EQ(d.ReleaseDefaultPool(), 0u);
}

// The references are declared outside the inner block so that they live on after the device is
// destroyed. The calls that follow must return null, false or 0, or do nothing, without reaching
// for the device.
TEST(RecordingDevice, ResourcesThatOutliveTheDeviceDoNothing) {
  gfx::TextureRef texture;
  gfx::EffectRef effect;
  gfx::MeshRef mesh;
  gfx::FontRef font;
  {
    RecordingDevice d;
    // Two levels, so that level 1 exists while the device lives and the null returned later is due
    // to the device's end.
    texture = d.CreateTexture(8, 8, 2, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
    effect = d.CreateEffect("fx", 2);
    const char x[] = "xof 0303txt 0032\nMesh {}";
    mesh = d.CreateMeshFromX(x, sizeof x);
    font = d.CreateFont(gfx::FontDesc{});
    // Stops the test here if a creation failed, since the calls below would otherwise go through a
    // null reference.
    ASSERT_TRUE(texture && effect && mesh && font);
  }
  uint32_t pitch = 0;
  EXPECT_EQ(texture->SurfaceLevel(1), nullptr);
  EXPECT_EQ(texture->Lock(pitch), nullptr);
  EXPECT_FALSE(effect->SetTechnique("Main"));
  // Zero passes means that a caller looping over the passes draws nothing.
  EXPECT_EQ(effect->Begin(), 0u);
  effect->BeginPass(0);
  effect->EndPass();
  effect->OnLostDevice();
  mesh->DrawSubset(0);
  const int32_t rect[4] = {};
  EXPECT_EQ(font->DrawText(u"gone", rect, 0, 0xFFFFFFFF), 0);
  font->OnResetDevice();
}

// A refused creation returns null but leaves a call behind with resource 0, so a test can see that
// it was attempted.
TEST(RecordingDevice, RecordsRefusedCreationsAndTheFormatsItRefuses) {
  RecordingDevice d;
  EXPECT_EQ(d.CreateTexture(0, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed), nullptr);
  EXPECT_EQ(d.CreateVertexBuffer(0, 0, 0, gfx::Pool::Managed), nullptr);
  const char junk[] = "not an image at all";
  EXPECT_EQ(d.CreateTextureFromMemory(junk, sizeof junk, {}, nullptr), nullptr);
  const auto bmp = Bmp(4, 2);
  ASSERT_NE(d.CreateTextureFromMemory(bmp.data(), bmp.size(), {}, nullptr), nullptr);
  // Loads from memory are recorded under a kind of their own and do not add to this count.
  ASSERT_EQ(d.CallsOf(CallKind::CreateTexture).size(), 1u);
  EXPECT_EQ(d.CallsOf(CallKind::CreateTexture)[0]->resource, 0u);
  EXPECT_EQ(d.CallsOf(CallKind::CreateTexture)[0]->width, 0u);
  EXPECT_EQ(d.CallsOf(CallKind::CreateVertexBuffer)[0]->resource, 0u);
  const auto loads = d.CallsOf(CallKind::CreateTextureFromMemory);
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0]->resource, 0u);
  // The size recorded is the number of bytes passed in, here 20 with the string's closing zero,
  // even though nothing was decoded.
  EXPECT_EQ(loads[0]->size, sizeof junk);
  EXPECT_NE(loads[1]->resource, 0u);
  // The width comes from the decoded 4 x 2 bitmap, as the caller passed no size.
  EXPECT_EQ(loads[1]->width, 4u);
  EXPECT_EQ(loads[1]->levels, 1u);
  d.unsupportedFormats = {gfx::Format::V8U8};
  EXPECT_FALSE(d.SupportsTextureFormat(gfx::Format::V8U8));
  EXPECT_TRUE(d.SupportsTextureFormat(gfx::Format::A8R8G8B8));
}

// --- Effects.

constexpr char kEffectSource[] = R"(
float4 Tint : register(ps, c0) = {1, 1, 1, 1};
texture Picture;
technique Main
{
  pass P0
  {
    VertexShader = asm {
      vs_2_0
      dcl_position v0
      mov oPos, v0
    };
    PixelShader = asm {
      ps_2_0
      mov oC0, c0
    };
  }
}
)";

TEST(RecordingEffect, CompiledEffectsKnowTheirNames) {
  const auto compiled = pellucide::fx::CompileEffect(kEffectSource, "test.fxs");
  ASSERT_TRUE(compiled.ok()) << compiled.ErrorText();
  RecordingDevice d;
  auto fx = d.CreateEffect(compiled.binary.data(), compiled.binary.size());
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->SetTechnique("Main"));
  // A prefix of the real name "Main", so the lookup has to compare whole names.
  EXPECT_FALSE(fx->SetTechnique("Mai"));
  EXPECT_FALSE(fx->SetTechnique("Missing"));
  EXPECT_TRUE(fx->HasParameter("Tint"));
  EXPECT_TRUE(fx->HasParameter("Picture"));
  EXPECT_FALSE(fx->HasParameter("Time"));
  const auto set = d.CallsOf(CallKind::EffectSetTechnique);
  // Refused techniques are recorded as well; the call's value is 1 when the name was accepted and
  // 0 when it was not.
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0]->value, 1u);
  EXPECT_EQ(set[2]->value, 0u);
}

// Benchmarks play with recording off: the effect must still know its names
// and keep its technique and parameters, while the device keeps no call.
TEST(RecordingEffect, WithRecordingOffTheEffectKeepsItsStateButNoCalls) {
  const auto compiled = pellucide::fx::CompileEffect(kEffectSource, "test.fxs");
  ASSERT_TRUE(compiled.ok()) << compiled.ErrorText();
  RecordingDevice d;
  // Switched off before the effect is created, so that the creation is not recorded either and the
  // list of calls can be empty at the end.
  d.SetRecording(false);
  auto fx = d.CreateEffect(compiled.binary.data(), compiled.binary.size());
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->SetTechnique("Main"));
  EXPECT_FALSE(fx->SetTechnique("Missing"));
  EXPECT_TRUE(fx->HasParameter("Tint"));
  EXPECT_FALSE(fx->HasParameter(""));
  fx->SetVector("Tint", Vector4{1, 2, 3, 4});
  // One pass, read from the technique in the compiled source.
  EXPECT_EQ(fx->Begin(), 1u);
  fx->BeginPass(0);
  d.Clear(gfx::clear::kTarget, 0xFF102030u, 1);
  fx->EndPass();
  fx->End();
  // The cast reaches Technique and Parameters, which the tests read from the recording class. It
  // relies on this device making effects of that class.
  const auto& rec = static_cast<const gfx::RecordingEffect&>(*fx);
  // The failed switch to "Missing" leaves the earlier technique selected.
  EXPECT_EQ(rec.Technique(), "Main");
  EXPECT_EQ(rec.Parameters().count("Tint"), 1u);
  EXPECT_TRUE(d.Calls().empty());
}

// Bytes that are not a compiled effect have no list of names to check against, so every name is
// accepted. Tests can then use an effect without compiling one, but a misspelt name goes
// unnoticed. Zero bytes are still refused.
TEST(RecordingEffect, HandMadeBytesAcceptEveryName) {
  RecordingDevice d;
  const char bytes[] = "a test effect";
  auto fx = d.CreateEffect(bytes, sizeof bytes);
  ASSERT_NE(fx, nullptr);
  EXPECT_TRUE(fx->SetTechnique("Anything"));
  EXPECT_TRUE(fx->HasParameter("Whatever"));
  EXPECT_EQ(d.CreateEffect(bytes, 0), nullptr);
}

TEST(RecordingEffect, DrawsInsideAPassCarryTheEffectAndItsParameters) {
  RecordingDevice d;
  const char bytes[] = "fx";
  auto fx = d.CreateEffect(bytes, sizeof bytes);
  auto tex = d.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  // These bytes describe no passes, so the test sets the number that Begin returns below.
  static_cast<gfx::RecordingEffect&>(*fx).SetPassCount(2);
  fx->SetTechnique("Ripple");
  fx->SetFloat("Time", 1.5f);
  fx->SetVector("Tint", Vector4{1, 2, 3, 4});
  fx->SetTexture("Picture", tex.get());
  const auto quad = Numbered(4);
  ASSERT_EQ(fx->Begin(), 2u);
  for (uint32_t p = 0; p < 2; ++p) {
    fx->BeginPass(p);
    if (p == 1) {
      // The value changes while a pass is active, and in a D3DX effect such a change reaches the
      // device through CommitChanges. The draw of pass 0 must keep the old 1.5, so every draw
      // needs its own copy of the parameters.
      fx->SetFloat("Time", 2.5f);
      fx->CommitChanges();
    }
    d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(XyzVertex));
    fx->EndPass();
  }
  fx->End();
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad.data(), sizeof(XyzVertex));

  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 3u);
  ASSERT_TRUE(draws[0]->draw.effect.has_value());
  const gfx::EffectUse& first = *draws[0]->draw.effect;
  EXPECT_EQ(first.technique, "Ripple");
  EXPECT_EQ(first.pass, 0u);
  EXPECT_EQ(std::get<float>(first.parameters.at("Time")), 1.5f);
  EXPECT_EQ(std::get<Vector4>(first.parameters.at("Tint")), (Vector4{1, 2, 3, 4}));
  // A texture parameter is kept as the texture's id, so the record holds no reference to the
  // texture itself.
  EXPECT_EQ(std::get<uint32_t>(first.parameters.at("Picture")), RecordingDevice::IdOf(tex.get()));
  EXPECT_EQ(draws[1]->draw.effect->pass, 1u);
  EXPECT_EQ(std::get<float>(draws[1]->draw.effect->parameters.at("Time")), 2.5f);
  // The last draw comes after End and belongs to no effect.
  EXPECT_FALSE(draws[2]->draw.effect.has_value());
  EXPECT_EQ(d.CountOf(CallKind::EffectBeginPass), 2u);
  EXPECT_EQ(d.CountOf(CallKind::EffectCommitChanges), 1u);
}

// --- Meshes and fonts.

// A DDS header (magic, size 124, flags, height, width), the rest zero.
std::vector<uint8_t> DdsHeader(uint32_t w, uint32_t h) {
  // Four bytes of magic and a header of 124, with no pixel data after it. Height comes before
  // width, at offsets 12 and 16. The fields are copied in the machine's byte order, which fits the
  // format on a little-endian machine.
  std::vector<uint8_t> b(128, 0);
  std::memcpy(b.data(), "DDS ", 4);
  const uint32_t fields[] = {124, 0, h, w};
  std::memcpy(b.data() + 4, fields, sizeof fields);
  return b;
}

// The limit is 16384 on a side: that width is accepted and 16385 refused. The larger sizes try the
// arithmetic of the check: 0x80000001 is negative as a signed 32-bit number, and the product of
// two sides of 0xFFFFFFFF does not fit in 32 bits.
TEST(RecordingDevice, ImagesLargerThanADeviceTakesAreRefusedWithoutDecoding) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    // Whether a texture is expected for these bytes.
    bool made;
  } cases[] = {
      {"DDS at the largest side", DdsHeader(16384, 2), true},
      {"DDS one wider", DdsHeader(16385, 2), false},
      {"DDS beyond 2^31", DdsHeader(0x80000001u, 4), false},
      {"DDS of the largest 32-bit size", DdsHeader(0xFFFFFFFFu, 0xFFFFFFFFu), false},
      {"BMP claiming 20000 pixels", Bmp(20000, 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gfx::RecordingDevice d;
    gfx::ImageInfo info;
    const gfx::TextureRef t =
        d.CreateTextureFromMemory(c.bytes.data(), c.bytes.size(), gfx::TextureLoad{}, &info);
    EXPECT_EQ(t != nullptr, c.made);
  }
}

TEST(RecordingDevice, MeshesAndFontsRecordTheirDrawing) {
  RecordingDevice d;
  const char x[] = "xof 0303txt 0032\nMesh {}";
  auto mesh = d.CreateMeshFromX(x, sizeof x);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(d.CreateMeshFromX("junk", 4), nullptr);
  mesh->DrawSubset(2);
  auto font = d.CreateFont(gfx::FontDesc{20, 400, false, u"Tahoma"});
  const int32_t rect[4] = {1, 2, 3, 4};
  // The 20 returned matches the first number given to FontDesc.
  EXPECT_EQ(font->DrawText(u"Hallo", rect, 0x10, 0xFFFFFFFF), 20);
  const auto subset = d.CallsOf(CallKind::MeshDrawSubset);
  ASSERT_EQ(subset.size(), 1u);
  EXPECT_EQ(subset[0]->index, 2u);
  const auto text = d.CallsOf(CallKind::FontDrawText);
  ASSERT_EQ(text.size(), 1u);
  // The text is drawn from UTF-16 but recorded as a narrow string, so it compares with a plain
  // literal.
  EXPECT_EQ(text[0]->text, "Hallo");
  EXPECT_EQ(text[0]->rect[3], 4);
  EXPECT_EQ(text[0]->flags, 0x10u);
}

struct XCountsCase {
  // Used as the test's name without any replacement, so it may contain letters, digits and
  // underscores and nothing else.
  const char* name;
  const char* text;
  // Whether ReadXMeshCounts should succeed. Where it should not, the counts below are 0, because
  // that is what the mesh then reports.
  bool read;
  uint32_t vertices, faces;
};

class MeshCounts : public ::testing::TestWithParam<XCountsCase> {};

TEST_P(MeshCounts, AreReadFromTextXFiles) {
  const XCountsCase& c = GetParam();
  RecordingDevice d;
  uint32_t vertices = 99, faces = 99;
  // strlen leaves out the closing zero, so the reader has to stop at the length it is given.
  EXPECT_EQ(gfx::ReadXMeshCounts(c.text, std::strlen(c.text), vertices, faces), c.read);
  auto mesh = d.CreateMeshFromX(c.text, std::strlen(c.text));
  // A mesh is made even when its counts cannot be read, as for the binary and the cut-off text. It
  // then reports 0 vertices and 0 faces.
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->VertexCount(), c.vertices);
  EXPECT_EQ(mesh->FaceCount(), c.faces);
}

// The second case puts a template called Mesh, a comment with a 7 and a MeshMaterialList in front
// of the real mesh, and another comment before its face count; the answer is still 4 and 2. The
// cut-off case promises 4 vertices but ends within the second, and a count read that far must not
// be reported.
INSTANTIATE_TEST_SUITE_P(
    Files, MeshCounts,
    ::testing::Values(
        XCountsCase{"plain",
                    "xof 0303txt 0032\nMesh {\n 3;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;;\n"
                    " 1;\n 3;0,1,2;;\n}\n",
                    true, 3, 1},
        XCountsCase{"named_after_templates_and_comments",
                    "xof 0303txt 0032\n"
                    "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; }\n"
                    "// 7 vertices in the comment do not count\n"
                    "Frame Root { MeshMaterialList { 1; 1; 0;; }\n"
                    "Mesh Quad { 4; -1.5;-1e0;0.5;, -1;1;0.5;, 1;1;0.5;, 1;-1;0.5;;\n"
                    " # another comment\n 2; 3;0,1,2;, 3;0,2,3;; } }\n",
                    true, 4, 2},
        XCountsCase{"no_mesh", "xof 0303txt 0032\nFrame {}\n", false, 0, 0},
        XCountsCase{"cut_off", "xof 0303txt 0032\nMesh { 4; 1;2;3;, 4;5;", false, 0, 0},
        XCountsCase{"binary", "xof 0303bin 0032\x01\x02\x03\x04", false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Texture-coordinate transforms are kept per stage, apart from the world,
// view and projection, so a draw shows the one its stage was given.
TEST(RecordingDevice, KeepsTextureTransformsPerStage) {
  gfx::RecordingDevice d;
  const Matrix shift = MatrixTranslation(0.25f, 0.5f, 0);
  d.SetTransform(gfx::TransformType::Texture1, shift);
  d.SetTextureStageState(1, gfx::TextureStageState::TextureTransformFlags,
                         gfx::texture_transform::kCount2);
  // Four vertices of five floats, position and one pair of texture coordinates, which is the
  // layout set by the next line. Their values do not matter here.
  const float quad[4][5] = {};
  d.SetFVF(gfx::fvf::kXyz | gfx::fvf::kTex1);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof quad[0]);
  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 1u);
  const gfx::DrawState& s = draws[0]->draw;
  // The matrices work on row vectors, so a translation sits in row 3: x in column 0 and y in
  // column 1.
  EXPECT_EQ(s.textureTransforms[1].m[3][0], 0.25f);
  EXPECT_EQ(s.textureTransforms[1].m[3][1], 0.5f);
  // Stage 0 and the world matrix must keep a zero translation, or the transform for stage 1 has
  // ended up in the wrong place.
  EXPECT_EQ(s.textureTransforms[0].m[3][0], 0.0f);
  EXPECT_EQ(s.world.m[3][0], 0.0f);
  EXPECT_EQ(s.StageStateOr(1, gfx::TextureStageState::TextureTransformFlags, 9),
            gfx::texture_transform::kCount2);
}

}  // namespace
