// The render host over the recording framework and device: device creation
// through the callbacks in order, the frame (clear, the root's drawing, the
// icon overlay with its filter and its bounds), device loss and reset, the clock handed to
// the root, and what happens before Initialize and after Shutdown.

#include "scene/render_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_device.h"
#include "lights/light_2d.h"
#include "scene/slide_show.h"

namespace {

using gfx::CallKind;
using Log = std::vector<std::string>;

// A light that logs what the root and the render host ask of it. Its
// background drawing leaves a marker state in the device's record.
class SpyLight : public DS_2D_Light {
 public:
  // The frame test finds this write by its state, FogEnable, and does not compare the value.
  static constexpr uint32_t kMarker = 0x5157;
  // The log is borrowed, not owned, so a test can still read the entries after the root holding
  // this light has been moved into the host.
  explicit SpyLight(Log& log) : log_(log) {}
  void CreateDeviceObjects() override { log_.push_back("create"); }
  void ResetDeviceObjects() override { log_.push_back("reset"); }
  void LostDeviceObjects() override { log_.push_back("lost"); }
  void FinishFrame() override { log_.push_back("finish"); }
  void DrawBackground(int32_t arg) override {
    log_.push_back("background " + std::to_string(arg));
    // The log and the device's call record are separate lists, so the log alone cannot show
    // whether the light drew before or after a clear. This write puts the light's turn into the
    // device's own record, where its index can be compared with the others.
    gfx::Device()->SetRenderState(gfx::RenderState::FogEnable, kMarker);
  }
  // Nothing is sent to the device here, so with a spy root any draw in the record comes from
  // somewhere else, which lets tests take a lone draw to be the overlay.
  void DrawObjects(const std::vector<SceneRef<DS_ABObj>>&, int) override {
    log_.push_back("objects");
  }
  // std::to_string prints a float with six decimals, so a time of 2.5 is logged as "advance
  // 2.500000" and the expected strings are spelled that way.
  void Advance(float t) override { log_.push_back("advance " + std::to_string(t)); }
  void Resize(uint32_t w, uint32_t h) override {
    log_.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
  }
  // The words "mode" and "keep" tell the two setters apart in the log. A picture position takes
  // one route or the other depending on whether a slide is current yet.
  void SetProjectionMode(int32_t mode) override { log_.push_back("mode " + std::to_string(mode)); }
  void KeepProjectionMode(int32_t mode) override { log_.push_back("keep " + std::to_string(mode)); }
  int DrawColoredStrip(const DX_V::TLC*) override {
    log_.push_back("fade");
    return 1;
  }

 private:
  Log& log_;
};

// The root owns the slide and the slide owns the light. The optional out parameter is weak so that
// watching the light does not keep it alive; with a shared pointer the shutdown test could never
// see it expire.
std::unique_ptr<DS_SlideShow_Light> SpyRoot(Log& log, std::weak_ptr<DS_2D_Light>* light = nullptr) {
  auto root = std::make_unique<DS_SlideShow_Light>();
  auto slide = std::make_shared<DS_SlideContainer>();
  slide->light = std::make_shared<SpyLight>(log);
  if (light) *light = slide->light;
  root->slides.push_back(slide);
  return root;
}

class RenderHostTest : public ::testing::Test {
 protected:
  // The window size has to be in place before Initialize, because the back buffer and the icon
  // texture take their sizes from it. A test that wants another size overwrites these values
  // before calling Start.
  void SetUp() override {
    fw.windowWidth = 800;
    fw.windowHeight = 600;
  }
  // Leaves the host constructed but not initialized, which is the state the test of early
  // callbacks needs.
  void Make(bool legacyDesktop = false) { host = std::make_unique<RenderHost>(fw, legacyDesktop); }
  bool Start(bool legacyDesktop = false) {
    Make(legacyDesktop);
    return host->Initialize(&window);
  }
  // Dereferences without a check, so a test calls it after Start has succeeded.
  gfx::RecordingDevice& Dev() { return *fw.Recording(); }
  // The call index of the first call of `kind` (with `state` for states), or -1.
  int IndexOf(CallKind kind, uint32_t state = ~0u, size_t from = 0) {
    const auto& calls = Dev().Calls();
    for (size_t i = from; i < calls.size(); ++i) {
      // The default state of ~0u matches any state, which suits calls such as Clear that are
      // searched by kind alone. A missing call yields -1, which sorts before every real index, so
      // a chain such as begin < clear < marker fails when one of the later calls is absent.
      if (calls[i].kind == kind && (state == ~0u || calls[i].state == state)) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  int window = 0;              // its address stands for the window handle
  gfx::RecordingFramework fw;  // outlives the host
  std::unique_ptr<RenderHost> host;
  Log log;
};

TEST_F(RenderHostTest, InitializeCreatesAWindowSizedDeviceThroughTheCallbacksInOrder) {
  ASSERT_TRUE(Start());
  // The whole list is compared, so an extra, missing or reordered callback fails. The device is
  // judged and its settings adjusted before it exists, and creation is followed by a first reset
  // without any loss having happened.
  EXPECT_EQ(fw.events, (Log{"Init", "SetWindow", "CreateDevice", "IsDeviceAcceptable",
                            "ModifyDeviceSettings", "OnDeviceCreated", "OnDeviceReset"}));
  EXPECT_EQ(fw.Window(), &window);
  EXPECT_EQ(fw.settings.backBufferWidth, 800u);
  EXPECT_EQ(fw.settings.backBufferHeight, 600u);
  EXPECT_EQ(fw.settings.swapEffect, gfx::SwapEffect::Discard);
  EXPECT_EQ(fw.settings.presentInterval, gfx::present_interval::kOne);
  EXPECT_EQ(gfx::Device(), fw.Device());
  EXPECT_TRUE(host->Active());
  EXPECT_EQ(host->windowRect.Width(), 800);
  EXPECT_EQ(host->windowRect.Height(), 600);
  EXPECT_EQ(host->picturePosition, 1);
  EXPECT_EQ(host->iconFilter, 1);
}

TEST_F(RenderHostTest, InitializeWritesRgbOnlyAndMakesTheIconOverlay) {
  ASSERT_TRUE(Start());
  const auto mask = Dev().CallsOf(CallKind::SetRenderState);
  ASSERT_EQ(mask.size(), 1u);
  EXPECT_EQ(mask[0]->state, static_cast<uint32_t>(gfx::RenderState::ColorWriteEnable));
  // 0x7 is the red, green and blue bits, 1 + 2 + 4. The alpha bit, 8, stays off, so drawing leaves
  // the target's alpha alone.
  EXPECT_EQ(mask[0]->value, 0x7u);

  const auto textures = Dev().CallsOf(CallKind::CreateTexture);
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0]->width, 800u);
  EXPECT_EQ(textures[0]->height, 600u);
  EXPECT_EQ(textures[0]->levels, 1u);
  // A Direct3D 9 texture in the default pool can be locked only if it is dynamic, and the icon
  // pixels are uploaded by locking. The default pool also means the texture has to be released on
  // device loss and made again after the reset.
  EXPECT_EQ(textures[0]->usage, gfx::usage::kDynamic);
  EXPECT_EQ(textures[0]->value, static_cast<uint32_t>(gfx::Format::A8R8G8B8));
  EXPECT_EQ(textures[0]->pool, gfx::Pool::Default);
  EXPECT_EQ(gfx::RecordingDevice::IdOf(host->IconTexture().get()), textures[0]->resource);
  EXPECT_TRUE(host->iconsVisible);

  DS_SimpleMesh<DX_V::TLCT>* quad = host->IconOverlay();
  ASSERT_NE(quad, nullptr);
  ASSERT_EQ(quad->vertexCount, 4u);
  DX_V::TLCT v[4];
  std::memcpy(v, quad->vertexBuffer->Lock(), sizeof v);
  // Strip order: bottom left, top left, bottom right, top right. The first three vertices make one
  // triangle and the last three the other. The positions are already in target pixels, which is
  // why rhw is 1.
  const float corners[4][2] = {{0, 600}, {0, 0}, {800, 600}, {800, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, corners[i][0]) << i;
    EXPECT_EQ(v[i].y, corners[i][1]) << i;
    EXPECT_EQ(v[i].color, 0xFFFFFFFFu) << i;
    EXPECT_EQ(v[i].rhw, 1.0f) << i;
  }
  EXPECT_EQ(quad->primitive, gfx::PrimitiveType::TriangleStrip);
}

TEST_F(RenderHostTest, TheLegacyDesktopHasNoOverlay) {
  ASSERT_TRUE(Start(/*legacyDesktop=*/true));
  EXPECT_FALSE(host->HasIconOverlay());
  EXPECT_FALSE(host->iconsVisible);
  EXPECT_EQ(Dev().CountOf(CallKind::CreateTexture), 0u);
  host->SetRoot(SpyRoot(log));
  fw.Render3DEnvironment();
  EXPECT_EQ(Dev().Draws().size(), 0u);  // the spy light draws nothing itself
  // Shows that the frame did run, so the zero draws above come from the missing overlay and not
  // from a skipped frame.
  EXPECT_GE(IndexOf(CallKind::EndScene), 0);
}

struct FailureCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the case list capture nothing. Each
  // one spoils a single property of an otherwise working framework, so a failure can have just
  // that cause.
  void (*arrange)(gfx::RecordingFramework&);
};

class RenderHostInitializeFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RenderHostInitializeFails, AndStaysInactive) {
  gfx::RecordingFramework fw;
  GetParam().arrange(fw);
  RenderHost host(fw, false);
  int window = 0;
  EXPECT_FALSE(host.Initialize(&window));
  EXPECT_FALSE(host.Active());
  EXPECT_EQ(fw.Device(), nullptr);
  Log log;
  host.SetRoot(SpyRoot(log));
  // A root is accepted even though initialization failed, but neither frame callback may reach it:
  // the empty log proves that the inactive host returned before touching the light.
  host.OnFrameMove(1, 1);
  host.OnFrameRender(1, 1);
  EXPECT_TRUE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHostInitializeFails,
    ::testing::Values(
        FailureCase{"window_unreadable", [](gfx::RecordingFramework& f) { f.windowValid = false; }},
        FailureCase{"framework_fails", [](gfx::RecordingFramework& f) { f.initSucceeds = false; }},
        FailureCase{"no_bump_mapping", [](gfx::RecordingFramework& f) { f.textureOpCaps = 0; }},
        FailureCase{"no_v8u8_textures",
                    [](gfx::RecordingFramework& f) { f.v8u8Supported = false; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderHostTest, CallbacksDoNothingBeforeInitialize) {
  Make();
  host->SetRoot(SpyRoot(log));
  host->OnFrameMove(2, 0.1f);
  host->OnFrameRender(2, 0.1f);
  host->OnDeviceLost();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(fw.Device(), nullptr);
}

// The calls of a frame that shows nothing: a black target, no draw.
std::vector<CallKind> KindsOf(const std::vector<gfx::Call>& calls) {
  std::vector<CallKind> kinds;
  for (const auto& c : calls) kinds.push_back(c.kind);
  return kinds;
}

const std::vector<CallKind> kBlackFrame = {CallKind::BeginScene, CallKind::Clear,
                                           CallKind::EndScene};

TEST_F(RenderHostTest, AFrameWithoutARootIsClearedToBlackAndPresented) {
  ASSERT_TRUE(Start());
  Dev().ClearCalls();
  // Called directly, RenderFrame reports false without a root yet still records a full black
  // frame. The framework call below records a second one, hence six calls but a single present,
  // since presenting is the framework's part. Without the clear, a discarded back buffer would be
  // shown with undefined contents.
  EXPECT_FALSE(host->RenderFrame());
  fw.Render3DEnvironment();
  const auto& calls = Dev().Calls();
  ASSERT_EQ(KindsOf(calls),
            (std::vector<CallKind>{CallKind::BeginScene, CallKind::Clear, CallKind::EndScene,
                                   CallKind::BeginScene, CallKind::Clear, CallKind::EndScene}));
  EXPECT_EQ(calls[1].value, 0xFF000000u);
  EXPECT_EQ(calls[1].flags, gfx::clear::kTarget);
  EXPECT_EQ(fw.presents, 1);
}

TEST_F(RenderHostTest, PrepareSceneBuildsEverySlide) {
  ASSERT_TRUE(Start());
  auto root = SpyRoot(log);
  // The second slide writes to its own log. With a shared one, building the first slide twice
  // would look the same as building both.
  Log second;
  auto slide = std::make_shared<DS_SlideContainer>();
  slide->light = std::make_shared<SpyLight>(second);
  root->slides.push_back(slide);
  host->SetRoot(std::move(root));
  host->PrepareScene();
  // Preparing builds the slides at a placeholder size of 1x1 and does not activate them, so there
  // is no "reset" entry. The real size arrives when a slide is activated, as the next test shows.
  EXPECT_EQ(log, (Log{"create", "resize 1x1"}));
  EXPECT_EQ(second, (Log{"create", "resize 1x1"}));
}

TEST_F(RenderHostTest, AFrameClearsDrawsTheRootThenTheOverlayInsideOneScene) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  fw.SetTime(2.5);
  // Drops the calls recorded during device creation, so the indices below count from the start of
  // this frame and BeginScene must be at 0.
  Dev().ClearCalls();
  fw.Render3DEnvironment();

  // The first Advance activates the slide at the back buffer's size; a lone
  // slide never fades, so no fade quad follows the frame.
  EXPECT_EQ(log, (Log{"resize 800x600", "reset", "advance 2.500000", "background 0", "objects",
                      "finish"}));
  const int begin = IndexOf(CallKind::BeginScene);
  const int clear = IndexOf(CallKind::Clear);
  const int marker =
      IndexOf(CallKind::SetRenderState, static_cast<uint32_t>(gfx::RenderState::FogEnable));
  const auto draws = Dev().Draws();
  ASSERT_EQ(draws.size(), 1u);  // the overlay
  // Draws() returns pointers into the array behind Calls(), so subtracting its start gives the
  // draw's index. This holds while no further call is recorded, since growth could move the array.
  const int overlay = static_cast<int>(draws[0] - Dev().Calls().data());
  const int end = IndexOf(CallKind::EndScene);
  EXPECT_EQ(begin, 0);
  EXPECT_LT(begin, clear);
  EXPECT_LT(clear, marker);
  EXPECT_LT(marker, overlay);
  EXPECT_LT(overlay, end);
  // EndScene is the last call recorded, so nothing is sent to the device outside the scene.
  EXPECT_EQ(end, static_cast<int>(Dev().Calls().size()) - 1);

  const gfx::Call& c = Dev().Calls()[static_cast<size_t>(clear)];
  EXPECT_EQ(c.flags, gfx::clear::kTarget);
  EXPECT_EQ(c.value, 0xFF000000u);
  EXPECT_EQ(draws[0]->draw.textures[0], gfx::RecordingDevice::IdOf(host->IconTexture().get()));
  EXPECT_EQ(draws[0]->draw.fvf, DX_V::TLCT::kFVF);
  EXPECT_EQ(draws[0]->primitive, gfx::PrimitiveType::TriangleStrip);
  EXPECT_EQ(fw.presents, 1);
}

struct OverlayCase {
  const char* name;
  bool visible;
  int32_t filter;
};

class RenderHostOverlay : public RenderHostTest,
                          public ::testing::WithParamInterface<OverlayCase> {};

TEST_P(RenderHostOverlay, IsDrawnWithTheIconFilterThenFiltersGoBackToLinear) {
  const OverlayCase& c = GetParam();
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  // Start leaves the overlay visible with filter 1, so the case's own values are set afterwards.
  host->iconsVisible = c.visible;
  host->iconFilter = c.filter;
  fw.Render3DEnvironment();
  const auto draws = Dev().Draws();
  if (!c.visible) {
    EXPECT_TRUE(draws.empty());
    // A hidden overlay skips the filter changes as well as the draw, including the step back to
    // linear.
    EXPECT_TRUE(Dev().CallsOf(CallKind::SetSamplerState).empty());
    return;
  }
  ASSERT_EQ(draws.size(), 1u);
  // The draw carries a copy of the state at the moment it was issued, while Dev().State() is the
  // state after the frame. Reading both shows the filter in use and the one left behind. The point
  // case is the one that can catch a missing restore: it goes from 1 to 2, whereas the linear case
  // is 2 throughout. A state never set reads as 0 and matches neither.
  const auto& at = draws[0]->draw;
  const auto filter = static_cast<uint32_t>(c.filter);
  EXPECT_EQ(at.SamplerStateOr(0, gfx::SamplerState::MinFilter, 0), filter);
  EXPECT_EQ(at.SamplerStateOr(0, gfx::SamplerState::MagFilter, 0), filter);
  const auto linear = static_cast<uint32_t>(gfx::TextureFilter::Linear);
  EXPECT_EQ(Dev().State().SamplerStateOr(0, gfx::SamplerState::MinFilter, 0), linear);
  EXPECT_EQ(Dev().State().SamplerStateOr(0, gfx::SamplerState::MagFilter, 0), linear);
  // Blended over the picture.
  EXPECT_EQ(at.RenderStateOr(gfx::RenderState::AlphaBlendEnable, 0), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderHostOverlay,
                         ::testing::Values(OverlayCase{"point", true, 1},
                                           OverlayCase{"linear", true, 2},
                                           OverlayCase{"hidden", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct IconBoundsCase {
  const char* name;
  // Left and top are inside the bounds, right and bottom are just past them, so {799, 599, 800,
  // 600} is one texel. Growing it by one on each side gives {798, 598, 801, 601}, and the
  // texture's edge cuts that to 800 and 600. Bounds from -90 to -10 still end left of 0 after
  // growing, so nothing is drawn.
  WindowRect bounds;
  bool drawn;
  WindowRect part;  // the pixels the overlay covers
};

class RenderHostIconBounds : public RenderHostTest,
                             public ::testing::WithParamInterface<IconBoundsCase> {};

TEST_P(RenderHostIconBounds, DrawOnlyThePartThatHoldsIconsWithTheWholeTexturesMapping) {
  const IconBoundsCase& c = GetParam();
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  host->SetIconBounds(c.bounds);
  fw.Render3DEnvironment();
  const auto draws = Dev().Draws();
  if (!c.drawn) {
    EXPECT_TRUE(draws.empty());
    return;
  }
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0]->draw.fvf, DX_V::TLCT::kFVF);
  ASSERT_EQ(draws[0]->vertices.size(), 4 * sizeof(DX_V::TLCT));
  DX_V::TLCT v[4];
  std::memcpy(v, draws[0]->vertices.data(), sizeof v);
  // The extremes are gathered over all four vertices, so the check does not depend on the order of
  // the corners in the strip.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const DX_V::TLCT& p : v) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    // Every texel lands where the full-screen quad put it.
    EXPECT_FLOAT_EQ(p.u, p.x / 800.0f) << p.x;
    // The mapping always divides by the full texture size, not by the size of the part. A top edge
    // at y = 49 must read v = 49 / 600; stretching the texture over the part would give 0 there
    // and shift the icons.
    EXPECT_FLOAT_EQ(p.v, p.y / 600.0f) << p.y;
    EXPECT_EQ(p.color, 0xFFFFFFFFu);
  }
  EXPECT_EQ(minX, static_cast<float>(c.part.left));
  EXPECT_EQ(minY, static_cast<float>(c.part.top));
  EXPECT_EQ(maxX, static_cast<float>(c.part.right));
  EXPECT_EQ(maxY, static_cast<float>(c.part.bottom));
}

// A linear filter reads one texel around each pixel: the part reaches one
// texel beyond the icons, within the texture.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderHostIconBounds,
    ::testing::Values(
        IconBoundsCase{"inside", {100, 50, 300, 200}, true, {99, 49, 301, 201}},
        IconBoundsCase{"the_whole_texture", {0, 0, 800, 600}, true, {0, 0, 800, 600}},
        IconBoundsCase{"beyond_the_texture", {-20, -5, 900, 700}, true, {0, 0, 800, 600}},
        IconBoundsCase{"one_texel_at_a_corner", {799, 599, 800, 600}, true, {798, 598, 800, 600}},
        IconBoundsCase{"empty", {0, 0, 0, 0}, false, {}},
        IconBoundsCase{"inside_out", {300, 50, 100, 200}, false, {}},
        IconBoundsCase{"left_of_the_texture", {-90, 10, -10, 20}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderHostTest, FrameMoveGivesTheRootTheFrameworksTime) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  fw.frameStep = 0.25;
  for (int i = 0; i < 3; ++i) fw.Render3DEnvironment();
  Log advances;
  for (const auto& e : log) {
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that picks the advances out of the other entries.
    if (e.rfind("advance", 0) == 0) advances.push_back(e);
  }
  EXPECT_EQ(advances, (Log{"advance 0.250000", "advance 0.500000", "advance 0.750000"}));
  // A paused clock hands the same time again.
  fw.Pause(true, false);
  fw.Render3DEnvironment();
  EXPECT_EQ(std::count(log.begin(), log.end(), "advance 0.750000"), 2);
  // The first flag stops the clock and the second stops rendering. Here the clock runs again but
  // no frame is made, so the log must not grow at all.
  fw.Pause(false, true);
  const size_t before = log.size();
  fw.Render3DEnvironment();
  EXPECT_EQ(log.size(), before);  // no frame while rendering is paused
}

TEST_F(RenderHostTest, DeviceLossReleasesTheOverlayAndResetMakesItAgain) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  fw.Render3DEnvironment();
  const uint32_t firstTexture = gfx::RecordingDevice::IdOf(host->IconTexture().get());
  log.clear();
  Dev().ClearCalls();

  // The callbacks are called by hand here so that the state between loss and reset can be
  // inspected; the next test lets the framework issue them.
  host->OnDeviceLost();
  EXPECT_EQ(host->IconTexture(), nullptr);
  // Direct3D 9 refuses to reset a device while default-pool resources are alive, so one texture
  // left over here would block recovery.
  EXPECT_EQ(Dev().LiveResources(gfx::Pool::Default), 0u);
  EXPECT_EQ(log, Log{"lost"});

  host->OnDeviceReset(Dev());
  ASSERT_NE(host->IconTexture(), nullptr);
  // Compared by the device's id and not by pointer, because a new object may be given the address
  // of the freed one.
  EXPECT_NE(gfx::RecordingDevice::IdOf(host->IconTexture().get()), firstTexture);
  EXPECT_EQ(host->IconTexture()->Width(), 800u);
  // The counter is not cleared in this test, so the start, the first frame and the reset together
  // account for one invalidation.
  EXPECT_EQ(fw.iconViewInvalidations, 1);
  EXPECT_EQ(log, (Log{"lost", "reset"}));
  EXPECT_EQ(Dev().State().RenderStateOr(gfx::RenderState::ColorWriteEnable, 0), 0x7u);
}

TEST_F(RenderHostTest, TheFrameworksLossRecoveryGoesThroughTheHost) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  fw.Render3DEnvironment();
  log.clear();
  fw.events.clear();
  // The loss is noticed during the next Render3DEnvironment, which reports it, resets the device
  // and then goes on to move, draw and present a frame in the same call. The log therefore holds
  // that frame's entries after "lost" and "reset", and only its first two are compared.
  fw.LoseDevice();
  fw.Render3DEnvironment();
  EXPECT_EQ(fw.events,
            (Log{"OnDeviceLost", "OnDeviceReset", "OnFrameMove", "OnFrameRender", "Present"}));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "lost");
  EXPECT_EQ(log[1], "reset");
  EXPECT_NE(host->IconTexture(), nullptr);
}

TEST_F(RenderHostTest, PicturePositionIsStoredAndAppliedToEverySlide) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  host->ApplyPicturePosition(0);  // no slide is current yet: kept for its activation
  EXPECT_EQ(host->picturePosition, 0);
  EXPECT_EQ(log, Log{"keep 0"});
  fw.Render3DEnvironment();  // the first slide becomes current
  log.clear();
  host->ApplyPicturePosition(1);
  // The same call now takes the direct route, because the frame above made the slide current.
  EXPECT_EQ(log, Log{"mode 1"});
  host->DeleteRoot();
  host->ApplyPicturePosition(2);  // no root: only stored
  EXPECT_EQ(host->picturePosition, 2);
}

TEST_F(RenderHostTest, IconPixelsAreCopiedTopRowFirstByLockingTheTexture) {
  // The icon texture takes the window's size, so this makes it 3 x 2 and each row of pixels 12
  // bytes.
  fw.windowWidth = 3;
  fw.windowHeight = 2;
  ASSERT_TRUE(Start());
  // Bottom-up: the first row in memory is the bottom row on screen.
  const uint8_t bottomUp[2 * 3 * 4] = {1, 1, 1, 0,   2, 2, 2, 0,   3, 3, 3, 0,
                                       9, 8, 7, 255, 6, 5, 4, 255, 1, 2, 3, 128};
  ASSERT_TRUE(host->UploadIconPixels(bottomUp, 3, 2));
  uint32_t pitch = 0;
  const auto* texels = static_cast<const uint8_t*>(host->IconTexture()->Lock(pitch));
  ASSERT_NE(texels, nullptr);
  // Bytes 12 to 23 of the bitmap are its second row in memory, which is the top row on screen, so
  // they must come first in the texture.
  EXPECT_EQ(std::vector<uint8_t>(texels, texels + 12),
            std::vector<uint8_t>(bottomUp + 12, bottomUp + 24));
  // Texture rows lie pitch bytes apart, which may be more than the 12 bytes of pixels, so the
  // second row is found through pitch.
  EXPECT_EQ(std::vector<uint8_t>(texels + pitch, texels + pitch + 12),
            std::vector<uint8_t>(bottomUp, bottomUp + 12));
  host->IconTexture()->Unlock();
  // A bitmap of another size copies only what both cover; none at all fails.
  const uint8_t wide[1 * 5 * 4] = {};
  // The 5 x 1 bitmap and the 3 x 2 texture share 3 x 1 pixels. A partial copy still counts as
  // success.
  EXPECT_TRUE(host->UploadIconPixels(wide, 5, 1));
  EXPECT_FALSE(host->UploadIconPixels(nullptr, 3, 2));
  EXPECT_FALSE(host->UploadIconPixels(bottomUp, 0, 2));
}

TEST_F(RenderHostTest, TheLegacyDesktopTakesNoIconPixels) {
  ASSERT_TRUE(Start(true));
  const uint8_t px[4] = {};
  EXPECT_FALSE(host->UploadIconPixels(px, 1, 1));
}

TEST_F(RenderHostTest, AResetRefillsTheNewIconTexture) {
  ASSERT_TRUE(Start());
  int refills = 0;
  // A newly made texture holds no icons, so the host asks for them through this callback. It is
  // tied to the making of the texture, not to the reset itself: two resets below give one refill,
  // because only the second follows a loss.
  host->SetIconRefill([&] { ++refills; });
  host->OnDeviceReset(Dev());  // the texture is still there: nothing to refill
  EXPECT_EQ(refills, 0);
  host->OnDeviceLost();
  host->OnDeviceReset(Dev());
  EXPECT_EQ(refills, 1);
}

TEST_F(RenderHostTest, ShutdownDeletesTheRootAndReleasesTheOverlay) {
  ASSERT_TRUE(Start());
  std::weak_ptr<DS_2D_Light> light;
  host->SetRoot(SpyRoot(log, &light));
  fw.Render3DEnvironment();
  host->Shutdown();
  // The light can expire only if the host gave up the root and nothing else kept a reference to
  // the slide or its light.
  EXPECT_TRUE(light.expired());
  EXPECT_EQ(host->Root(), nullptr);
  EXPECT_EQ(Dev().LiveResources(gfx::Pool::Default), 0u);
  EXPECT_EQ(Dev().LiveResources(gfx::Pool::Managed), 0u);
  Dev().ClearCalls();
  fw.Render3DEnvironment();
  // Unlike a host without a root, which still clears to black, a host that has been shut down
  // sends the device nothing.
  EXPECT_TRUE(Dev().Calls().empty());
}

TEST_F(RenderHostTest, DeletingTheRootStopsDrawing) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  host->DeleteRoot();
  Dev().ClearCalls();
  log.clear();
  fw.Render3DEnvironment();
  // The host stays active without its root, so frames go on as black ones and do not keep showing
  // the last picture.
  EXPECT_EQ(KindsOf(Dev().Calls()), kBlackFrame);
  EXPECT_TRUE(log.empty());
}

TEST_F(RenderHostTest, AGoneHostHearsNoMoreCallbacksAndLeavesNoProcessWideDevice) {
  ASSERT_TRUE(Start());
  host->SetRoot(SpyRoot(log));
  // Destroyed without a call to Shutdown, so the destructor itself has to detach from the
  // framework and clear the process-wide device. The framework lives on, and a callback still
  // registered would run on a dead object.
  host.reset();
  EXPECT_EQ(gfx::Device(), nullptr);
  fw.events.clear();
  fw.Render3DEnvironment();
  // The framework keeps presenting by itself; the absence of OnFrameMove and OnFrameRender is what
  // shows that the host was detached.
  EXPECT_EQ(fw.events, Log{"Present"});
}

}  // namespace
