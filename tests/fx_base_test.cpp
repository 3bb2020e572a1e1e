// The effect base: its stored section, the brush object, the shared drawing
// routines and their parameters, the grid, and the noise helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "common/random.h"

#include "effects/fx_constructor.h"
#include "effects/noise.h"
#include "scene/slide_show.h"
#include "tests/fx_test_support.h"

namespace {

using namespace fxtest;
using gfx::CallKind;

// A minimal effect: the background quad through DrawEffect, or, with
// `onGrid`, the grid through SetCentralCommon and DrawEffectOnGrid.
class TestBrush final : public DS_FX_Constructor {
  // Adds no fields of its own, so its stored form is its header followed by the section of the
  // base. StoredVersionsReadAndSaveBack puts the same bytes together by hand.
  DS_STORED_CLASS("TestBrush", 1) { a.BaseLevel<DS_FX_Constructor>(*this); }

 public:
  TestBrush() { EffectLink = DS_HLSLEffectFile(kCommonResLibrary, 91); }
  TestBrush(const TestBrush&) = default;
  void LoadEffect(gfx::TextureRef mask) override {
    DS_FX_Constructor::LoadEffect(std::move(mask));
    // MakeGrid(2, 2) gives 2 x 2 cells, so 9 vertices and 8 triangles. The quad is built as well
    // because the MainFX technique draws it in place of the grid.
    if (onGrid) {
      MakeGrid(2, 2);
      BuildQuad();
    }
  }
  void Draw(DS_2D_Light& renderer) override {
    if (!onGrid) {
      DrawEffect(renderer);
    } else if (SetCentralCommon(renderer)) {
      DrawEffectOnGrid(renderer);
    }
  }
  std::unique_ptr<DS_FX_Constructor> Clone() const override {
    return std::make_unique<TestBrush>(*this);
  }
  using DS_FX_Constructor::FillGrid;
  using DS_FX_Constructor::MakeGrid;
  // Read while loading as well as while drawing, so it has to be set before the brush is made: the
  // grid is built then, on the brush's own copy of the effect.
  bool onGrid = false;
};

// Makes the brush object and hands its ownership over under the derived type. The cast is not
// checked at run time; it relies on CreateObject of this effect making a DS_BrushObj. The brush
// holds a copy of `fx`, so changes to `fx` after this call do not reach it.
std::unique_ptr<DS_BrushObj> Brush(TestBrush& fx) {
  std::unique_ptr<DS_ABObj> o = fx.CreateObject();
  return std::unique_ptr<DS_BrushObj>(static_cast<DS_BrushObj*>(o.release()));
}

TEST(FxBase, Defaults) {
  TestBrush a, b;
  EXPECT_FLOAT_EQ(a.TexScale.result, 1.0f);
  // The slider's step is 0.02, so the default of 50 gives the result 1.
  EXPECT_EQ(a.TexScale.value, 50u);
  EXPECT_EQ(a.Speed.value, 0u);
  EXPECT_EQ(a.AsEffect.value, 0);
  EXPECT_TRUE(a.MaskFlag);
  EXPECT_FALSE(a.MaskId.IsNull());
  EXPECT_NE(a.MaskId, b.MaskId);  // each description its own mask identity
  for (const auto& c : a.Quad.corners) EXPECT_EQ(c.value, (Vector3{0, 0, 0}));
}

TEST(FxBase, NewGuidsAreVersionFourAndDistinct) {
  std::set<Guid> seen;
  for (int i = 0; i < 200; ++i) {
    const Guid g = NewGuid();
    // A version 4 identifier has 4 in the top four bits of data3 and the bits 10 at the top of
    // data4[0], which therefore lies between 0x80 and 0xBF.
    EXPECT_EQ(g.data3 >> 12, 4);
    EXPECT_EQ(g.data4[0] & 0xC0, 0x80);
    seen.insert(g);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The sequence is seeded twice alike. If NewGuid, or the mask identity made in TestBrush's
// constructor, took a number from it, the last Rand15 would give a later number than the first
// one.
TEST(FxBase, NewGuidLeavesTheSceneRandomSequenceAlone) {
  SeedRandom(1);
  const int first = Rand15();
  SeedRandom(1);
  NewGuid();
  TestBrush made;
  EXPECT_EQ(Rand15(), first);
}

TEST(FxBase, StoredVersionsReadAndSaveBack) {
  struct Case {
    int32_t version;
    uint32_t wantTexScale;
    float wantCorner;
    int wantExtra;
  };
  // The fields came in by version: version 1 leaves TexScale at its default of 50 although 100 was
  // set for writing, version 2 stores it, and version 3 adds the corners and Extra. Fields that a
  // version does not store must keep their defaults.
  for (const Case c : {Case{1, 50, 0, 0}, Case{2, 100, 0, 0}, Case{3, 100, 300, 7}}) {
    SCOPED_TRACE(c.version);
    TestServices services;
    StoredFx s;
    s.texScale = 100;
    s.speed = 75;
    s.asEffect = 1;
    DS_IOF_W w;
    WriteFxSection(w, s, c.version);
    const Bytes body = w.TakeBytes();
    // The leaf's own header and its empty section, then the base.
    DS_IOF_W whole;
    WriteSectionHeader(whole, u"TestBrush", 1);
    // The base section was written on its own first, and its bytes now follow the leaf's header.
    for (uint8_t b : body) whole.WriteChar(b);
    const Bytes stored = whole.TakeBytes();
    ResourceBuffer buf(stored.data(), stored.size());
    DocumentReader r(buf);
    const SectionHeader h = ReadSectionHeader(r);
    TestBrush fx;
    fx.Load(r, h.version);
    // Nothing left over shows that the load took exactly the fields of the stored version; one
    // field too many or too few would upset whatever follows in a document.
    EXPECT_EQ(buf.Remaining(), 0u);
    EXPECT_EQ(fx.Speed.value, 75u);
    EXPECT_FLOAT_EQ(fx.Speed.result, 75.0f);  // loaded results follow at once
    EXPECT_EQ(fx.AsEffect.value, 1);
    EXPECT_EQ(fx.MaskId, s.maskId);
    EXPECT_EQ(fx.MaskName, u"mask");
    EXPECT_EQ(fx.EffectLink.stamp, 91);
    EXPECT_EQ(fx.TexScale.value, c.wantTexScale);
    EXPECT_FLOAT_EQ(fx.TexScale.result, 0.02f * static_cast<float>(c.wantTexScale));
    EXPECT_FLOAT_EQ(fx.Quad.corners[2].value.x, c.wantCorner);
    EXPECT_EQ(fx.Extra.value, c.wantExtra);
    EXPECT_EQ(fx.name, u"Effect");
    // Saving uses the newest version, so only a section stored as version 3 can come back with the
    // same bytes.
    if (c.version == 3) {
      EXPECT_EQ(Saved(fx), stored);
    }
  }
}

TEST(FxBase, CloneCopiesScaleOffsetValueAndReferences) {
  FxScene scene;
  TestBrush fx;
  // A result is the value times the scale: 8 x 0.5 = 4 here, and 4 x 0.25 = 1 for Speed. Scales
  // other than the defaults show that the clone takes the scale over too and does not fall back on
  // its own.
  fx.TexScale.scale = 0.5f;
  fx.TexScale.SetValue(8);
  fx.Speed.scale = 0.25f;
  fx.Speed.SetValue(4);
  scene.Carry(fx.EffectLink);
  fx.LoadEffect(
      scene.services.device.CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed));
  const auto clone = fx.Clone();
  EXPECT_FLOAT_EQ(clone->TexScale.result, 4.0f);
  EXPECT_FLOAT_EQ(clone->TexScale.scale, 0.5f);
  EXPECT_FLOAT_EQ(clone->Speed.result, 1.0f);
  EXPECT_EQ(clone->Effect, fx.Effect);
  EXPECT_EQ(clone->MaskTexture, fx.MaskTexture);
  // Two owners, the effect and its clone, show that the texture is shared and not copied, and that
  // loading left no further reference behind.
  EXPECT_EQ(fx.MaskTexture.use_count(), 2);
  // A clone keeps the mask identity, unlike a newly made description, which draws its own.
  EXPECT_EQ(clone->MaskId, fx.MaskId);
}

TEST(FxBase, BrushTakesTheEffectAndTheMaskOfItsLinks) {
  FxScene scene;
  TestBrush fx;
  scene.Carry(fx.EffectLink, &fx.MaskId);
  const auto brush = Brush(fx);
  EXPECT_NE(brush->Fx().Effect, nullptr);
  EXPECT_EQ(brush->Fx().MaskTexture, scene.Cache().GetMaskTexture(fx.MaskId));
  EXPECT_NE(brush->Fx().MaskTexture, nullptr);
  EXPECT_EQ(fx.Effect, nullptr);  // the description itself stays as it was
}

TEST(FxBase, MissingEffectDrawsNothingAndSetsNothing) {
  FxScene scene;
  // Nothing is carried for the effect's link, so it leads to no effect. The brush must still be
  // made, and drawing it must not touch the device.
  TestBrush fx;
  const auto brush = Brush(fx);
  EXPECT_EQ(brush->Fx().Effect, nullptr);
  EXPECT_TRUE(scene.DrawOnce(*brush).empty());
}

TEST(FxBase, DrawEffectSetsTheSharedParameters) {
  struct Case {
    uint32_t texScale;
    int asEffect;
    const char* technique;
    float scaleX, scaleY;
  };
  // Canvas 800 x 600: aspect 4/3.
  for (const Case c : {Case{50, 0, "Main", 4.0f / 3, 1}, Case{100, 0, "Main", 2.0f / 3, 0.5f},
                       Case{25, 1, "MainFX", 8.0f / 3, 2}}) {
    SCOPED_TRACE(c.texScale);
    FxScene scene;
    TestBrush fx;
    fx.TexScale.SetValue(c.texScale);
    fx.AsEffect.value = c.asEffect;
    scene.Carry(fx.EffectLink, &fx.MaskId);
    const auto brush = Brush(fx);
    const auto calls = scene.DrawOnce(*brush);
    EXPECT_EQ(Techniques(calls), std::vector<std::string>{c.technique});
    const auto params = LastPassParameters(calls);
    ExpectFloats(params, "Scale", {c.scaleX, c.scaleY});
    // The recording keeps textures as ids, so they are compared by id and not by pointer.
    EXPECT_EQ(std::get<uint32_t>(params.at("Mask")),
              gfx::RecordingDevice::IdOf(brush->Fx().MaskTexture.get()));
    EXPECT_EQ(std::get<uint32_t>(params.at("Background")),
              gfx::RecordingDevice::IdOf(scene.scene.get()));
    const auto draws = scene.services.device.Draws();
    ASSERT_EQ(draws.size(), 1u);  // one pass: the background quad once
    EXPECT_EQ(draws[0]->kind, CallKind::DrawPrimitive);
    EXPECT_EQ(draws[0]->count, 2u);
  }
}

TEST(FxBase, OneDrawPerPass) {
  FxScene scene;
  TestBrush fx;
  scene.Carry(fx.EffectLink);
  const auto brush = Brush(fx);
  // The count is set on the brush's effect, the one that gets drawn; the description `fx` has none
  // loaded.
  FxScene::RecordingOf(brush->Fx())->SetPassCount(3);
  scene.DrawOnce(*brush);
  EXPECT_EQ(scene.Draws(), 3u);
}

TEST(FxBase, TexScaleOfZeroGivesTheSmallestStep) {
  FxScene scene;
  TestBrush fx;
  // A slider at 0 would give s = 0 and a division by zero, so the smallest step is used: Scale
  // becomes about (66.7, 50). The wider tolerance below allows for rounding at that size.
  fx.TexScale.SetValue(0);
  scene.Carry(fx.EffectLink);
  const auto brush = Brush(fx);
  const auto params = LastPassParameters(scene.DrawOnce(*brush));
  // As if the slider stood at 1: s = 0.02.
  ExpectFloats(params, "Scale", {(4.0f / 3) / 0.02f, 1 / 0.02f}, 1e-2f);
  EXPECT_TRUE(AllFinite(params));
}

TEST(FxBase, NoCanvasDrawsNothing) {
  // Width, height and both are zero in turn, since the aspect divides by one of them and the
  // grid's texture coordinates by each.
  for (const auto& [w, h] : {std::pair{0u, 600u}, std::pair{800u, 0u}, std::pair{0u, 0u}}) {
    FxScene scene(w, h);
    for (bool grid : {false, true}) {
      TestBrush fx;
      fx.onGrid = grid;
      fx.Quad.corners[2].value = {300, 400, 0};
      scene.Carry(fx.EffectLink);
      const auto brush = Brush(fx);
      EXPECT_EQ(scene.DrawOnce(*brush).size(), 0u) << w << "x" << h;
      // The grid is still made, with finite texture coordinates.
      const auto* grid_vb =
          dynamic_cast<gfx::RecordingVertexBuffer*>(brush->Fx().Grid.vertexBuffer.get());
      // Without the grid there is no vertex buffer and `grid_vb` is null, so it is looked at only
      // here.
      if (grid) {
        ASSERT_NE(grid_vb, nullptr);
        const auto* v = reinterpret_cast<const DX_V::PT*>(grid_vb->Bytes().data());
        for (uint32_t i = 0; i < brush->Fx().Grid.vertexCount; ++i) {
          EXPECT_TRUE(std::isfinite(v[i].u) && std::isfinite(v[i].v));
        }
      }
    }
  }
}

TEST(FxBase, NeedsSceneTextureFollowsAsEffectAndVisibility) {
  FxScene scene;
  for (const auto& [asEffect, visible, want] : {std::tuple{0, 1, false}, std::tuple{1, 1, true},
                                                std::tuple{1, 0, false}, std::tuple{0, 0, false}}) {
    TestBrush fx;
    // Set before the brush is made, as the brush keeps its own copy, whereas `enabled` belongs to
    // the brush itself and is set afterwards.
    fx.AsEffect.value = asEffect;
    const auto brush = Brush(fx);
    brush->enabled = static_cast<uint8_t>(visible);
    EXPECT_EQ(brush->NeedsSceneTexture(), want) << asEffect << visible;
  }
}

TEST(FxBase, SceneCopiesAreCountedPerEffectThatReadsTheScene) {
  // Three effects, two of which read the scene: the slide captures once, the
  // later-drawn reader swaps, the last ends the capture.
  FxScene scene;
  TestBrush base;
  // Carried once for all three effects below, because the constructor gives each TestBrush the
  // same link.
  scene.Carry(base.EffectLink);
  DS_SlideShow_Light root;
  auto slide = std::make_shared<DS_SlideContainer>();
  auto light = std::make_shared<FxLight>();
  slide->light = light;
  for (int asEffect : {1, 0, 1}) {
    TestBrush fx;
    fx.AsEffect.value = asEffect;
    slide->objects.push_back(SceneRef<DS_ABObj>(fx.CreateObject()));
  }
  light->CreateDeviceObjects();
  light->ResetDeviceObjects();
  light->SetPicture(800, 600);
  root.slides = {slide};
  root.Advance(0);
  // Forgets the calls made while setting up and advancing, so that the counts below come from
  // Render alone.
  scene.services.device.ClearCalls();
  root.Render(0);
  std::vector<std::string> techniques = Techniques(scene.services.device.Calls());
  EXPECT_EQ(techniques, (std::vector<std::string>{"MainFX", "Main", "MainFX"}));
  // Begin capture, one swap, end capture.
  EXPECT_EQ(scene.services.device.CountOf(CallKind::SetRenderTarget), 3u);
}

TEST(FxBase, GridOfAQuad) {
  FxScene scene(800, 400);
  TestBrush fx;
  fx.onGrid = true;
  // Stored order: bottom-left, top-left, bottom-right, top-right.
  fx.Quad.corners[0].value = {100, 300, 0};
  fx.Quad.corners[1].value = {100, 100, 0};
  fx.Quad.corners[2].value = {500, 300, 0};
  fx.Quad.corners[3].value = {500, 100, 0};
  scene.Carry(fx.EffectLink);
  const auto brush = Brush(fx);
  // Vertex 3j + i is point i of row j: vertex 4 is the middle of the quad, (300, 200). Texture
  // coordinates are the position over the canvas, here 300 / 800 = 0.375 and 200 / 400 = 0.5.
  const DS_IndexedMesh<DX_V::PT>& g = brush->Fx().Grid;
  ASSERT_EQ(g.vertexCount, 9u);
  EXPECT_EQ(g.primitiveCount, 8u);
  EXPECT_EQ(g.primitive, gfx::PrimitiveType::TriangleList);
  const auto* vb = dynamic_cast<gfx::RecordingVertexBuffer*>(g.vertexBuffer.get());
  const auto* ib = dynamic_cast<gfx::RecordingIndexBuffer*>(g.indexBuffer.get());
  ASSERT_NE(vb, nullptr);
  ASSERT_NE(ib, nullptr);
  const auto* v = reinterpret_cast<const DX_V::PT*>(vb->Bytes().data());
  // Row j runs from c1 + (c3 - c1) j/2 to c2 + (c4 - c2) j/2.
  struct Want {
    uint32_t index;
    float x, y, u, v;
  };
  for (const Want w : {Want{0, 100, 300, 0.125f, 0.75f}, Want{1, 100, 200, 0.125f, 0.5f},
                       Want{2, 100, 100, 0.125f, 0.25f}, Want{3, 300, 300, 0.375f, 0.75f},
                       Want{4, 300, 200, 0.375f, 0.5f}, Want{8, 500, 100, 0.625f, 0.25f}}) {
    EXPECT_FLOAT_EQ(v[w.index].x, w.x) << w.index;
    EXPECT_FLOAT_EQ(v[w.index].y, w.y) << w.index;
    EXPECT_FLOAT_EQ(v[w.index].u, w.u) << w.index;
    EXPECT_FLOAT_EQ(v[w.index].v, w.v) << w.index;
  }
  const std::vector<uint16_t> cells(ib->Indices().begin(), ib->Indices().begin() + 12);
  // Six indices for each cell, two triangles that share a diagonal. The first cell has the corners
  // 0, 1, 3, 4 and the next one along the same row 1, 2, 4, 5. Four cells make the 8 triangles.
  EXPECT_EQ(cells, (std::vector<uint16_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5}));
}

TEST(FxBase, GridDrawsIndexedInMainAndTheQuadInMainFX) {
  for (int asEffect : {0, 1}) {
    FxScene scene;
    TestBrush fx;
    fx.onGrid = true;
    fx.AsEffect.value = asEffect;
    fx.Quad.corners[2].value = {300, 400, 0};
    scene.Carry(fx.EffectLink);
    const auto brush = Brush(fx);
    const auto calls = scene.DrawOnce(*brush);
    EXPECT_EQ(Techniques(calls).back(), asEffect ? "MainFX" : "Main");
    // The first two numbers are those DrawEffect sets with the slider at 50. They must be the same
    // in both techniques, although one draws the grid and the other the quad.
    ExpectFloats(LastPassParameters(calls), "Scale", {4.0f / 3, 1, 0.75f, 1});
    EXPECT_EQ(scene.services.device.CountOf(CallKind::DrawIndexedPrimitive), asEffect ? 0u : 1u);
    EXPECT_EQ(scene.services.device.CountOf(CallKind::DrawPrimitive), asEffect ? 1u : 0u);
  }
}

TEST(FxBase, QuadCornersThatAreNotFiniteStayOutOfTheGrid) {
  FxScene scene;
  TestBrush fx;
  fx.onGrid = true;
  // By the interpolation in GridOfAQuad one bad corner would spread even to vertices where its
  // weight is 0, since NaN times 0 is still NaN. So all nine vertices are checked, not just the
  // ones at that corner.
  fx.Quad.corners[3].value = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 0};
  scene.Carry(fx.EffectLink);
  const auto brush = Brush(fx);
  const auto* vb = dynamic_cast<gfx::RecordingVertexBuffer*>(brush->Fx().Grid.vertexBuffer.get());
  ASSERT_NE(vb, nullptr);
  const auto* v = reinterpret_cast<const DX_V::PT*>(vb->Bytes().data());
  for (uint32_t i = 0; i < 9; ++i) {
    EXPECT_TRUE(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].u) &&
                std::isfinite(v[i].v));
  }
}

TEST(FxBase, UpdateRunsTheEffectClock) {
  TestBrush fx;
  fx.Speed.scale = 0.02f;
  // The speed is 50 x 0.02 = 1, so the clock runs in plain seconds. The first step, up to 1.0, is
  // cut to 0.2, the second adds 0.1, and the third, 3.9 long, is cut to 0.2: 0.5 in all.
  fx.Speed.SetValue(50);
  fx.Update(1.0f);
  fx.Update(1.1f);
  fx.Update(5.0f);  // capped at 0.2 seconds
  EXPECT_NEAR(fx.EffectTime(), 0.2f + 0.1f + 0.2f, 1e-5f);
}

TEST(FxBase, RenewIdentity) {
  TestBrush fx;
  // The name and the flag are moved off their defaults first, so that the checks show them being
  // reset.
  fx.MaskName = u"x";
  fx.MaskFlag = false;
  const Guid before = fx.MaskId;
  fx.RenewIdentity();
  EXPECT_NE(fx.MaskId, before);
  EXPECT_TRUE(fx.MaskName.empty());
  EXPECT_TRUE(fx.MaskFlag);
}

// --- Noise.

// The lattice hash worked out independently, in 64-bit arithmetic reduced by hand.
double Hash(int64_t n) {
  // A negative point wraps round as it does in 32-bit arithmetic: -1 becomes 0xFFFFFFFF.
  const uint64_t u = static_cast<uint32_t>(n);
  const uint64_t m = (u ^ (u << 13)) & 0xFFFFFFFFu;
  // The square of a 32-bit number fits in 64 bits. It is cut back to 32 before the next
  // multiplication, so no step overflows.
  const uint64_t inner = (m * m % 4294967296u * 15731u + 789221u) % 4294967296u;
  // Adds 2^32 before the subtraction so that the sum stays positive. For n = 0 the product is 0
  // and r becomes 1376312589.
  const uint64_t r = (m * inner + 4294967296u - 771171059u) % 4294967296u & 0x7FFFFFFFu;
  // r lies between 0 and 2^31 - 1, so the result is above -1 and at most 1. For n = 0 it is 1 -
  // 1.28179 = -0.28179, the first value in LatticeValues.
  return 1.0 - static_cast<double>(r) / 1073741824.0;
}

TEST(FxNoise, LatticeValues) {
  EXPECT_NEAR(ValueNoise(0), -0.28179, 1e-5);
  EXPECT_NEAR(ValueNoise(1), -0.22637, 1e-5);
  EXPECT_NEAR(ValueNoise(2), 0.29363, 1e-5);
  for (int64_t n : {-3, -1, 5, 1000, 123456}) {
    EXPECT_NEAR(LatticeNoise(static_cast<uint32_t>(n)), Hash(n), 1e-6) << n;
  }
}

TEST(FxNoise, InterpolatesBetweenFloorAndTheNextPoint) {
  struct Case {
    float x;
    int64_t p;
    double frac;
  };
  // Negative inputs lie in the cell below: -0.25 between -1 and 0.
  for (const Case c :
       {Case{0.5f, 0, 0.5}, Case{-0.25f, -1, 0.75}, Case{-2.5f, -3, 0.5}, Case{3.75f, 3, 0.75}}) {
    // The weight follows a cosine and not a straight line: a fraction of 0.5 gives 0.5, but 0.75
    // gives about 0.854. Cutting -0.25 towards zero would choose point 0 instead of -1, and so the
    // wrong pair of neighbours.
    const double w = (1 - std::cos(c.frac * 3.14159265358979)) * 0.5;
    EXPECT_NEAR(ValueNoise(c.x), Hash(c.p) * (1 - w) + Hash(c.p + 1) * w, 1e-5) << c.x;
  }
}

TEST(FxNoise, HugeAndNonFiniteInputsStayDefined) {
  // 2^33 wraps onto lattice point 0; NaN and infinities read as 0.
  EXPECT_NEAR(ValueNoise(8589934592.0f), Hash(0), 1e-6);
  EXPECT_NEAR(ValueNoise(-8589934592.0f), Hash(0), 1e-6);
  // Compared with itself to show that the result is repeatable and a number; NaN would fail, as it
  // is not near anything.
  EXPECT_NEAR(ValueNoise(3e38f), ValueNoise(3e38f), 0);
  for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity(), 3e38f, -3e38f}) {
    const float v = ValueNoise(x);
    EXPECT_TRUE(std::isfinite(v) && v > -1 && v <= 1) << x;
  }
}

TEST(FxNoise, FractalSumsOctaves) {
  // Each octave doubles the frequency and multiplies the weight by `pers`: here the noise is taken
  // at about 0.493, 0.987 and 1.973 with weights 1, 0.5 and 0.25. The sum is not scaled back, so
  // three octaves can reach beyond 1.
  const float x = 37.0f, period = 75.0f, pers = 0.5f;
  const float want = ValueNoise(x / period) + 0.5f * ValueNoise(2 * x / period) +
                     0.25f * ValueNoise(4 * x / period);
  EXPECT_NEAR(FractalNoise(x, period, pers, 3), want, 1e-6);
  EXPECT_NEAR(FractalNoise(x, period, pers, 1), ValueNoise(x / period), 1e-6);
}

}  // namespace
