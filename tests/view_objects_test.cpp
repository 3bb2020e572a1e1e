// Object descriptions on the screen: the view section and the sprite section
// in every stored version, the object clock and the view rectangle.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objects/ab_obj.h"
#include "objects/base_sprite_prop.h"
#include "tests/particle_kinds_support.h"
#include "tests/test_services.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A concrete sprite description, as the particle kinds are.
class TestSprite final : public DS_BaseSpriteProp {
  DS_STORED_CLASS("TestSprite", 1);

 public:
  std::unique_ptr<DS_ABObj> CreateObject() override { return nullptr; }
};

void TestSprite::SerializeFields(ItemArchive& a) { a.BaseLevel<DS_BaseSpriteProp>(*this); }

// A sprite section of `version` with a field of every kind set, then the next item.
Bytes SpriteBody(int version) {
  kinds::StoredSprite s;
  s.view.rect = {10, 110, 20, 220, 7, 8};
  s.view.norm = {0.1f, 0.6f, 0.2f, 0.9f};
  s.view.flag = true;
  s.view.speed = 70;
  s.view.name = u"Bubbles";
  s.count = 12;
  s.speed = 30;  // where versions 1 and 2 kept it
  s.spriteSize = 64;
  s.transparency = 50;
  s.blendMode = 1;
  s.colour = 0x000000FF;
  s.twinkleSpeed = 0.5f;
  s.alphaMin = 0.2f;
  s.alphaMax = 0.9f;
  s.sizeMin = 0.5f;
  s.sizeMax = 1.5f;
  for (int i = 0; i < 2; ++i) {
    FileRecord r;
    r.name = u"frame.png";
    r.data = {static_cast<uint8_t>(i)};
    s.legacyFrames.push_back(r);
  }
  s.image = u"fish.png";
  s.imageStamp = 5;
  s.extraCount = 3;
  s.extraRate = 0.25f;
  s.frameCount = 4;
  s.frameRate = 8;
  s.isStrip = true;
  s.legacyTimes = {0.13f, 0.26f};
  s.imageSource = 1;
  s.flipV = 1;
  s.flipH = 0;
  s.rebuildOnFrameOnly = 1;
  DS_IOF_W w;
  kinds::WriteSpriteSection(w, s, version);
  w.WriteInt(0x0BADF00D);  // the next item
  return w.TakeBytes();
}

class SpriteVersions : public ::testing::TestWithParam<int> {};

TEST_P(SpriteVersions, ReadToTheEndOfTheirSection) {
  const int v = GetParam();
  TestServices services;
  services.SetCanvas(1000, 1000);
  const Bytes b = SpriteBody(v);
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  TestSprite sprite;
  sprite.Load(r, 1);
  EXPECT_EQ(buf.Remaining(), 4u) << "version " << v;

  EXPECT_EQ(sprite.name, u"Bubbles");
  EXPECT_EQ(sprite.viewRect.right.value, 110);
  EXPECT_EQ(sprite.viewRect.spareB.value, 8);
  EXPECT_FLOAT_EQ(sprite.normBottom, 0.9f);
  EXPECT_EQ(sprite.viewFlag, 1);
  EXPECT_EQ(sprite.speed.value, v < 3 ? 30u : 70u);
  EXPECT_EQ(sprite.count.value, 12u);
  EXPECT_EQ(sprite.spriteSize.value, 64u);
  EXPECT_EQ(sprite.transparency.value, 50u);
  EXPECT_EQ(sprite.transparency.result, 127);  // notified while loading
  EXPECT_EQ(sprite.blendMode.value, 1);
  EXPECT_EQ(sprite.colour.value, 0x000000FFu);
  EXPECT_FLOAT_EQ(sprite.sizeMax, 1.5f);
  EXPECT_EQ(sprite.frameCount, 4u);
  EXPECT_TRUE(sprite.isStrip);
  EXPECT_EQ(sprite.legacyFrames.size(), v == 1 ? 2u : 0u);
  EXPECT_EQ(sprite.legacyTimes.size(), v == 1 ? 2u : 0u);
  EXPECT_EQ(sprite.image.path, v == 1 ? u"" : u"fish.png");
  EXPECT_EQ(sprite.imageSource, v > 3 ? 1 : 0);
  EXPECT_EQ(sprite.flipV.value, v > 4 ? 1 : 0);
  EXPECT_EQ(sprite.rebuildOnFrameOnly.value, v > 5 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, SpriteVersions, ::testing::Range(1, 7));

TEST(SpriteDescription, SavesTheCurrentVersionAndReadsItBack) {
  TestServices services;
  services.SetCanvas(1000, 1000);
  const Bytes b = SpriteBody(6);
  ResourceBuffer buf(b.data(), b.size());
  DocumentReader r(buf);
  TestSprite sprite;
  sprite.Load(r, 1);
  DS_IOF_W out;
  sprite.Save(out);
  ResourceBuffer back(out.Bytes().data(), out.Bytes().size());
  DocumentReader rb(back);
  ReadSectionHeader(rb);
  TestSprite again;
  again.Load(rb, 1);
  EXPECT_EQ(back.Remaining(), 0u);
  DS_IOF_W out2;
  again.Save(out2);
  EXPECT_EQ(out2.Bytes(), out.Bytes());
  // The stored bytes of the section are those we wrote (less the trailing item).
  const Bytes section(out.Bytes().begin() + 4 + 2 * 10 + 4, out.Bytes().end());
  EXPECT_EQ(section, Bytes(b.begin(), b.end() - 4));
}

TEST(SpriteDescription, DefaultsAndCopies) {
  TestServices services;
  TestSprite sprite;
  EXPECT_EQ(sprite.count.value, 1u);
  EXPECT_EQ(sprite.transparency.result, 255);
  EXPECT_EQ(sprite.colour.value, 0x00FFFFFFu);
  EXPECT_EQ(sprite.speed.value, 50u);
  EXPECT_EQ(sprite.NextFrame(0), 0u);
  sprite.frameCount = 3;
  EXPECT_EQ(sprite.NextFrame(2), 0u);
  sprite.frameCount = 0;  // treated as one frame
  EXPECT_EQ(sprite.NextFrame(5), 0u);
  sprite.transparency.value = 100;  // loaded raw: the derived byte is stale ...
  TestSprite copy(sprite);
  EXPECT_EQ(copy.transparency.result, 0);  // ... until the copy recomputes it
}

TEST(ViewObject, ClockStepsAreCappedAndTakeTheAbsoluteDifference) {
  TestSprite view;  // speed 50: factor 1
  view.Tick(10);
  EXPECT_FLOAT_EQ(view.step, 0.2f);
  EXPECT_FLOAT_EQ(view.localTime, 0.2f);
  EXPECT_FLOAT_EQ(view.shortStep, 0.1f);
  view.Tick(10.05f);
  EXPECT_NEAR(view.step, 0.05f, 1e-5);
  view.Tick(10.0f);  // backwards: still the absolute difference
  EXPECT_NEAR(view.step, 0.05f, 1e-5);
  EXPECT_NEAR(view.localTime, 0.3f, 1e-5);
  view.speed.value = 100;
  view.Tick(20);
  EXPECT_FLOAT_EQ(view.step, 0.4f);
}

TEST(ViewObject, CanvasChangesKeepTheFractionsAndEdgesMoveThem) {
  TestServices services;
  services.SetCanvas(1920, 1080);
  TestSprite view;
  view.normLeft = 0.25f;
  view.normRight = 0.75f;
  view.normTop = 0.5f;
  view.normBottom = 1.0f;
  view.ApplyViewRect();
  EXPECT_EQ(view.viewRect.left.value, 480);
  EXPECT_EQ(view.viewRect.right.value, 1440);
  EXPECT_EQ(view.viewRect.top.value, 540);
  services.SetCanvas(1280, 720);
  view.ApplyViewRect();
  EXPECT_EQ(view.viewRect.left.value, 320);
  EXPECT_EQ(view.viewRect.bottom.value, 720);
  EXPECT_FLOAT_EQ(view.normLeft, 0.25f);
  view.viewRect.right.SetValue(640);
  EXPECT_FLOAT_EQ(view.normRight, 0.5f);
  std::array<DX_V::PT, 4> quad;
  view.GetScreenQuad(quad);
  EXPECT_FLOAT_EQ(quad[0].x, 320);
  EXPECT_FLOAT_EQ(quad[0].y, 720);
  EXPECT_FLOAT_EQ(quad[3].x, 640);
  EXPECT_FLOAT_EQ(quad[3].y, 360);
}

TEST(ViewObject, ACopyRederivesItsPixelsFromTheFractions) {
  TestServices services;
  services.SetCanvas(1000, 500);
  TestSprite view;
  view.normLeft = 0.1234f;
  view.normRight = 0.5f;
  TestSprite copy(view);
  EXPECT_EQ(copy.viewRect.left.value, 123);
  EXPECT_EQ(copy.viewRect.right.value, 500);
  // The fraction now follows the whole pixel.
  EXPECT_FLOAT_EQ(copy.normLeft, 0.123f);
}

TEST(ViewObject, WithoutACanvasTheFractionsStayFinite) {
  TestServices services;
  services.SetCanvas(0, 0);
  TestSprite view;
  view.viewRect.left.SetValue(50);
  EXPECT_EQ(view.normLeft, 0.0f);
  EXPECT_EQ(view.normRight, 1.0f);
}

// Fractions come from the document as stored: NaN, infinities and values far
// beyond the canvas must give defined edges (the conversion to pixels was
// undefined behaviour for them).
TEST(ViewObject, FractionsThatAreNotFiniteOrHugeGiveDefaultsOrTheEdgeLimit) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr int32_t L = DS_ViewObjCtrl::kEdgeLimit;
  const struct {
    std::array<float, 4> norm;     // left, right, top, bottom as stored
    std::array<int32_t, 4> edges;  // the pixel edges on a 1920 x 1080 canvas
  } cases[] = {
      {{kNaN, kNaN, kNaN, kNaN}, {0, 1920, 0, 1080}},     // the defaults: the whole canvas
      {{-kNaN, 0.75f, kNaN, 0.5f}, {0, 1440, 0, 540}},    // only the NaN edges change
      {{kInf, -kInf, kInf, -kInf}, {0, 1920, 0, 1080}},   // infinities are not finite either
      {{1e10f, -1e10f, 1e10f, -1e10f}, {L, -L, L, -L}},   // beyond the limit: the limit
      {{-3e38f, 3e38f, 0.5f, 0.25f}, {-L, L, 540, 270}},  // the product overflows to inf
      {{8738.0f, -8738.0f, 0.1f, 0.9f}, {16776960, -16776960, 108, 972}},  // just inside
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.norm[0] << " " << c.norm[1] << " " << c.norm[2] << " " << c.norm[3]);
    TestServices services;
    services.SetCanvas(1920, 1080);
    TestSprite view;
    view.normLeft = c.norm[0];
    view.normRight = c.norm[1];
    view.normTop = c.norm[2];
    view.normBottom = c.norm[3];
    // The runtime object's copy derives its edges as it is made, and the
    // original when its canvas changes: both give the same edges.
    TestSprite copy(view);
    view.ApplyViewRect();
    for (const TestSprite* v : {&copy, &view}) {
      const MediaRectangle& r = v->viewRect;
      EXPECT_EQ(r.left.value, c.edges[0]);
      EXPECT_EQ(r.right.value, c.edges[1]);
      EXPECT_EQ(r.top.value, c.edges[2]);
      EXPECT_EQ(r.bottom.value, c.edges[3]);
      // The fractions follow the whole pixels.
      EXPECT_EQ(v->normLeft, static_cast<float>(c.edges[0]) / 1920.0f);
      EXPECT_EQ(v->normRight, static_cast<float>(c.edges[1]) / 1920.0f);
      EXPECT_EQ(v->normTop, static_cast<float>(c.edges[2]) / 1080.0f);
      EXPECT_EQ(v->normBottom, static_cast<float>(c.edges[3]) / 1080.0f);
    }
    std::array<DX_V::PT, 4> quad;
    copy.GetScreenQuad(quad);
    for (const DX_V::PT& p : quad) {
      EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
  }
}

TEST(ViewObject, WithoutACanvasFractionsThatAreNotFiniteTakeTheirDefaults) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    std::array<float, 4> norm, want;
  } cases[] = {
      {{kNaN, kNaN, kNaN, kNaN}, {0, 1, 0, 1}},
      {{kInf, -kInf, 0.25f, 1e10f}, {0, 1, 0.25f, 1e10f}},
      {{0.5f, kNaN, -kInf, 0.75f}, {0.5f, 1, 0, 0.75f}},
  };
  for (const auto& c : cases) {
    TestServices services;
    services.SetCanvas(0, 0);
    TestSprite view;
    view.normLeft = c.norm[0];
    view.normRight = c.norm[1];
    view.normTop = c.norm[2];
    view.normBottom = c.norm[3];
    TestSprite copy(view);
    EXPECT_EQ(copy.normLeft, c.want[0]);
    EXPECT_EQ(copy.normRight, c.want[1]);
    EXPECT_EQ(copy.normTop, c.want[2]);
    EXPECT_EQ(copy.normBottom, c.want[3]);
    for (const auto* edge :
         {&copy.viewRect.left, &copy.viewRect.right, &copy.viewRect.top, &copy.viewRect.bottom}) {
      EXPECT_EQ(edge->value, 0);
    }
  }
}

// The same through the stored form: a document whose view fractions are NaN
// loads as it is and plays on the defaults.
TEST(ViewObject, ALoadedNaNFractionPlaysAsTheWholeCanvas) {
  TestServices services;
  services.SetCanvas(800, 600);
  kinds::StoredSprite s;
  s.view.norm = {std::numeric_limits<float>::quiet_NaN(), 0.5f,
                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  DS_IOF_W w;
  kinds::WriteSpriteSection(w, s);
  ResourceBuffer buf(w.Bytes().data(), w.Bytes().size());
  DocumentReader r(buf);
  TestSprite sprite;
  sprite.Load(r, 1);
  ASSERT_EQ(buf.Remaining(), 0u);
  EXPECT_TRUE(std::isnan(sprite.normLeft));  // stored values are taken as they come ...
  TestSprite copy(sprite);                   // ... and mended where they are used
  EXPECT_EQ(copy.viewRect.left.value, 0);
  EXPECT_EQ(copy.viewRect.right.value, 400);
  EXPECT_EQ(copy.viewRect.top.value, 0);
  EXPECT_EQ(copy.viewRect.bottom.value, 600);
  const Vector3 p = copy.RandomPointInView();
  EXPECT_TRUE(p.x >= 0 && p.x <= 400 && p.y >= 0 && p.y <= 600);
}

}  // namespace
