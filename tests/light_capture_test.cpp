// The light's frame with the recording device: the background picture, the
// objects from the last to the first, and the scene captures that objects
// which read the scene receive, and the fade quad over the frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/recording/recording_device.h"
#include "gfx/render_context.h"
#include "lights/water_lights.h"
#include "objects/ab_obj.h"
#include "objects3d/mesh_object.h"
#include "scene/scene_document.h"
#include "scene/slide_show.h"
#include "tests/test_services.h"

namespace {

using gfx::CallKind;

// Records where it was drawn: the render target and the scene texture it got.
class ProbeObject final : public DS_ABObj {
 public:
  // The log is held by reference, so the vector has to outlive the probe.
  ProbeObject(std::string name, bool needsScene, std::vector<std::string>& log)
      : name_(std::move(name)), needsScene_(needsScene), log_(log) {}
  void Draw(DS_2D_Light& light) override {
    // The downcast relies on the global device being the recording device that the fixture's
    // TestServices holds.
    auto* device = static_cast<gfx::RecordingDevice*>(gfx::Device());
    const auto targets = device->CallsOf(CallKind::SetRenderTarget);
    // The last recorded switch tells where this draw lands. With no switch since the calls were
    // cleared, the target is still the screen, which is resource 0.
    const uint32_t target = targets.empty() ? 0 : targets.back()->resource;
    // The suffix appears when this probe asked for the scene and the light has a texture at this
    // moment. A probe that did not ask logs none, even while a capture is running.
    log_.push_back(name_ + (target == 0 ? "@screen" : "@capture") +
                   (needsScene_ && light.GetSceneTexture() ? "+scene" : ""));
  }
  void Update(float) override { ++updates; }
  void ApplyViewRect() override {}
  bool NeedsSceneTexture() const override { return needsScene_; }
  int updates = 0;

 private:
  std::string name_;
  bool needsScene_;
  std::vector<std::string>& log_;
};

class PostEffectLight final : public DS_2D_Light {
 public:
  bool IsPostEffect() const override { return true; }
  void FinishFrame() override {
    // The capture is ended before the base class finishes the frame, because the base class draws
    // the fade quad, which must land on the screen and not in the capture.
    SceneTexture = EndSceneCapture(false);
    DS_2D_Light::FinishFrame();
  }
};

class LightFrame : public ::testing::Test {
 protected:
  // Draws one frame of a one-slide root whose objects need the scene as given.
  std::vector<std::string> Frame(std::vector<bool> needs, bool postEffect) {
    // Declared before the root and the slide, so that it is destroyed after the probes that refer
    // to it.
    std::vector<std::string> log;
    DS_SlideShow_Light root;
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->light =
        postEffect ? std::make_shared<PostEffectLight>() : std::make_shared<DS_2D_Light>();
    for (size_t i = 0; i < needs.size(); ++i) {
      // Names follow the index: object 0 is A, object 1 is B. Since drawing runs from the last
      // object to the first, the returned log starts with the highest letter.
      slide->objects.push_back(
          std::make_shared<ProbeObject>(std::string(1, static_cast<char>('A' + i)), needs[i], log));
    }
    slide->light->CreateDeviceObjects();
    root.slides = {slide};
    root.Advance(0);
    // Calls made while creating device objects and advancing are dropped here, so the counts and
    // draws a test reads afterwards belong to Render alone.
    device_.ClearCalls();
    root.Render(0);
    return log;
  }

  // Counts switches since the last ClearCalls, not distinct targets: going into a capture and back
  // to the screen is two.
  size_t TargetSwitches() const { return device_.CountOf(CallKind::SetRenderTarget); }

  std::vector<std::string> log_;

  // Must stay above device_, which is bound to a member of this object; members are initialized in
  // declaration order.
  TestServices services_{1280, 720};
  gfx::RecordingDevice& device_ = services_.device;
};

TEST_F(LightFrame, ASlideBecomingCurrentAgainKeepsItsCaptureUntilALossOrANewSize) {
  // Two slides that take turns: each switch activates a slide, which must
  // not make its full-screen capture textures again (the hitch of a switch).
  DS_SlideShow_Light root;
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->duration.value = 1;
    slide->light = std::make_shared<DS_2D_Light>();
    slide->light->CreateDeviceObjects();
    slide->objects.push_back(std::make_shared<ProbeObject>(std::string(1, 'A' + i), true, log_));
    root.slides.push_back(slide);
  }
  float t = 0;
  auto playUntilSwitches = [&](int switches) {
    const DS_SlideContainer* shown = root.current.get();
    for (int seen = 0; seen < switches; t += 0.1f) {
      root.Advance(t);
      if (root.current.get() != shown) {
        shown = root.current.get();
        ++seen;
      }
    }
  };
  playUntilSwitches(2);  // both slides current once: both captures made
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 4u);  // two slides, two textures each
  device_.ClearCalls();
  playUntilSwitches(4);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 0u);

  // A loss takes them: the next activation of each makes them again.
  root.OnLostDevice();
  playUntilSwitches(2);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 4u);
  // And a capture that draws has its textures.
  device_.ClearCalls();
  root.Render(0);
  EXPECT_EQ(device_.CountOf(CallKind::SetRenderTarget), 2u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("+scene"), std::string::npos) << log_[0];
}

TEST_F(LightFrame, BuildingASlideMakesItsCaptureSoNoSwitchMakesARenderTarget) {
  // The scene's load builds every slide: the captures of the slides that
  // read their scene (a post-effect light, an object that needs the scene)
  // are made then, at the back buffer's size; the others get none. A whole
  // round of switches (every kind of light, each slide current for the
  // first time) makes no texture at all.
  DS_SlideShow_Light root;
  for (int i = 0; i < 4; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->duration.value = 1;
    if (i == 1) {
      slide->light = std::make_shared<FakeLake2D>();
    } else if (i == 2) {
      slide->light = std::make_shared<PostEffectLight>();
    } else {
      slide->light = std::make_shared<DS_2D_Light>();
    }
    slide->objects.push_back(std::make_shared<ProbeObject>("A", i == 3, log_));
    root.slides.push_back(slide);
  }
  const auto targetsMade = [&] {
    size_t n = 0;
    for (const gfx::Call* c : device_.CallsOf(CallKind::CreateTexture)) {
      if (c->usage & gfx::usage::kRenderTarget) {
        EXPECT_EQ(c->width, 1280u);
        EXPECT_EQ(c->height, 720u);
        ++n;
      }
    }
    return n;
  };
  for (size_t i = 0; i < root.slides.size(); ++i) {
    device_.ClearCalls();
    root.slides[i]->Build();
    EXPECT_EQ(targetsMade(), i >= 2 ? 2u : 0u) << "slide " << i;
  }
  device_.ClearCalls();
  const DS_SlideContainer* shown = nullptr;
  int switches = 0;
  float t = 0;
  for (; switches < 5; t += 0.1f) {  // into 0, 1, 2, 3 and back to 0
    root.Advance(t);
    root.Render(0);
    if (root.current.get() != shown) {
      shown = root.current.get();
      ++switches;
    }
  }
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 0u);
  EXPECT_EQ(root.current, root.slides[0]);

  // A reset after a loss makes the readers' captures again at once.
  root.OnLostDevice();
  root.OnResetDevice();
  EXPECT_EQ(targetsMade(), 4u);
  device_.ClearCalls();
  for (const float end = t + 20; root.current != root.slides[3] && t < end; t += 0.1f) {
    root.Advance(t);  // on through slides 1 and 2 into slide 3
    root.Render(0);
  }
  EXPECT_EQ(root.current, root.slides[3]);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 0u);
}

TEST_F(LightFrame, AReaderThatAppearsLaterGetsItsCaptureOnItsFirstFrameOnly) {
  // A slide built without readers has no captures; an object that reads the
  // scene since (enabled later) gets them on its first frame, once.
  DS_SlideShow_Light root;
  auto slide = std::make_shared<DS_SlideContainer>();
  slide->light = std::make_shared<DS_2D_Light>();
  root.slides = {slide};
  slide->Build();
  root.Advance(0);
  root.Render(0);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 0u);
  slide->objects.push_back(std::make_shared<ProbeObject>("A", true, log_));
  device_.ClearCalls();
  root.Advance(0.1f);
  root.Render(0);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 2u);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0], "A@screen+scene");
  device_.ClearCalls();
  root.Advance(0.2f);
  root.Render(0);
  EXPECT_EQ(device_.CountOf(CallKind::CreateTexture), 0u);
}

TEST_F(LightFrame, WithoutSceneReadersNothingSwitchesTargets) {
  EXPECT_EQ(Frame({false, false}, false), (std::vector<std::string>{"B@screen", "A@screen"}));
  EXPECT_EQ(TargetSwitches(), 0u);
}

TEST_F(LightFrame, OneSceneReaderEndsTheCaptureAndDrawsOnScreen) {
  // Drawn last to first: C before the reader B, which ends the capture.
  EXPECT_EQ(Frame({false, true, false}, false),
            (std::vector<std::string>{"C@capture", "B@screen+scene", "A@screen"}));
  EXPECT_EQ(TargetSwitches(), 2u);  // into the capture, back to the screen
}

TEST_F(LightFrame, TwoReadersSwapThenEnd) {
  EXPECT_EQ(Frame({true, true}, false),
            (std::vector<std::string>{"B@capture+scene", "A@screen+scene"}));
  EXPECT_EQ(TargetSwitches(), 3u);  // capture, the other capture, screen
}

TEST_F(LightFrame, APostEffectLightCountsOneMoreAndEndsTheCaptureItself) {
  EXPECT_EQ(Frame({true, false}, true), (std::vector<std::string>{"B@capture", "A@capture+scene"}));
  EXPECT_EQ(TargetSwitches(), 3u);  // capture, swap, screen at FinishFrame
}

TEST_F(LightFrame, TheFadeQuadIsTheLastDrawOnScreenWhileAFadeRunsAndAbsentOtherwise) {
  // Two slides of 2 s fades around 4 s: the first starts at the end of its fade-in.
  DS_SlideShow_Light root;
  for (int i = 0; i < 2; ++i) {
    auto slide = std::make_shared<DS_SlideContainer>();
    slide->fadeIn.value = 2;
    slide->duration.value = 4;
    slide->fadeOut.value = 2;
    slide->light = std::make_shared<PostEffectLight>();
    slide->light->CreateDeviceObjects();
    slide->objects.push_back(std::make_shared<ProbeObject>("A", true, log_));
    root.slides.push_back(slide);
  }
  root.Advance(0);
  struct Case {
    float x;
    uint32_t alpha;  // of the quad over the frame; 0: no quad
  } const cases[] = {
      {1.0f, 0},    // shown
      {5.0f, 127},  // half way through the fade-out
      {6.5f, 255},  // the next slide, black at the start of its fade-in
      {7.5f, 127},  // half way through its fade-in
      {9.0f, 0},    // shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    root.Advance(c.x);
    device_.ClearCalls();
    root.Render(0);
    const auto draws = device_.Draws();
    ASSERT_FALSE(draws.empty());
    const auto quads = std::count_if(draws.begin(), draws.end(), [](const gfx::Call* d) {
      return d->draw.fvf == DX_V::TLC::kFVF;
    });
    if (c.alpha == 0) {
      EXPECT_EQ(quads, 0);
      continue;
    }
    EXPECT_EQ(quads, 1);
    const gfx::Call& last = *draws.back();
    EXPECT_EQ(last.kind, CallKind::DrawPrimitiveUP);
    EXPECT_EQ(last.draw.fvf, DX_V::TLC::kFVF);
    EXPECT_EQ(last.draw.renderTarget, 0u);  // on screen, over the finished frame
    ASSERT_EQ(last.vertices.size(), 4 * sizeof(DX_V::TLC));
    DX_V::TLC v[4];
    std::memcpy(v, last.vertices.data(), sizeof v);
    for (const DX_V::TLC& p : v) EXPECT_EQ(p.color, c.alpha << 24);
  }
}

TEST_F(LightFrame, TheBackgroundIsClearedThenDrawnBeforeTheObjects) {
  Frame({false}, false);
  const auto& calls = device_.Calls();
  ASSERT_FALSE(calls.empty());
  const auto clear = std::find_if(calls.begin(), calls.end(),
                                  [](const gfx::Call& c) { return c.kind == CallKind::Clear; });
  // Stops the test before an end iterator would be dereferenced below; the check on the first draw
  // does the same.
  ASSERT_NE(clear, calls.end());
  EXPECT_EQ(clear->value, 0x00000000u);
  const auto firstDraw =
      std::find_if(calls.begin(), calls.end(), [](const gfx::Call& c) { return c.IsDraw(); });
  ASSERT_NE(firstDraw, calls.end());
  // Both iterators point into the same call list, so comparing them compares the order of
  // recording.
  EXPECT_GT(firstDraw, clear);
  EXPECT_EQ(firstDraw->draw.fvf, DX_V::PT::kFVF);
  EXPECT_EQ(firstDraw->primitive, gfx::PrimitiveType::TriangleStrip);
}

TEST_F(LightFrame, ResizeFitsATallCanvasIntoAWideTarget) {
  // A 1920 x 1200 picture in a 1920 x 1080 target: full height, width 1728.
  auto light = std::make_shared<DS_2D_Light>();
  light->GetBackgroundQuad().pictureWidth = 1920;
  light->GetBackgroundQuad().pictureHeight = 1200;
  TestServices wide(1920, 1080);
  light->Resize(1920, 1080);
  const CanvasSize& c = TheCanvasSize();
  // The fitted width is 1920 * 1080 / 1200 = 1728. Centred, it leaves (1920 - 1728) / 2 = 96 on
  // the left and ends at 96 + 1728 = 1824.
  EXPECT_FLOAT_EQ(c.quad[1].x, 96);
  EXPECT_FLOAT_EQ(c.quad[2].x, 1824);
  EXPECT_FLOAT_EQ(c.quad[0].y, 1080);
  EXPECT_FLOAT_EQ(c.factorX, 1);
  // The canvas keeps the picture's own size; the target's height of 1080 shows up in the quad
  // alone.
  EXPECT_EQ(c.width, 1920u);
  EXPECT_EQ(c.height, 1200u);
}

}  // namespace

namespace {

TEST(SelectionMarks, PulseAlphaRunsFrom48To255) {
  EXPECT_EQ(PulseAlpha(0, 2.5f), 48u);
  // Time times speed gives the phase: pi/5 * 2.5 and pi/10 * 5 are both pi/2, where a sine peaks,
  // so both calls reach 255.
  EXPECT_EQ(PulseAlpha(3.1415927f / 5, 2.5f), 255u);
  EXPECT_EQ(PulseAlpha(3.1415927f / 10, 5.0f), 255u);
}

TEST_F(LightFrame, WholeFrameMarksPutACornerAtEachVertex) {
  DS_2D_Light light;
  DS_SimpleMesh<DX_V::PC> frame;
  ASSERT_TRUE(frame.CreateVertexBuffer(4));
  device_.ClearCalls();
  light.DrawFrameMarks(frame, true, true);
  const auto draws = device_.Draws();
  ASSERT_EQ(draws.size(), 4u);
  std::vector<uint32_t> starts;
  for (const auto* d : draws) {
    EXPECT_EQ(d->primitive, gfx::PrimitiveType::PointList);
    EXPECT_EQ(d->draw.RenderStateOr(gfx::RenderState::PointSpriteEnable, 0), 1u);
    // The top byte of the texture factor is its alpha, so these marks are fully opaque.
    EXPECT_EQ(d->draw.RenderStateOr(gfx::RenderState::TextureFactor, 0) >> 24, 255u);
    starts.push_back(d->start);
  }
  // One point is drawn per vertex, each vertex once, in this fixed order.
  EXPECT_EQ(starts, (std::vector<uint32_t>{1, 3, 2, 0}));
  // A selected object's frame: the frame itself, then a handle at each vertex.
  device_.ClearCalls();
  light.DrawFrameMarks(frame, false, false);
  const auto partDraws = device_.Draws();
  ASSERT_EQ(partDraws.size(), 2u);
  EXPECT_EQ(partDraws[0]->primitive, gfx::PrimitiveType::TriangleStrip);
  // Here one draw covers the four vertices, unlike the four single-point draws above.
  EXPECT_EQ(partDraws[1]->count, 4u);
}

}  // namespace

namespace {

TEST_F(LightFrame, MeshListsDrawOncePerFrameAndBlendedMeshesAgainWithTheOtherCulling) {
  DS_2D_Light light;
  MeshObject mesh;
  ASSERT_TRUE(mesh.CreateVertexBuffer(3));
  ASSERT_TRUE(mesh.CreateIndexBuffer(3));
  mesh.primitiveCount = 1;
  DS_Frame a, b;
  // The flag picks the culling: in the first list below, a draws with ccw and b, with its flag
  // off, with cw.
  b.flag = false;
  a.world = MatrixTranslation(10, 0, 0);
  mesh.frames = {&a, &b};
  // Reads the draws recorded since the last ClearCalls, so each case clears first. The fallback 0
  // differs from both culling values and would show a draw that set none.
  const auto culls = [&] {
    std::vector<uint32_t> out;
    for (const auto* d : device_.Draws()) {
      out.push_back(d->draw.RenderStateOr(gfx::RenderState::CullMode, 0));
    }
    return out;
  };
  const uint32_t ccw = 3, cw = 2;
  device_.ClearCalls();
  light.DrawMeshList(mesh);
  EXPECT_EQ(culls(), (std::vector<uint32_t>{ccw, cw}));
  EXPECT_EQ(device_.Draws()[0]->draw.fvf, DX_V::PNT::kFVF);
  mesh.blend = true;
  device_.ClearCalls();
  light.DrawMeshList(mesh);
  EXPECT_EQ(culls(), (std::vector<uint32_t>{ccw, cw, cw, ccw}));
  EXPECT_EQ(device_.Draws()[0]->draw.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 0), 1u);
  device_.ClearCalls();
  // The mesh is still marked as blended here. Both frames now go ccw then cw, so b's flag no
  // longer turns the order round.
  light.DrawMeshListTwoSided(mesh);
  EXPECT_EQ(culls(), (std::vector<uint32_t>{ccw, cw, ccw, cw}));
}

}  // namespace
