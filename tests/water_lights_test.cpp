// The water lights with the recording device: the lake light's stored
// fields, geometry, tint, reflection and ripple stage, and its numbers per
// frame; the underwater light's embedded ripple effect and capture.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/archive.h"
#include "doc/doc_res_manager.h"
#include "effects/water_fx.h"
#include "gfx/recording/recording_device.h"
#include "lights/water_lights.h"
#include "scene/slide_show.h"
#include "tests/fx_test_support.h"
#include "tests/recorded_data.h"
#include "tests/test_images.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gfx::CallKind;
using gfx::TextureStageState;

Bytes Saved(const DS_IOF_Item& item) {
  DS_IOF_W w;
  item.Save(w);
  return w.Bytes();
}

// ReadLight returns the base class, and the tests cast it to the kind they stored. `remaining`
// receives the count of unread bytes: 0 shows that the reader took up the stored form exactly.
std::unique_ptr<DS_2D_Light> ReadBack(const Bytes& b, size_t* remaining = nullptr) {
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  auto light = ReadLight(r);
  if (remaining) *remaining = buf.Remaining();
  return light;
}

// A picture for the light, carried by the document under its link.
void GivePicture(TestServices& s, FakeLake2D& light, uint32_t w, uint32_t h) {
  // The picture is found by path and stamp, so the key here and the light's Image must agree. The
  // tables have to be built before CreateDeviceObjects looks the picture up.
  DS_DocResManager stored;
  FileRecord r;
  r.name = u"lake.bmp";
  r.data = Bmp(w, h);
  stored.images.push_back({LinkKey{u"lake.bmp", 1}, {r}});
  static_cast<DocResourceCache&>(s.Resources()).BuildTables(stored);
  light.Image.path = u"lake.bmp";
  light.Image.stamp = 1;
}

// The side is 128 doubled `detail` times, with the detail held to 0 to 4 and the side held to the
// device's limit, yet not below 128. Detail 3 gives 1024, which a device limit of 512 cuts to 512;
// a limit of 0 still gives 128. Used unlimited as a shift count, 31 or 1000 would overflow.
TEST(LakeNumbers, ReflectionSideFollowsTheDetailWithinItsRangeAndTheDevice) {
  struct Case {
    int32_t detail;
    uint32_t maxTexture;
    uint32_t side;
  };
  const Case cases[] = {
      {0, 16384, 128},         {1, 16384, 256},   {2, 16384, 512},     {4, 16384, 2048},
      {5, 16384, 2048},        {31, 16384, 2048}, {1000, 16384, 2048}, {-1, 16384, 128},
      {INT32_MIN, 16384, 128}, {4, 1024, 1024},   {3, 512, 512},       {2, 0, 128},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lake::ReflectionSide(c.detail, c.maxTexture), c.side)
        << "detail " << c.detail << ", device " << c.maxTexture;
  }
}

// The matrix is a rotation by 4.5 t, scaled by 0.04, with the rows (cos, -sin) and (sin, cos). At
// t = 0.5 the angle is 2.25, so m00 is about -0.0251 and m01 about -0.0311.
TEST(LakeNumbers, BumpMatrixTurnsWithTheRippleClock) {
  for (float t : {0.0f, 0.5f, 1.0f, 7.25f}) {
    const float b = (t * 0.5f) * 9.0f;
    const lake::BumpEnv m = lake::BumpMatrixAt(t);
    EXPECT_FLOAT_EQ(m.m00, 0.04f * std::cos(b)) << t;
    EXPECT_FLOAT_EQ(m.m01, -0.04f * std::sin(b)) << t;
    EXPECT_FLOAT_EQ(m.m10, 0.04f * std::sin(b)) << t;
    EXPECT_FLOAT_EQ(m.m11, 0.04f * std::cos(b)) << t;
  }
  const lake::BumpEnv at0 = lake::BumpMatrixAt(0);
  EXPECT_FLOAT_EQ(at0.m00, 0.04f);
  EXPECT_FLOAT_EQ(at0.m01, 0.0f);
}

// 0.248 * 255 = 63.24 gives 63 and 0.10416 * 255 = 26.56 gives 26, so the fraction is cut off, not
// rounded.
TEST(LakeNumbers, AlphaBytesAndColours) {
  EXPECT_EQ(lake::AlphaByte(0.248f), 63u);
  EXPECT_EQ(lake::AlphaByte(0.248f * (1.0f - 0.58f)), 26u);
  EXPECT_EQ(lake::AlphaByte(0.0f), 0u);
  EXPECT_EQ(lake::AlphaByte(1.0f), 255u);
  // Stored sliders beyond 100 % give a byte, never an undefined conversion.
  EXPECT_LE(lake::AlphaByte(1e30f), 255u);
  EXPECT_LE(lake::AlphaByte(-5.0f), 255u);
  // Argb swaps red and blue: the stored colour has red in its low byte, the result has blue there.
  // The stored top byte is dropped and alpha comes from the second argument, so the 0xFF on the
  // next line does not survive.
  EXPECT_EQ(lake::Argb(0x00408000, 63), 0x3F008040u);
  EXPECT_EQ(lake::Argb(0xFF0000FF, 0), 0x00FF0000u);
}

TEST(LakeLight, DefaultsAreTheAuthoredOnes) {
  FakeLake2D lake;
  EXPECT_EQ(lake.Speed.value, 50u);
  EXPECT_FLOAT_EQ(lake.Speed.result, 1.0f);
  EXPECT_FLOAT_EQ(lake.WaveScale.result, 1.0f);
  // The result is the share of the picture's height that the lake covers from below: 0.375 of 1200
  // rows is 450, which puts the horizon at 750.
  EXPECT_FLOAT_EQ(lake.LakeHeight.result, 0.375f);
  EXPECT_FLOAT_EQ(lake.Opacity.result, 1.0f);
  EXPECT_FLOAT_EQ(lake.TintBottom.result, 0.248f);
  EXPECT_FLOAT_EQ(lake.TintFade.result, 0.58f);
  EXPECT_EQ(lake.Roughness.value, 25u);
  EXPECT_EQ(lake.FadeBand.value, 7u);
  EXPECT_EQ(lake.ReflectionDetail.value, 1);
  EXPECT_EQ(lake.Tint.value, 0x00408000u);
  EXPECT_TRUE(lake.MaskFlag);
  EXPECT_FALSE(lake.IsPostEffect());
  // Each lake has a ripple map identity of its own.
  EXPECT_FALSE(lake.MaskId.IsNull());
  EXPECT_NE(lake.MaskId, FakeLake2D().MaskId);
}

TEST(LakeLight, StoredFieldsRoundTrip) {
  FakeLake2D lake;
  lake.WaveScale.SetValue(150);
  lake.Speed.SetValue(75);
  lake.LakeHeight.SetValue(10);
  lake.Opacity.SetValue(80);
  lake.TintBottom.SetValue(40);
  lake.TintFade.SetValue(20);
  lake.Roughness.value = 9;
  lake.FadeBand.value = 12;
  lake.ReflectionDetail.value = 2;
  lake.Tint.value = 0x00112233;
  lake.MaskId = GuidFromString(u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
  lake.MaskName = u"ripples";
  lake.MaskFlag = false;
  lake.Image.path = u"lake.png";
  const Bytes b = Saved(lake);
  size_t left = 1;
  auto read = ReadBack(b, &left);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(left, 0u);
  auto* back = dynamic_cast<FakeLake2D*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->WaveScale.value, 150u);
  EXPECT_FLOAT_EQ(back->WaveScale.result, 1.5f);
  EXPECT_FLOAT_EQ(back->Speed.result, 1.5f);
  EXPECT_FLOAT_EQ(back->LakeHeight.result, 0.45f);
  EXPECT_FLOAT_EQ(back->Opacity.result, 0.8f);
  EXPECT_FLOAT_EQ(back->TintBottom.result, 0.32f);
  EXPECT_FLOAT_EQ(back->TintFade.result, 0.2f);
  EXPECT_EQ(back->Roughness.value, 9u);
  EXPECT_EQ(back->FadeBand.value, 12u);
  EXPECT_EQ(back->ReflectionDetail.value, 2);
  EXPECT_EQ(back->Tint.value, 0x00112233u);
  EXPECT_EQ(back->MaskId, lake.MaskId);
  EXPECT_EQ(back->MaskName, u"ripples");
  EXPECT_FALSE(back->MaskFlag);
  EXPECT_EQ(back->Image.path, u"lake.png");
  EXPECT_EQ(Saved(*back), b);
}

// The old form has the guid, the name and the flag, then a light section without fields. The
// sliders are not in it and must keep the constructor's defaults, as LakeHeight and
// ReflectionDetail show.
TEST(LakeLight, VersionOneStoresOnlyTheMaskBeforeTheLight) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"FakeLake2D", 1);
  const Guid id = GuidFromString(u"{11111111-2222-3333-4444-555555555555}");
  WriteGuid(w, id);
  w.WriteString(u"m");
  w.WriteBool(true);
  WriteSectionHeader(w, u"DS_2D_Light", 1);
  size_t left = 1;
  auto read = ReadBack(w.Bytes(), &left);
  auto* back = dynamic_cast<FakeLake2D*>(read.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(back->MaskId, id);
  EXPECT_FLOAT_EQ(back->LakeHeight.result, 0.375f);
  EXPECT_EQ(back->ReflectionDetail.value, 1);
}

class LakeFrame : public ::testing::Test {
 protected:
  // The picture must be in the tables before the device objects are created from it. Tests that
  // change the sliders or the device limit do so before this call, so that the set-up already
  // works with them.
  void Make(uint32_t w, uint32_t h) {
    GivePicture(services_, lake_, w, h);
    lake_.CreateDeviceObjects();
    lake_.ResetDeviceObjects();
    lake_.Resize(1280, 720);
  }
  // Members are destroyed in reverse order, so lake_ lets go of its device objects while services_
  // still exists. device_ refers into services_ and must be declared after it.
  TestServices services_{1280, 720};
  gfx::RecordingDevice& device_ = services_.device;
  FakeLake2D lake_;
};

// The reflected band is as tall as the lake: 450 rows, from 750 up to 750 - 450 = 300. So mv falls
// from 750 / 1200 = 0.625 at the horizon to 300 / 1200 = 0.25 at the bottom edge, which turns the
// picture upside down, while mu runs the usual way.
TEST_F(LakeFrame, LakeMirrorsTheBandAboveTheHorizon) {
  Make(1920, 1200);
  device_.ClearCalls();
  lake_.Advance(0);
  lake_.DrawBackground(0);
  const auto draws = device_.Draws();
  // Picture, lake, tint, fade band.
  ASSERT_EQ(draws.size(), 4u);
  const auto lake = VerticesOf<LakeVertex>(*draws[1]);
  ASSERT_EQ(lake.size(), 6u);
  struct Want {
    float x, y, ru, rv, mu, mv;
  };
  const Want want[6] = {{0, 750, 0.01f, 0.01f, 0, 0.625f}, {0, 1200, 0.01f, 1, 0, 0.25f},
                        {1920, 1200, 1, 1, 1, 0.25f},      {0, 750, 0.01f, 0.01f, 0, 0.625f},
                        {1920, 1200, 1, 1, 1, 0.25f},      {1920, 750, 1, 0.01f, 1, 0.625f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(lake[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(lake[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(lake[i].ru, want[i].ru) << i;
    EXPECT_FLOAT_EQ(lake[i].rv, want[i].rv) << i;
    EXPECT_FLOAT_EQ(lake[i].mu, want[i].mu) << i;
    EXPECT_FLOAT_EQ(lake[i].mv, want[i].mv) << i;
  }
  // The mirror's v at the bottom edge is the top of the reflected band:
  // y = 300 of the picture, the band 300 to 750.
  EXPECT_FLOAT_EQ(lake[1].mv * 1200.0f, 300.0f);

  // In both quads vertex 0 is on the lower edge and vertex 1 on the upper. The tint goes from
  // alpha 63 to 26 through the factor 1 - 0.58, and the fade band takes it from 26 to 0 over the 7
  // rows of FadeBand, so the tint has no hard edge at the horizon.
  const auto tint = VerticesOf<DX_V::PC>(*draws[2]);
  const auto fade = VerticesOf<DX_V::PC>(*draws[3]);
  ASSERT_EQ(tint.size(), 4u);
  ASSERT_EQ(fade.size(), 4u);
  EXPECT_FLOAT_EQ(tint[0].y, 1200);
  EXPECT_FLOAT_EQ(tint[1].y, 750);
  EXPECT_EQ(tint[0].color, 0x3F008040u);  // alpha 63 at the bottom edge
  EXPECT_EQ(tint[1].color, 0x1A008040u);  // alpha 26 at the horizon
  EXPECT_FLOAT_EQ(fade[0].y, 750);
  EXPECT_FLOAT_EQ(fade[1].y, 743);
  EXPECT_EQ(fade[0].color, 0x1A008040u);
  EXPECT_EQ(fade[1].color, 0x00008040u);
  EXPECT_EQ(draws[2]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 0), 1u);
  EXPECT_EQ(draws[2]->draw.StageStateOr(0, TextureStageState::ColorArg1, 99),
            static_cast<uint32_t>(gfx::TextureArg::Diffuse));
}

// Bump environment mapping needs two stages: stage 0 reads the ripple map and shifts the
// coordinates with which stage 1 samples the reflection. The order of the stages is therefore
// fixed, and the reflection uses coordinate set 1.
TEST_F(LakeFrame, LakeDrawsThroughTheRippleStageOntoTheReflection) {
  Make(640, 400);
  ASSERT_NE(lake_.Reflection, nullptr);
  EXPECT_EQ(lake_.Reflection->Width(), 256u);  // detail 1
  EXPECT_EQ(lake_.Reflection->Height(), 256u);
  lake_.Advance(0);
  lake_.Advance(1.0f);  // one step of at most 0.2 s at speed 1.0
  const lake::BumpEnv m = lake::BumpMatrixAt(lake_.Speed.localTime);
  device_.ClearCalls();
  lake_.DrawBackground(0);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 4u);
  const gfx::DrawState& picture = draws[0]->draw;
  EXPECT_EQ(picture.StageStateOr(0, TextureStageState::ColorOp, 0),
            static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  const gfx::DrawState& s = draws[1]->draw;
  EXPECT_EQ(draws[1]->draw.fvf, LakeVertex::kFVF);
  EXPECT_EQ(s.StageStateOr(0, TextureStageState::ColorOp, 0),
            static_cast<uint32_t>(gfx::TextureOp::BumpEnvMap));
  // Stage states are 32-bit words, so a float goes in as its bit pattern. Converting it to an
  // integer would turn factors as small as 0.04 into 0.
  EXPECT_EQ(s.StageStateOr(0, TextureStageState::BumpEnvMat00, 0), std::bit_cast<uint32_t>(m.m00));
  EXPECT_EQ(s.StageStateOr(0, TextureStageState::BumpEnvMat01, 0), std::bit_cast<uint32_t>(m.m01));
  EXPECT_EQ(s.StageStateOr(0, TextureStageState::BumpEnvMat10, 0), std::bit_cast<uint32_t>(m.m10));
  EXPECT_EQ(s.StageStateOr(0, TextureStageState::BumpEnvMat11, 0), std::bit_cast<uint32_t>(m.m11));
  EXPECT_EQ(s.SamplerStateOr(0, gfx::SamplerState::AddressU, 0),
            static_cast<uint32_t>(gfx::TextureAddress::Clamp));
  EXPECT_EQ(s.StageStateOr(1, TextureStageState::TexCoordIndex, 0), 1u);
  EXPECT_EQ(s.StageStateOr(1, TextureStageState::ColorOp, 0),
            static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  EXPECT_EQ(s.textures[1], gfx::RecordingDevice::IdOf(lake_.Reflection.get()));
  // No ripple map in the document: stage 0 has no texture.
  EXPECT_EQ(s.textures[0], 0u);
  // Afterwards stage 1 is off and unbound again.
  EXPECT_EQ(draws[2]->draw.textures[1], 0u);
  EXPECT_EQ(draws[2]->draw.StageStateOr(1, TextureStageState::ColorOp, 0),
            static_cast<uint32_t>(gfx::TextureOp::Disable));
}

// Opacity is at its default of 1 here, so the lake hides what lies behind it and the picture can
// stop at the horizon. Its v has to stop at 750 / 1200 = 0.625 as well, or the whole picture would
// be squeezed into the upper part.
TEST_F(LakeFrame, PictureIsDrawnAboveTheHorizonOnlyUnderTheOpaqueLake) {
  Make(1920, 1200);
  device_.ClearCalls();
  lake_.Advance(0);
  lake_.DrawBackground(0);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 4u);
  // The picture down to the horizon at 750 of 1200, with its own texture range.
  const auto sky = VerticesOf<DX_V::PT>(*draws[0]);
  ASSERT_EQ(sky.size(), 4u);
  struct Want {
    float x, y, u, v;
  };
  const Want want[4] = {{0, 750, 0, 0.625f}, {0, 0, 0, 0}, {1920, 750, 1, 0.625f}, {1920, 0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(sky[i].x, want[i].x) << i;
    EXPECT_FLOAT_EQ(sky[i].y, want[i].y) << i;
    EXPECT_FLOAT_EQ(sky[i].u, want[i].u) << i;
    EXPECT_FLOAT_EQ(sky[i].v, want[i].v) << i;
  }
  // The lake below it is drawn unblended, so it covers what the picture leaves.
  EXPECT_EQ(draws[1]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 0), 0u);
}

// An object that only counts its draws.
class CountingObject final : public DS_ABObj {
 public:
  void Draw(DS_2D_Light&) override { ++draws; }
  void Update(float) override {}
  void ApplyViewRect() override {}
  int draws = 0;
};

TEST_F(LakeFrame, DepthIsClearedForTheObjectsOnly) {
  Make(640, 400);
  device_.ClearCalls();
  lake_.DrawBackground(0);
  lake_.DrawObjects({}, 0);
  // Nothing of the lake tests depth: without objects nothing clears it.
  for (const gfx::Call* c : device_.CallsOf(CallKind::Clear)) {
    EXPECT_EQ(c->flags & gfx::clear::kZBuffer, 0u);
  }
  auto object = std::make_shared<CountingObject>();
  std::vector<SceneRef<DS_ABObj>> objects{SceneRef<DS_ABObj>(object)};
  device_.ClearCalls();
  lake_.DrawObjects(objects, 0);
  const auto clears = device_.CallsOf(CallKind::Clear);
  ASSERT_EQ(clears.size(), 1u);
  // The flags must be the depth bit alone: clearing colour here would wipe the background that was
  // drawn before the objects. A depth of 1.0 is the far end of the range.
  EXPECT_EQ(clears[0]->flags, gfx::clear::kZBuffer);
  EXPECT_FLOAT_EQ(clears[0]->z, 1.0f);
  EXPECT_EQ(object->draws, 1);
}

// Picture and mask go into one DS_DocResManager, from which the tables are built together. The
// mask is found by its guid, so MaskId has to be set before CreateDeviceObjects loads the ripple
// map.
TEST_F(LakeFrame, RippleMapComesFromTheDocumentsMasks) {
  DS_DocResManager stored;
  FileRecord r;
  r.name = u"lake.bmp";
  r.data = Bmp(320, 200);
  stored.images.push_back({LinkKey{u"lake.bmp", 1}, {r}});
  MaskEntry mask;
  mask.guid = GuidFromString(u"{AAAAAAAA-2222-3333-4444-555555555555}");
  mask.image.data = Bmp(64, 64);
  stored.masks.push_back(mask);
  static_cast<DocResourceCache&>(services_.Resources()).BuildTables(stored);
  lake_.Image.path = u"lake.bmp";
  lake_.Image.stamp = 1;
  lake_.MaskId = mask.guid;
  lake_.CreateDeviceObjects();
  ASSERT_NE(lake_.RippleMap, nullptr);
  lake_.ResetDeviceObjects();
  device_.ClearCalls();
  lake_.DrawBackground(0);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[1]->draw.textures[0], gfx::RecordingDevice::IdOf(lake_.RippleMap.get()));
}

TEST_F(LakeFrame, HugeStoredDetailStaysWithinTheDevice) {
  // The limit and the detail are set before Make, which creates the reflection. 0x7FFFFFFF is held
  // to 4, which gives 2048, and the device then cuts that to 1024.
  device_.maxTextureSize = 1024;
  lake_.ReflectionDetail.value = 0x7FFFFFFF;
  Make(320, 200);
  ASSERT_NE(lake_.Reflection, nullptr);
  EXPECT_EQ(lake_.Reflection->Width(), 1024u);
  lake_.ReflectionDetail.value = -7;
  // Makes the reflection anew, so the changed detail counts from here: -7 is held to 0, which
  // gives 128.
  lake_.OnImageChanged();
  ASSERT_NE(lake_.Reflection, nullptr);
  EXPECT_EQ(lake_.Reflection->Width(), 128u);
}

TEST_F(LakeFrame, ExtremeSlidersGiveFiniteVertices) {
  lake_.LakeHeight.SetValue(0xFFFFFFFFu);
  lake_.WaveScale.SetValue(0xFFFFFFFFu);
  lake_.TintBottom.SetValue(0xFFFFFFFFu);
  lake_.FadeBand.value = 0xFFFFFFFFu;
  Make(320, 200);
  lake_.Advance(0);
  device_.ClearCalls();
  lake_.DrawBackground(0);
  for (const gfx::Call* c : device_.Draws()) {
    // The recorded vertices are raw bytes, and memcpy reads them as floats without aliasing or
    // alignment trouble. A PC vertex is four words with the colour last, which is why index 3 of 4
    // is left out below.
    std::vector<float> f(c->vertices.size() / 4);
    std::memcpy(f.data(), c->vertices.data(), f.size() * 4);
    for (size_t i = 0; i < f.size(); ++i) {
      // Colours are bytes: only float positions can be non-finite, and none is.
      if (c->draw.fvf == DX_V::PC::kFVF && i % 4 == 3) continue;
      EXPECT_TRUE(std::isfinite(f[i])) << i;
    }
  }
}

// ------------------------------------------------------- underwater light

TEST(UnderwaterLight, VersionOneKeepsHalfItsSpeed) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"FakeUndervater", 1);
  // Version 1 stores nothing but the speed before the light's section, and on twice the present
  // scale: 50 is read as 25.
  w.WriteUInt(50);
  WriteSectionHeader(w, u"DS_2D_Light", 1);
  size_t left = 1;
  auto read = ReadBack(w.Bytes(), &left);
  auto* light = dynamic_cast<FakeUndervater*>(read.get());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(light->Water.Speed.value, 25u);
  EXPECT_FLOAT_EQ(light->Water.Speed.result, 25.0f);
  EXPECT_TRUE(light->IsPostEffect());
}

// The ripple's section sits whole inside the light's: the effect's two fields, its base section,
// and after that the DS_2D_Light section with path and stamp. Both readers must stop exactly at
// their own end for the next section to be found.
TEST(UnderwaterLight, VersionTwoEmbedsTheWholeRipple) {
  DS_IOF_W w;
  WriteSectionHeader(w, u"FakeUndervater", 2);
  WriteSectionHeader(w, u"DS_UnderwaterFX", 1);
  w.WriteUInt(80);   // Amplitude
  w.WriteUInt(150);  // WaveLength
  fxtest::StoredFx base;
  base.speed = 40;
  base.asEffect = 1;
  base.effectStamp = 88;
  base.texScale = 100;
  base.name = u"Ripple";
  fxtest::WriteFxSection(w, base);
  WriteSectionHeader(w, u"DS_2D_Light", 2);
  w.WriteString(u"sea.png");
  w.WriteInt64(5);
  size_t left = 1;
  const Bytes bytes = w.Bytes();
  auto read = ReadBack(bytes, &left);
  auto* light = dynamic_cast<FakeUndervater*>(read.get());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(left, 0u);
  const DS_UnderwaterFX& water = light->Water;
  // 80 * 0.000125 = 0.01 and 0.001 + 150 * 0.002 = 0.301. A texScale of 100 at 0.02 a step gives
  // 2.
  EXPECT_FLOAT_EQ(water.Amplitude.result, 80 * 0.000125f);
  EXPECT_FLOAT_EQ(water.WaveLength.result, 0.001f + 150 * 0.002f);
  EXPECT_FLOAT_EQ(water.Speed.result, 40.0f);
  EXPECT_FLOAT_EQ(water.TexScale.result, 2.0f);
  EXPECT_EQ(water.AsEffect.value, 1);
  EXPECT_EQ(water.EffectLink.stamp, 88);
  EXPECT_EQ(water.MaskId, base.maskId);
  EXPECT_EQ(water.name, u"Ripple");
  EXPECT_EQ(light->Image.path, u"sea.png");
  // Saved again, the same bytes (the light's own section is at version 3).
  auto again = ReadBack(Saved(*light));
  auto* second = dynamic_cast<FakeUndervater*>(again.get());
  ASSERT_NE(second, nullptr);
  EXPECT_FLOAT_EQ(second->Water.Amplitude.result, water.Amplitude.result);
  EXPECT_EQ(Saved(*second), Saved(*light));
}

// Draws a one-slide show with the underwater light. The resource tables have to be built before
// Frame, which creates the light's device objects from them.
class UnderwaterFrame : public ::testing::Test {
 protected:
  // One frame of a slide under water whose objects are `objects`.
  void Frame(std::vector<SceneRef<DS_ABObj>> objects) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->light = light_;
    slide->objects = std::move(objects);
    light_->CreateDeviceObjects();
    light_->ResetDeviceObjects();
    light_->Resize(1280, 720);
    root_.slides = {slide};
    // The first call gives the clock its start, so that the second has a step to measure. Both
    // come before ClearCalls, which leaves the calls of Render alone in the record.
    root_.Advance(0);
    root_.Advance(1);
    device_.ClearCalls();
    root_.Render(1);
  }
  // `more` names further effects the document has to hold, for objects that draw with an effect of
  // their own. The ripple's effect and the picture are put in regardless.
  void CarryRipple(std::initializer_list<const DS_FileLink3*> more = {}) {
    DS_DocResManager stored;
    stored.effectFiles.push_back({light_->Water.EffectLink.Key(), {fxtest::EffectRecord(u"88")}});
    for (const DS_FileLink3* link : more)
      stored.effectFiles.push_back({link->Key(), {fxtest::EffectRecord(u"fx")}});
    FileRecord r;
    r.name = u"sea.bmp";
    r.data = Bmp(640, 400);
    stored.images.push_back({LinkKey{u"sea.bmp", 1}, {r}});
    static_cast<DocResourceCache&>(services_.Resources()).BuildTables(stored);
    light_->Image.path = u"sea.bmp";
    light_->Image.stamp = 1;
  }
  std::vector<const gfx::Call*> EffectDraws() const {
    std::vector<const gfx::Call*> out;
    for (const gfx::Call* c : device_.Draws()) {
      if (c->draw.effect) out.push_back(c);
    }
    return out;
  }

  TestServices services_{1280, 720};
  gfx::RecordingDevice& device_ = services_.device;
  std::shared_ptr<FakeUndervater> light_ = std::make_shared<FakeUndervater>();
  DS_SlideShow_Light root_;
};

TEST_F(UnderwaterFrame, TheWholeSlideIsCapturedAndRedrawnThroughTheRipple) {
  CarryRipple();
  Frame({});
  // Begin the capture, end it: the picture went into the capture.
  EXPECT_EQ(device_.CountOf(CallKind::SetRenderTarget), 2u);
  const auto draws = device_.Draws();
  ASSERT_GE(draws.size(), 2u);
  EXPECT_NE(draws[0]->draw.renderTarget, 0u);  // the picture, into the capture
  const auto fx = EffectDraws();
  ASSERT_EQ(fx.size(), 1u);
  const gfx::DrawState& s = fx[0]->draw;
  EXPECT_EQ(s.renderTarget, 0u);  // the ripple, onto the final target
  EXPECT_EQ(s.effect->technique, "Main");
  // The ripple must sample the very texture the picture was drawn into. The Mask of 0 below means
  // that no mask texture is bound.
  EXPECT_EQ(std::get<uint32_t>(s.effect->parameters.at("Background")),
            draws[0]->draw.renderTargetTexture);
  EXPECT_EQ(std::get<uint32_t>(s.effect->parameters.at("Mask")), 0u);
  // One second at speed 25, each step at most 0.2 s: T = 5.
  fxtest::ExpectFloats(s.effect->parameters, "time", {light_->Water.EffectTime() * 0.08f});
  EXPECT_FLOAT_EQ(light_->Water.EffectTime(), 5.0f);
  // The aspect ratio is that of the 640 x 400 picture, 1.6, not of the 1280 x 720 window, so x is
  // 9.901 * 1.6 = 15.84.
  fxtest::ExpectFloats(s.effect->parameters, "frequency", {1 / 0.101f * 640 / 400, 1 / 0.101f},
                       1e-3f);
  fxtest::ExpectFloats(s.effect->parameters, "amplitude", {0.00625f});
}

// The waves need the scene drawn so far as a texture, which the swap provides while drawing goes
// on into another target. The ripple must then read the target the waves drew into, or their
// result would be lost.
TEST_F(UnderwaterFrame, EffectsThatReadTheSceneSwapBeforeTheLightEndsTheCapture) {
  DS_WavesFX waves;
  waves.AsEffect.value = 1;
  CarryRipple({&waves.EffectLink});
  Frame({SceneRef<DS_ABObj>(waves.CreateObject())});
  // Begin, the waves' swap, the light's end.
  EXPECT_EQ(device_.CountOf(CallKind::SetRenderTarget), 3u);
  const auto fx = EffectDraws();
  ASSERT_EQ(fx.size(), 2u);
  EXPECT_EQ(fx[0]->draw.effect->technique, "MainFX");
  EXPECT_NE(fx[0]->draw.renderTarget, 0u);  // the waves, still into the capture
  EXPECT_EQ(fx[1]->draw.renderTarget, 0u);  // the ripple, onto the final target
  EXPECT_EQ(std::get<uint32_t>(fx[1]->draw.effect->parameters.at("Background")),
            fx[0]->draw.renderTargetTexture);
}

// The tables are built from an empty document, so the ripple's effect is not found. The capture
// must still be ended, or the final target would stay unbound after the slide.
TEST_F(UnderwaterFrame, WithoutItsEffectTheSlideIsCapturedAndNothingIsRedrawn) {
  DS_DocResManager stored;
  static_cast<DocResourceCache&>(services_.Resources()).BuildTables(stored);
  Frame({});
  EXPECT_EQ(device_.CountOf(CallKind::SetRenderTarget), 2u);
  EXPECT_TRUE(EffectDraws().empty());
  for (const gfx::Call* c : device_.Draws()) {
    // Only the borders reach the final target.
    if (c->draw.renderTarget == 0) {
      EXPECT_FALSE(c->draw.effect.has_value());
    }
  }
}

}  // namespace
