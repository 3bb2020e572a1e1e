#pragma once
// What the scenarios share: a device under test on a backend, image bytes made
// in memory, pixel comparison with a tolerance, vertices and the small
// drawing steps the scenarios repeat.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_framework.h"
#include "tests/device_suite/device_suite.h"

namespace device_suite {

// printf into a string.
template <class... A>
std::string Fmt(const char* format, A... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

// --- Pixels.

struct Rgb {
  int r, g, b;
};
std::string Text(Rgb c);
Rgb PixelAt(const gfx::RgbaImage& img, uint32_t x, uint32_t y);

// How far pixels may stray: by at most `channel` in every channel, and
// further for no more than `share` of them.
struct Tolerance {
  int channel = 3;
  double share = 0.02;
};

// Whether the region [x0, x1) x [y0, y1) is `want` within the tolerance.
// `detail` gets what was found when it is not.
bool RegionIs(const gfx::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
              Rgb want, std::string& detail, Tolerance tolerance = {});
bool ImageIs(const gfx::RgbaImage& img, Rgb want, std::string& detail, Tolerance tolerance = {});
// Whether two images of one size match within the tolerance.
bool ImagesMatch(const gfx::RgbaImage& a, const gfx::RgbaImage& b, std::string& detail,
                 Tolerance tolerance = {});

// --- Image bytes.

enum class ImageKind { Png, Bmp, Jpeg, Dds };
const char* ImageKindName(ImageKind kind);
// A w x h picture in four quadrant colours (top left, top right, bottom
// left, bottom right), encoded as `kind`. DDS is uncompressed A8R8G8B8.
std::vector<uint8_t> QuadrantImage(ImageKind kind, int w, int h, const Rgb (&colours)[4]);

// --- Effects.

// A compiled effect with one technique "Main" of one pass that paints the
// vector "Tint"; it also declares the texture "Picture".
const std::vector<uint8_t>& TintEffect(std::string& error);

// --- Vertices.

// Pre-transformed vertices; the half-pixel shift maps texels onto pixels.
struct ScreenTexVertex {
  float x, y, z, rhw;
  float u, v;
};
inline constexpr uint32_t kScreenTexFvf = gfx::fvf::kXyzRhw | gfx::fvf::kTex1;

struct ScreenColourVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
inline constexpr uint32_t kScreenColourFvf = gfx::fvf::kXyzRhw | gfx::fvf::kDiffuse;

struct ClipVertex {
  float x, y, z;
};

// The four corners of the pixel rectangle [x0, x1) x [y0, y1) as a strip, into q[0..3].
void ColourRect(float x0, float y0, float x1, float y1, uint32_t argb, ScreenColourVertex* q);

// --- The device under test.

// Records the callbacks the framework makes, as words in order.
class CallbackLog : public gfx::DeviceCallbacks {
 public:
  bool IsDeviceAcceptable(const gfx::DeviceCandidate& c) override;
  void ModifyDeviceSettings(gfx::DeviceSettings& s) override;
  bool OnDeviceCreated(gfx::GraphicsDevice&) override;
  bool OnDeviceReset(gfx::GraphicsDevice&) override;
  void OnFrameMove(double t, float elapsed) override;
  void OnFrameRender(double, float) override;
  void OnDeviceLost() override;
  void OnDeviceDestroyed() override;

  std::string events;
  bool bumpEnvMap = false, v8u8 = false;
  std::vector<double> times;
  std::vector<float> elapsedTimes;
  std::function<void()> onLost;
};

// A framework of the backend with a kWidth x kHeight device on its window,
// made through a CallbackLog; shut down at the end.
class DeviceUnderTest {
 public:
  DeviceUnderTest(Backend& backend, Report& report);
  ~DeviceUnderTest();
  DeviceUnderTest(const DeviceUnderTest&) = delete;
  DeviceUnderTest& operator=(const DeviceUnderTest&) = delete;

  // Whether the device was made (and reported when it was not).
  bool Ready() const { return device_ != nullptr; }
  gfx::DeviceFramework& Framework() { return *framework_; }
  gfx::GraphicsDevice& Device() { return *device_; }
  CallbackLog& Log() { return log_; }
  // Null when the backend keeps no record.
  Trace* Record() { return trace_.get(); }
  bool Rasterises() const { return backend_.Rasterises(); }
  bool Check(bool ok, const std::string& what, const std::string& detail = "") {
    return report_.Check(ok, what, detail);
  }
  // Shuts the framework down now.
  void Shutdown();

 private:
  Backend& backend_;
  Report& report_;
  CallbackLog log_;
  std::unique_ptr<gfx::DeviceFramework> framework_;
  gfx::GraphicsDevice* device_ = nullptr;
  std::unique_ptr<Trace> trace_;
};

// Runs `draw` inside a scene and reads `target` (null: the back buffer) back.
bool Frame(gfx::GraphicsDevice& d, const std::function<void()>& draw, gfx::RgbaImage& out,
           const gfx::SurfaceRef& target = nullptr);

// Fixed-function states that copy a texture as it is, with `filter`.
void TextureOnly(gfx::GraphicsDevice& d, gfx::TextureFilter filter);
// States that draw the vertex colour alone, untextured.
void ColourOnly(gfx::GraphicsDevice& d);
// The texture over the whole w x h target, with point sampling.
void DrawTexture(gfx::GraphicsDevice& d, gfx::Texture* t, float w, float h);
void DrawColourRect(gfx::GraphicsDevice& d, float x0, float y0, float x1, float y1, uint32_t argb);

// The bytes of `count` vertices from `first`, as a draw records them.
template <class V>
std::vector<uint8_t> BytesOf(const V* first, size_t count) {
  const auto* p = reinterpret_cast<const uint8_t*>(first);
  return std::vector<uint8_t>(p, p + count * sizeof(V));
}

}  // namespace device_suite
