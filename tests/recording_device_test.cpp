// The recording device: what a test can learn from it about a frame (states,
// transforms, bound textures, vertices and indices drawn, effect technique,
// pass and parameters) and its fake resources (image sizes decoded from real
// image bytes, effects that know their techniques, default-pool accounting).

#include "gfx/recording/recording_device.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "tools/fx/effect_compiler.h"

namespace {

using gfx::CallKind;
using gfx::RecordingDevice;

template <class T>
std::vector<T> As(const std::vector<uint8_t>& bytes) {
  std::vector<T> out(bytes.size() / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(T));
  return out;
}

struct XyzVertex {
  float x, y, z;
};

std::vector<XyzVertex> Numbered(int n) {
  std::vector<XyzVertex> v;
  for (int i = 0; i < n; ++i) v.push_back({static_cast<float>(i), 0, 0});
  return v;
}

gfx::VertexBufferRef BufferOf(RecordingDevice& d, const std::vector<XyzVertex>& v) {
  auto vb = d.CreateVertexBuffer(v.size() * sizeof(XyzVertex), gfx::usage::kWriteOnly,
                                 gfx::fvf::kXyz, gfx::Pool::Managed);
  std::memcpy(vb->Lock(), v.data(), v.size() * sizeof(XyzVertex));
  vb->Unlock();
  return vb;
}

void AppendBytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

enum class ImageKind { Png, Bmp, Jpeg };

std::vector<uint8_t> Image(ImageKind kind, int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0x80);
  std::vector<uint8_t> out;
  switch (kind) {
    case ImageKind::Png:
      stbi_write_png_to_func(AppendBytes, &out, w, h, 3, rgb.data(), w * 3);
      break;
    case ImageKind::Bmp:
      stbi_write_bmp_to_func(AppendBytes, &out, w, h, 3, rgb.data());
      break;
    case ImageKind::Jpeg:
      stbi_write_jpg_to_func(AppendBytes, &out, w, h, 3, rgb.data(), 90);
      break;
  }
  return out;
}

// --- Draws.

struct DrawCase {
  const char* name;
  gfx::PrimitiveType type;
  uint32_t start, primitives;
  std::vector<float> drawnX;  // the x of each vertex recorded
};

class DrawPrimitiveRecords : public ::testing::TestWithParam<DrawCase> {};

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
      std::string n = info.param.name;
      for (char& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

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
  EXPECT_EQ(draws[0]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 7), 1u);
  EXPECT_EQ(draws[1]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 7), 0u);
  EXPECT_EQ(draws[0]->draw.RenderStateOr(gfx::RenderState::ZEnable, 7), 7u);  // never set
  EXPECT_EQ(draws[0]->draw.SamplerStateOr(0, gfx::SamplerState::MagFilter, 0), 1u);
  EXPECT_EQ(draws[0]->draw.StageStateOr(0, gfx::TextureStageState::ColorOp, 0), 4u);
  EXPECT_EQ(draws[0]->draw.textures[0], RecordingDevice::IdOf(t.get()));
  EXPECT_NE(draws[0]->draw.textures[0], 0u);
  EXPECT_EQ(draws[1]->draw.textures[0], 0u);
  EXPECT_EQ(draws[0]->draw.world, world);
}

TEST(RecordingDevice, IndexedDrawsRecordTheirIndicesAndVertices) {
  RecordingDevice d;
  auto vb = BufferOf(d, Numbered(6));
  auto ib = d.CreateIndexBuffer(9, gfx::usage::kWriteOnly, gfx::Pool::Managed);
  const uint16_t indices[9] = {0, 1, 2, 2, 1, 3, 3, 4, 5};
  std::memcpy(ib->Lock(), indices, sizeof indices);
  d.SetStreamSource(vb.get(), sizeof(XyzVertex));
  d.SetIndices(ib.get());
  d.DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, 4, 3, 2);
  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->indices, (std::vector<uint16_t>{2, 1, 3, 3, 4, 5}));
  EXPECT_EQ(As<XyzVertex>(draws[0]->vertices).size(), 4u);
}

TEST(RecordingDevice, DrawingFromMemoryUnbindsTheStream) {
  RecordingDevice d;
  auto vb = BufferOf(d, Numbered(4));
  d.SetStreamSource(vb.get(), sizeof(XyzVertex));
  const auto mine = Numbered(3);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, mine.data(), sizeof(XyzVertex));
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
  EXPECT_FALSE(d.BeginScene());  // no nesting
  d.Clear(gfx::clear::kTarget, 0xFF102030, 1.0f);
  d.EndScene();
  std::vector<CallKind> kinds;
  for (const auto& c : d.Calls()) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<CallKind>{CallKind::BeginScene, CallKind::BeginScene,
                                          CallKind::Clear, CallKind::EndScene}));
  EXPECT_EQ(d.CallsOf(CallKind::Clear)[0]->value, 0xFF102030u);
  EXPECT_EQ(d.CallsOf(CallKind::Clear)[0]->flags, gfx::clear::kTarget);
  d.failBeginScene = true;
  EXPECT_FALSE(d.BeginScene());
}

// --- Render targets and readback.

TEST(RecordingDevice, RenderTargetsShowInDrawsAndReadBackTheirClearColour) {
  RecordingDevice d(32, 16);
  gfx::TextureRef rt = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                       gfx::Pool::Default);
  gfx::SurfaceRef s = rt->SurfaceLevel(0);
  EXPECT_EQ(s, rt->SurfaceLevel(0));  // the same surface while it is held
  gfx::SurfaceRef back = d.GetRenderTarget();
  d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1);
  d.SetRenderTarget(s);
  d.Clear(gfx::clear::kTarget, 0x80FF0000, 1);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, Numbered(3).data(), sizeof(XyzVertex));
  d.SetRenderTarget(back);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleList, 1, Numbered(3).data(), sizeof(XyzVertex));

  const auto draws = d.Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->draw.renderTargetTexture, RecordingDevice::IdOf(rt.get()));
  EXPECT_EQ(draws[1]->draw.renderTarget, 0u);

  gfx::RgbaImage img;
  ASSERT_TRUE(d.ReadPixels(s, img));
  EXPECT_EQ(img.width, 8u);
  EXPECT_EQ(std::vector<uint8_t>(img.rgba.begin(), img.rgba.begin() + 4),
            (std::vector<uint8_t>{0xFF, 0, 0, 0x80}));
  ASSERT_TRUE(d.ReadPixels(nullptr, img));
  EXPECT_EQ(img.width, 32u);
  EXPECT_EQ(img.height, 16u);
  EXPECT_EQ(std::vector<uint8_t>(img.rgba.end() - 4, img.rgba.end()),
            (std::vector<uint8_t>{0, 0, 0xFF, 0xFF}));
  d.BeginScene();
  EXPECT_FALSE(d.ReadPixels(nullptr, img));  // not inside a scene
}

TEST(RecordingDevice, CountsLiveResourcesByPool) {
  RecordingDevice d;
  auto rt = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                            gfx::Pool::Default);
  auto surface = rt->SurfaceLevel(0);
  auto managed = d.CreateTexture(8, 8, 0, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  auto vb = d.CreateVertexBuffer(64, 0, gfx::fvf::kXyz, gfx::Pool::Default);
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 3u);
  EXPECT_EQ(d.LiveResources(gfx::Pool::Managed), 1u);
  rt.reset();
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 3u);  // the surface holds its texture
  surface.reset();
  vb.reset();
  EXPECT_EQ(d.LiveResources(gfx::Pool::Default), 0u);
  EXPECT_EQ(d.CallsOf(CallKind::CreateTexture)[1]->levels, 4u);  // 0: the full chain
}

TEST(RecordingDevice, RefusesWhatDirect3DRefuses) {
  RecordingDevice d;
  EXPECT_EQ(d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                            gfx::Pool::Managed),
            nullptr);
  EXPECT_EQ(d.CreateTexture(0, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed), nullptr);
  EXPECT_EQ(d.CreateVertexBuffer(0, 0, 0, gfx::Pool::Managed), nullptr);
  EXPECT_EQ(d.CallsOf(CallKind::CreateTexture)[0]->resource, 0u);
  d.unsupportedFormats = {gfx::Format::V8U8};
  EXPECT_FALSE(d.SupportsTextureFormat(gfx::Format::V8U8));
  EXPECT_TRUE(d.SupportsTextureFormat(gfx::Format::A8R8G8B8));
}

// --- Textures from image bytes.

struct ImageCase {
  const char* name;
  ImageKind kind;
  int w, h;
  gfx::TextureLoad load;
  uint32_t wantW, wantH, wantLevels;
};

gfx::TextureLoad Load(uint32_t w, uint32_t h, bool round, uint32_t mips) {
  gfx::TextureLoad l;
  l.width = w;
  l.height = h;
  l.roundToPowerOfTwo = round;
  l.mipLevels = mips;
  return l;
}

class TextureFromMemory : public ::testing::TestWithParam<ImageCase> {};

TEST_P(TextureFromMemory, TakesItsSizeFromTheImage) {
  const ImageCase& c = GetParam();
  RecordingDevice d;
  const auto bytes = Image(c.kind, c.w, c.h);
  gfx::ImageInfo info;
  gfx::TextureRef t = d.CreateTextureFromMemory(bytes.data(), bytes.size(), c.load, &info);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, static_cast<uint32_t>(c.w));
  EXPECT_EQ(info.height, static_cast<uint32_t>(c.h));
  EXPECT_EQ(t->Width(), c.wantW);
  EXPECT_EQ(t->Height(), c.wantH);
  EXPECT_EQ(d.CallsOf(CallKind::CreateTextureFromMemory)[0]->levels, c.wantLevels);
}

INSTANTIATE_TEST_SUITE_P(
    Images, TextureFromMemory,
    ::testing::Values(
        ImageCase{"png_rounded", ImageKind::Png, 6, 3, Load(0, 0, true, 1), 8, 4, 1},
        ImageCase{"png_own_size", ImageKind::Png, 6, 3, Load(0, 0, false, 1), 6, 3, 1},
        ImageCase{"bmp_given_size", ImageKind::Bmp, 5, 5, Load(16, 8, true, 1), 16, 8, 1},
        ImageCase{"jpeg_full_chain", ImageKind::Jpeg, 20, 10, Load(0, 0, true, 0), 32, 16, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordingDevice, UndecodableImagesGiveNoTexture) {
  RecordingDevice d;
  auto png = Image(ImageKind::Png, 4, 4);
  png.resize(png.size() / 2);  // cut off in the middle of its data
  const char junk[] = "not an image at all";
  gfx::ImageInfo info{7, 7};
  EXPECT_EQ(d.CreateTextureFromMemory(png.data(), png.size(), {}, &info), nullptr);
  EXPECT_EQ(d.CreateTextureFromMemory(junk, sizeof junk, {}, &info), nullptr);
  EXPECT_EQ(d.CreateTextureFromMemory(nullptr, 0, {}, &info), nullptr);
  EXPECT_EQ(info.width, 7u);  // left alone
  EXPECT_EQ(d.CountOf(CallKind::CreateTextureFromMemory), 3u);
}

TEST(RecordingDevice, DdsImagesTakeTheSizeFromTheirHeader) {
  std::vector<uint8_t> dds(128 + 64 * 32 * 4);
  std::memcpy(dds.data(), "DDS ", 4);
  const uint32_t header[4] = {124, 0x1007, 32, 64};  // size, flags, height, width
  std::memcpy(dds.data() + 4, header, sizeof header);
  RecordingDevice d;
  gfx::ImageInfo info;
  auto t = d.CreateTextureFromMemory(dds.data(), dds.size(), Load(0, 0, true, 1), &info);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(info.width, 64u);
  EXPECT_EQ(info.height, 32u);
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
  EXPECT_FALSE(fx->SetTechnique("Mai"));
  EXPECT_FALSE(fx->SetTechnique("Missing"));
  EXPECT_TRUE(fx->HasParameter("Tint"));
  EXPECT_TRUE(fx->HasParameter("Picture"));
  EXPECT_FALSE(fx->HasParameter("Time"));
  const auto set = d.CallsOf(CallKind::EffectSetTechnique);
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[0]->value, 1u);
  EXPECT_EQ(set[2]->value, 0u);
}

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
  EXPECT_EQ(std::get<uint32_t>(first.parameters.at("Picture")), RecordingDevice::IdOf(tex.get()));
  EXPECT_EQ(draws[1]->draw.effect->pass, 1u);
  EXPECT_EQ(std::get<float>(draws[1]->draw.effect->parameters.at("Time")), 2.5f);
  EXPECT_FALSE(draws[2]->draw.effect.has_value());
  EXPECT_EQ(d.CountOf(CallKind::EffectBeginPass), 2u);
  EXPECT_EQ(d.CountOf(CallKind::EffectCommitChanges), 1u);
}

// --- Meshes and fonts.

TEST(RecordingDevice, MeshesAndFontsRecordTheirDrawing) {
  RecordingDevice d;
  const char x[] = "xof 0303txt 0032\nMesh {}";
  auto mesh = d.CreateMeshFromX(x, sizeof x);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(d.CreateMeshFromX("junk", 4), nullptr);
  mesh->DrawSubset(2);
  auto font = d.CreateFont(gfx::FontDesc{20, 400, false, u"Tahoma"});
  const int32_t rect[4] = {1, 2, 3, 4};
  EXPECT_EQ(font->DrawText(u"Hallo", rect, 0x10, 0xFFFFFFFF), 20);
  const auto subset = d.CallsOf(CallKind::MeshDrawSubset);
  ASSERT_EQ(subset.size(), 1u);
  EXPECT_EQ(subset[0]->index, 2u);
  const auto text = d.CallsOf(CallKind::FontDrawText);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0]->text, "Hallo");
  EXPECT_EQ(text[0]->rect[3], 4);
  EXPECT_EQ(text[0]->flags, 0x10u);
}

}  // namespace
