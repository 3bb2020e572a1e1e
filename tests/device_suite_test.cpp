// The device conformance suite on the recording backend, and the pixel
// comparison the suite judges images with.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gfx/recording/recording_device.h"
#include "tests/device_suite/gtest_suite.h"
#include "tests/device_suite/suite_support.h"

namespace device_suite {

// Runs device scenarios on a backend that records calls instead of drawing, and tests the image
// comparison apart from any device. Each run makes a fresh backend from its parameter and hands it
// to the scenario with a report; a scenario that returns without one check fails. RecordingBackend
// supplies the framework, window, clock and trace, and RecordingTrace turns recorded calls into
// the suite's SeenDraw. Since no pixels come from this backend, the comparison tests paint their
// own images in memory.
TEST_P(DeviceSuite, Scenario) {
  std::unique_ptr<Backend> backend = GetParam().make();
  GTestReport report;
  GetParam().scenario->run(*backend, report);
  EXPECT_GT(report.checks, 0) << "the scenario checked nothing";
}

namespace {

// What the recording device kept, in the suite's terms.
class RecordingTrace : public Trace {
 public:
  // Keeps only a reference, so the device must outlive the trace.
  explicit RecordingTrace(gfx::RecordingDevice& device) : device_(device) {}
  void Forget() override { device_.ClearCalls(); }
  std::vector<SeenDraw> Draws() const override {
    std::vector<SeenDraw> out;
    for (const gfx::Call* c : device_.Draws()) {
      SeenDraw d;
      d.kind = gfx::CallKindName(c->kind);
      d.primitive = c->primitive;
      d.primitives = c->count;
      d.fvf = c->draw.fvf;
      d.stride = c->draw.stride;
      d.vertices = c->vertices;
      d.indices = c->indices;
      // The bound is the size of the suite's array, so the recorded state must hold at least that
      // many textures.
      for (size_t i = 0; i < std::size(d.textures); ++i) d.textures[i] = c->draw.textures[i];
      d.target = c->draw.renderTargetTexture;
      d.world = c->draw.world;
      d.renderStates = c->draw.renderStates;
      d.samplerStates = c->draw.samplerStates;
      d.stageStates = c->draw.stageStates;
      // A draw made without an effect skips this block and leaves the pass, technique and
      // parameter maps as SeenDraw starts them.
      if (const auto& fx = c->draw.effect) {
        d.pass = fx->pass;
        d.technique = fx->technique;
        // get_if gives null unless the value holds exactly that type, so a parameter lands in one
        // map at most, and one of another type is left out.
        for (const auto& [name, value] : fx->parameters) {
          if (const auto* f = std::get_if<float>(&value)) d.floats[name] = *f;
          if (const auto* v = std::get_if<Vector4>(&value)) d.vectors[name] = *v;
          if (const auto* a = std::get_if<std::vector<float>>(&value)) d.arrays[name] = *a;
        }
      }
      out.push_back(std::move(d));
    }
    return out;
  }
  size_t Count(std::string_view kind) const override {
    // A name that is no call kind counts 0, just like a kind that was never called, so a misspelt
    // name can pass for "no such calls".
    const auto k = gfx::CallKindNamed(kind);
    return k ? device_.CountOf(*k) : 0;
  }
  uint64_t IdOf(const gfx::Texture* texture) const override {
    return gfx::RecordingDevice::IdOf(texture);
  }

 private:
  gfx::RecordingDevice& device_;
};

// The casts below are unchecked: the framework and device passed in must be the recording ones
// that MakeFramework leads to.
class RecordingBackend : public Backend {
 public:
  std::unique_ptr<gfx::DeviceFramework> MakeFramework() override {
    auto fw = std::make_unique<gfx::RecordingFramework>();
    fw->windowWidth = kWidth;
    fw->windowHeight = kHeight;
    return fw;
  }
  void* Window() override { return &window_; }
  // Scenarios ask this before they compare pixels, and skip those checks here.
  bool Rasterises() const override { return false; }
  bool ParsesEffects() const override { return false; }
  void Wait(gfx::DeviceFramework& framework, double seconds) override {
    // Time moves by exactly the amount asked, without sleeping, so clock scenarios do not depend
    // on the machine's speed.
    static_cast<gfx::RecordingFramework&>(framework).AdvanceClock(seconds);
  }
  size_t LiveDefaultPool(gfx::GraphicsDevice& device) override {
    return static_cast<gfx::RecordingDevice&>(device).LiveResources(gfx::Pool::Default);
  }
  std::unique_ptr<Trace> TraceOf(gfx::GraphicsDevice& device) override {
    return std::make_unique<RecordingTrace>(static_cast<gfx::RecordingDevice&>(device));
  }

 private:
  int window_ = 0;  // its address stands for the window handle
};

}  // namespace

// The lambda is called once for each test, so no scenario sees a device or window left by another.
PELLUCIDE_DEVICE_SUITE(Recording, [] { return std::make_unique<RecordingBackend>(); });

// --- The comparison.

namespace {

gfx::RgbaImage Filled(uint32_t w, uint32_t h, Rgb c) {
  // Widening `w` first keeps the product out of 32-bit arithmetic. A 10 x 10 image takes 400
  // bytes, four to a pixel.
  gfx::RgbaImage img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = static_cast<uint8_t>(c.r);
    img.rgba[i + 1] = static_cast<uint8_t>(c.g);
    img.rgba[i + 2] = static_cast<uint8_t>(c.b);
    img.rgba[i + 3] = 0xFF;
  }
  return img;
}

// The point must lie inside the image, as nothing checks it. In a 6 x 6 image, 5,4 starts at byte
// (4 * 6 + 5) * 4 = 116. Alpha keeps its value.
void Paint(gfx::RgbaImage& img, uint32_t x, uint32_t y, Rgb c) {
  uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
  p[0] = static_cast<uint8_t>(c.r);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.b);
}

}  // namespace

// A share of 0.0 lets no pixel stray, so the channel limit alone decides. Being off by 3 passes in
// either direction; 204 against 200, or 96 against 100, is off by 4 and fails.
TEST(ImageComparison, AllowsEachChannelItsToleranceAndNoMore) {
  const gfx::RgbaImage img = Filled(10, 10, {100, 150, 200});
  std::string detail;
  EXPECT_TRUE(ImageIs(img, {103, 147, 203}, detail, {3, 0.0})) << detail;
  EXPECT_FALSE(ImageIs(img, {100, 150, 204}, detail, {3, 0.0}));
  EXPECT_NE(detail.find("100 of 100"), std::string::npos) << detail;
  EXPECT_FALSE(ImageIs(img, {96, 150, 200}, detail, {3, 0.0}));
}

TEST(ImageComparison, AllowsAShareOfStrayPixels) {
  gfx::RgbaImage img = Filled(10, 10, {0, 0, 0});
  Paint(img, 1, 1, {255, 255, 255});
  Paint(img, 2, 2, {255, 255, 255});
  std::string detail;
  // Two strays in 100 pixels are exactly the share of 0.02, which still passes; the third makes
  // 0.03.
  EXPECT_TRUE(ImageIs(img, {0, 0, 0}, detail, {3, 0.02})) << detail;
  Paint(img, 3, 3, {255, 255, 255});
  EXPECT_FALSE(ImageIs(img, {0, 0, 0}, detail, {3, 0.02}));
  EXPECT_NE(detail.find("3 of 100"), std::string::npos) << detail;
  // The stray pixels lie outside this region.
  EXPECT_TRUE(RegionIs(img, 4, 0, 10, 10, {0, 0, 0}, detail, {0, 0.0})) << detail;
}

// An empty region or image is refused; otherwise it would match any colour for want of a wrong
// pixel.
TEST(ImageComparison, RefusesRegionsOutsideTheImage) {
  const gfx::RgbaImage img = Filled(8, 4, {1, 2, 3});
  std::string detail;
  EXPECT_FALSE(RegionIs(img, 0, 0, 9, 4, {1, 2, 3}, detail));
  EXPECT_FALSE(RegionIs(img, 4, 0, 4, 4, {1, 2, 3}, detail));  // empty
  EXPECT_FALSE(ImageIs(gfx::RgbaImage{}, {0, 0, 0}, detail));
}

TEST(ImageComparison, MatchesImagesPixelByPixel) {
  gfx::RgbaImage a = Filled(6, 6, {10, 20, 30});
  gfx::RgbaImage b = a;
  std::string detail;
  EXPECT_TRUE(ImagesMatch(a, b, detail)) << detail;
  // Off by 2 in every channel, which is just within the tolerance of 2, so this pixel is no stray
  // in the checks that follow.
  Paint(b, 5, 4, {12, 22, 32});
  EXPECT_TRUE(ImagesMatch(a, b, detail, {2, 0.0})) << detail;
  Paint(b, 0, 0, {90, 20, 30});
  EXPECT_FALSE(ImagesMatch(a, b, detail, {2, 0.0}));
  EXPECT_NE(detail.find("at 0,0"), std::string::npos) << detail;
  EXPECT_TRUE(ImagesMatch(a, b, detail, {2, 0.05})) << detail;  // 1 of 36
  // The colours agree, so only the differing heights can cause the refusal.
  EXPECT_FALSE(ImagesMatch(a, Filled(6, 5, {10, 20, 30}), detail));
}

TEST(ImageComparison, QuadrantImagesDecodeToTheirColours) {
  // The DDS the suite writes by hand, read back pixel by pixel.
  const Rgb colours[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  const std::vector<uint8_t> dds = QuadrantImage(ImageKind::Dds, 4, 2, colours);
  ASSERT_EQ(dds.size(), 128u + 4 * 2 * 4);
  // The last pixel, row 1 and column 3 after the 128-byte header: 128 + 7 * 4 = 156 of 160 bytes.
  const uint8_t* bottomRight = &dds[128 + (1 * 4 + 3) * 4];
  EXPECT_EQ(bottomRight[0], 12);  // B, G, R, A
  EXPECT_EQ(bottomRight[1], 11);
  EXPECT_EQ(bottomRight[2], 10);
  EXPECT_EQ(bottomRight[3], 0xFF);
  uint32_t w = 0, h = 0;
  for (ImageKind kind : {ImageKind::Png, ImageKind::Bmp, ImageKind::Jpeg, ImageKind::Dds}) {
    const auto bytes = QuadrantImage(kind, 6, 4, colours);
    // This has to be an ASSERT: `w` and `h` keep the previous kind's 6 and 4, so a failed decode
    // could still pass the checks below. Unequal sides also expose a swapped width and height.
    ASSERT_TRUE(gfx::DecodeImageSize(bytes.data(), bytes.size(), w, h)) << ImageKindName(kind);
    EXPECT_EQ(w, 6u) << ImageKindName(kind);
    EXPECT_EQ(h, 4u) << ImageKindName(kind);
  }
}

}  // namespace device_suite
