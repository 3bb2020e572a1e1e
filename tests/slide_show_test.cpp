// The scene root's slide order, strict switching and fades, and the camera drift.

#include <gtest/gtest.h>

#include <cmath>

#include "common/random.h"
#include "gfx/render_context.h"
#include "scene/slide_show.h"
#include "tests/test_services.h"

namespace {

SceneRef<DS_SlideContainer> Slide(unsigned in, unsigned hold, unsigned out) {
  auto s = std::make_shared<DS_SlideContainer>();
  s->fadeIn.value = in;
  s->duration.value = hold;
  s->fadeOut.value = out;
  s->light = std::make_shared<DS_2D_Light>();
  return s;
}

int Index(const DS_SlideShow_Light& root) {
  for (size_t i = 0; i < root.slides.size(); ++i) {
    if (root.slides[i] == root.current) return static_cast<int>(i);
  }
  return -1;
}

uint32_t Alpha(const DS_SlideShow_Light& root) { return (*root.FadeQuad)[0].color >> 24; }

TEST(SlideShow, FadeFactorsAtTheirPointsAndTheStrictSwitch) {
  DS_SlideShow_Light root;
  root.slides = {Slide(2, 6, 2), Slide(1, 3, 4)};  // totals 10 and 8
  root.Advance(100);
  EXPECT_EQ(Index(root), 0);
  EXPECT_FLOAT_EQ(root.start, 98);  // the first slide starts faded in
  EXPECT_EQ(Alpha(root), 0u);

  struct Step {
    float x;
    int slide;
    float fade;
  };
  const Step steps[] = {
      {100.0f, 0, 0.0f},                       // t = 2: end of the fade-in
      {105.0f, 0, 0.0f},                       // holding
      {107.0f, 0, 0.5f},                       // t = 9: half way through the fade-out
      {108.0f, 0, 1.0f},                       // t = 10 = total: not switched yet
      {108.25f, 1, 1.0f},                      // first frame after the total: black, new slide
      {108.75f, 1, 0.5f},                      // half way through its 1 s fade-in
      {110.0f, 1, 0.0f},  {114.25f, 1, 0.5f},  // t = 6: half way through its 4 s fade-out
      {116.5f, 0, 1.0f},                       // t = 8.25 > 8: back to the first slide
  };
  for (const Step& s : steps) {
    root.Advance(s.x);
    EXPECT_EQ(Index(root), s.slide) << s.x;
    EXPECT_NEAR(root.fade, s.fade, 1e-5) << s.x;
    EXPECT_EQ(Alpha(root), static_cast<uint32_t>(s.fade * 255)) << s.x;
  }
}

TEST(SlideShow, ThreeSlidesRunInOrderAndWrap) {
  DS_SlideShow_Light root;
  root.slides = {Slide(0, 1, 0), Slide(0, 1, 0), Slide(0, 1, 0)};
  std::vector<int> order;
  float x = 0;
  root.Advance(x);
  order.push_back(Index(root));
  for (int i = 0; i < 6; ++i) {
    x += 1.5f;
    root.Advance(x);
    order.push_back(Index(root));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
}

TEST(SlideShow, ZeroFadesCutWithoutBlack) {
  DS_SlideShow_Light root;
  root.slides = {Slide(0, 5, 0), Slide(0, 5, 0)};
  for (float x : {0.0f, 2.0f, 5.0f, 5.01f, 7.0f, 10.0f}) {
    root.Advance(x);
    EXPECT_EQ(root.fade, 0.0f) << x;
  }
  EXPECT_EQ(Index(root), 1);
}

TEST(SlideShow, OneSlideNeverFadesOrChanges) {
  DS_SlideShow_Light root;
  root.slides = {Slide(1, 1, 1)};
  for (float x = 0; x < 30; x += 0.7f) {
    root.Advance(x);
    EXPECT_EQ(Index(root), 0);
    EXPECT_EQ(Alpha(root), 0u);
  }
}

TEST(SlideShow, NoSlidesDrawsNothingAndKeepsRunning) {
  DS_SlideShow_Light root;
  root.Advance(1);
  root.Advance(2);
  EXPECT_EQ(root.current, nullptr);
  EXPECT_EQ(root.Render(0), 0);
}

TEST(SlideShow, SlideWithoutALightIsSkippedInDrawing) {
  DS_SlideShow_Light root;
  auto s = Slide(1, 1, 1);
  s->light.reset();
  root.slides = {s};
  root.Advance(0);
  EXPECT_EQ(root.Render(0), 0);
}

// Two slides with pictures of different shapes: a 1600 x 1000 one and a
// square one, on a 1280 x 720 back buffer.
struct TwoPictures {
  TestServices services{1280, 720};
  DS_SlideShow_Light root;
  TwoPictures() {
    root.slides = {Slide(1, 10, 1), Slide(1, 10, 1)};
    for (auto& s : root.slides) s->Build();
    Picture(0, 1600, 1000);
    Picture(1, 500, 500);
    root.Advance(0);  // the first slide is current
  }
  void Picture(int slide, uint32_t w, uint32_t h) {
    BackgroundQuad& q = root.slides[slide]->light->GetBackgroundQuad();
    q.pictureWidth = w;
    q.pictureHeight = h;
  }
  DS_2D_Light& Light(int slide) { return *root.slides[slide]->light; }
};

TEST(PicturePosition, OnlyTheCurrentSlideFitsTheSharedView) {
  for (int32_t mode : {kStretch, kFit, kFill}) {
    SCOPED_TRACE(mode);
    TwoPictures t;
    ASSERT_EQ(Index(t.root), 0);
    SetPicturePosition(t.root, mode);
    // The shared view still shows the first slide's picture, in the new mode.
    const RenderContext& rc = TheRenderContext();
    EXPECT_EQ(rc.mode, mode);
    EXPECT_EQ(rc.pictureWidth, 1600u);
    EXPECT_EQ(rc.pictureHeight, 1000u);
    EXPECT_EQ(TheCanvasSize().width, 1600u);
    EXPECT_EQ(TheCanvasSize().height, 1000u);
    // Fitted with its own aspect: 1152 x 720, centred.
    EXPECT_FLOAT_EQ(TheCanvasSize().quad[1].x, 64);
    EXPECT_FLOAT_EQ(TheCanvasSize().quad[2].x, 1216);
    // The other slide keeps the position for later.
    EXPECT_EQ(t.Light(1).ProjectionMode(), mode);
  }
}

TEST(PicturePosition, AKeptPositionTakesEffectWhenTheSlideBecomesCurrent) {
  TwoPictures t;
  SetPicturePosition(t.root, kStretch);
  t.root.Advance(12.5f);  // past the first slide's 12 seconds
  ASSERT_EQ(Index(t.root), 1);
  const RenderContext& rc = TheRenderContext();
  EXPECT_EQ(rc.mode, kStretch);
  EXPECT_EQ(rc.pictureWidth, 500u);
  EXPECT_EQ(TheCanvasSize().width, 500u);
  // The square picture in a wide target: 720 x 720, centred.
  EXPECT_FLOAT_EQ(TheCanvasSize().quad[1].x, 280);
  EXPECT_FLOAT_EQ(TheCanvasSize().quad[2].x, 1000);
}

TEST(PicturePosition, BeforeAnySlideIsCurrentEveryLightKeepsIt) {
  TestServices services{1280, 720};
  DS_SlideShow_Light root;
  root.slides = {Slide(1, 10, 1), Slide(1, 10, 1)};
  SetPicturePosition(root, kFill);
  for (auto& s : root.slides) EXPECT_EQ(s->light->ProjectionMode(), kFill);
  root.Advance(0);
  EXPECT_EQ(TheRenderContext().mode, kFill);
}

TEST(Camera, ModeZeroKeepsThePictureStill) {
  TestServices services;
  DSM_Camera camera;
  camera.Restart();
  SeedRandom(1);
  for (float t = 0; t < 20; t += 0.5f) camera.Advance(t);
  EXPECT_EQ(RandomState(), 1u);  // no random draws
  const Matrix& m = TheRenderContext().cameraMatrix;
  EXPECT_FLOAT_EQ(m.m[0][0], 1);
  EXPECT_FLOAT_EQ(m.m[3][0], 0);
}

TEST(Camera, DriftDrawsItsSegmentsInOrder) {
  TestServices services;
  TheRenderContext().ConfigureView(1600, 1000, 1600, 1000, kStretch, false);
  DSM_Camera camera;
  camera.mode.value = 1;
  camera.zoom.value = 150;
  camera.zoom.OnParamChanged(nullptr);
  camera.Restart();
  SeedRandom(1);
  // Rand15 from state 1 gives 41 (odd: a move), then 18467, 6334, 26500.
  camera.Advance(0.1f);
  EXPECT_FLOAT_EQ(camera.toX, 2.0f * 18467 / 32767 - 1);
  EXPECT_FLOAT_EQ(camera.toY, 2.0f * 6334 / 32767 - 1);
  EXPECT_FLOAT_EQ(camera.segmentEnd, camera.segmentStart + 5 + 2.0f * 26500 / 32767);
  EXPECT_FLOAT_EQ(TheRenderContext().cameraMatrix.m[0][0], 1.5f);
  // Halfway through the segment the view is halfway to its target (cosine ease).
  const float begin = camera.segmentStart, end = camera.segmentEnd;
  float t = 0.1f;
  while (camera.speed.localTime < (begin + end) / 2) camera.Advance(t += 0.1f);
  const float e = (1 - std::cos(3.1415927f * (camera.speed.localTime - begin) / (end - begin))) / 2;
  const Matrix expected = [&] {
    RenderContext rc;
    rc.ConfigureView(1600, 1000, 1600, 1000, kStretch, false);
    rc.SetCameraView(1.5f, e * camera.toX, e * camera.toY);
    return rc.cameraMatrix;
  }();
  EXPECT_NEAR(TheRenderContext().cameraMatrix.m[3][0], expected.m[3][0], 1e-3);
  // The next draw is 19169 (odd): another move from where this one ended.
  const float oldX = camera.toX;
  while (camera.segmentStart == begin) camera.Advance(t += 0.1f);
  EXPECT_FLOAT_EQ(camera.fromX, oldX);
  EXPECT_FLOAT_EQ(camera.toX, 2.0f * 15724 / 32767 - 1);
  EXPECT_FLOAT_EQ(camera.toY, 2.0f * 11478 / 32767 - 1);
}

TEST(Camera, AnEvenDrawHoldsForHalfASecond) {
  DSM_Camera camera;
  camera.mode.value = 1;
  camera.Restart();
  // Find a state whose next value is even.
  uint32_t seed = 1;
  for (;; ++seed) {
    SeedRandom(seed);
    if (Rand15() % 2 == 0) break;
  }
  SeedRandom(seed);
  camera.Advance(0.1f);
  EXPECT_FLOAT_EQ(camera.segmentEnd, camera.segmentStart + 0.5f);
  EXPECT_EQ(camera.toX, 0);
  EXPECT_EQ(camera.toY, 0);
}

// A fast camera clock (a stored speed far beyond 100 %) soon runs where
// d + 0.5 rounds to d: a hold segment then has no length, and the view
// holds where the segment starts rather than dividing 0 by 0.
TEST(Camera, ASegmentOfNoLengthHoldsAtItsStart) {
  TestServices services;
  TheRenderContext().ConfigureView(1600, 1000, 1600, 1000, kStretch, false);
  DSM_Camera camera;
  camera.mode.value = 1;
  camera.speed.value = UINT32_MAX;
  camera.speed.OnParamChanged(nullptr);
  camera.Restart();
  camera.toX = 0.5f;
  camera.toY = -0.25f;
  uint32_t seed = 1;
  for (;; ++seed) {
    SeedRandom(seed);
    if (Rand15() % 2 == 0) break;  // a hold
  }
  SeedRandom(seed);
  camera.Advance(0.2f);
  ASSERT_GE(camera.speed.localTime, 16777216.0f);  // 2^24: steps of 2
  ASSERT_EQ(camera.segmentEnd, camera.segmentStart);
  RenderContext expected;
  expected.ConfigureView(1600, 1000, 1600, 1000, kStretch, false);
  expected.SetCameraView(camera.zoom.result, 0.5f, -0.25f);
  const Matrix& m = TheRenderContext().cameraMatrix;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(m.m[i][j], expected.cameraMatrix.m[i][j]);
  }
}

}  // namespace
