/*
 * Supplies what the scenarios share: test images encoded in memory, pixel comparisons with a
 * tolerance, a small compiled effect, and a device that lives as long as one scenario.
 * DeviceUnderTest registers its callback log before it creates the device, so the log also sees
 * the creation. A scenario then draws through Frame, which wraps the drawing in a scene and reads
 * back the pixels that RegionIs, ImageIs or ImagesMatch judge. These write a reason to `detail`
 * only when they fail. The drawing helpers set their states anew on each call, so a scenario that
 * wants other states must set them afterwards.
 */
#include "tests/device_suite/suite_support.h"

#include <cstdlib>
#include <cstring>

#include "tools/fx/effect_compiler.h"

// Debian's libstb-dev: natively under stb/, for the cross build its folder
// alone is on the include path.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if __has_include(<stb/stb_image_write.h>)
#include <stb/stb_image_write.h>
#else
#include <stb_image_write.h>
#endif

namespace device_suite {
namespace {

// The image writer may deliver its output in several pieces, so each one is added at the end of
// the vector passed as `ctx`.
void AppendBytes(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}

// Writes the low byte first, as DDS wants it: 124 becomes 7C 00 00 00. The four bytes from `at`
// must already exist, since the vector is not grown.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An uncompressed A8R8G8B8 DDS of the RGB pixels, opaque.
std::vector<uint8_t> Dds(int w, int h, const std::vector<uint8_t>& rgb) {
  // The pixels start after 4 bytes of magic and a header of 124. The vector starts zeroed, so
  // header fields not set below stay 0. Widening `w` first keeps the product from overflowing an
  // int.
  std::vector<uint8_t> b(128 + size_t(w) * h * 4);
  std::memcpy(b.data(), "DDS ", 4);
  PutU32(b, 4, 124);                             // header size
  PutU32(b, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);  // caps, height, width, pitch, pixel format
  PutU32(b, 12, static_cast<uint32_t>(h));
  PutU32(b, 16, static_cast<uint32_t>(w));
  PutU32(b, 20, static_cast<uint32_t>(w) * 4);
  PutU32(b, 76, 32);            // pixel format size
  PutU32(b, 80, 0x40 | 0x1);    // RGB with alpha
  PutU32(b, 88, 32);            // bits per pixel
  // Stored low byte first, these masks put blue at byte 0, then green, red and alpha, the order in
  // which the loop below writes each pixel.
  PutU32(b, 92, 0x00FF0000u);   // red
  PutU32(b, 96, 0x0000FF00u);   // green
  PutU32(b, 100, 0x000000FFu);  // blue
  PutU32(b, 104, 0xFF000000u);  // alpha
  PutU32(b, 108, 0x1000);       // a texture
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    uint8_t* p = &b[128 + i * 4];
    p[0] = rgb[i * 3 + 2];
    p[1] = rgb[i * 3 + 1];
    p[2] = rgb[i * 3];
    p[3] = 0xFF;
  }
  return b;
}

}  // namespace

// --- Pixels.

std::string Text(Rgb c) { return Fmt("(%d, %d, %d)", c.r, c.g, c.b); }

// Does no range check, so callers must make sure first that the image is well formed and the
// position inside it. In an image 4 wide, x = 2 and y = 1 start at byte (4 + 2) * 4 = 24.
Rgb PixelAt(const gfx::RgbaImage& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

namespace {

// Each channel must be within the limit by itself, the limit included, so 0 asks for equal
// colours.
bool Near(Rgb a, Rgb b, int channel) {
  return std::abs(a.r - b.r) <= channel && std::abs(a.g - b.g) <= channel &&
         std::abs(a.b - b.b) <= channel;
}

// Makes sure that the byte count fits the stated size before pixels are read. An image of zero
// size with no bytes passes, so callers test for that separately.
bool WellFormed(const gfx::RgbaImage& img) {
  return img.rgba.size() == size_t{img.width} * img.height * 4;
}

}  // namespace

bool RegionIs(const gfx::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
              Rgb want, std::string& detail, Tolerance tolerance) {
  // The right and bottom edges are exclusive. An empty region is a failure, not a trivial match,
  // because with no pixels to differ it would always pass.
  if (!WellFormed(img) || img.width == 0 || x1 > img.width || y1 > img.height || x0 >= x1 ||
      y0 >= y1) {
    detail = Fmt("no region %u,%u-%u,%u in a %ux%u image", x0, y0, x1, y1, img.width, img.height);
    return false;
  }
  size_t off = 0, total = 0;
  Rgb firstOff{};
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x, ++total) {
      const Rgb c = PixelAt(img, x, y);
      // The counter goes up only for a pixel that differs, and the test against 0 keeps the first
      // such colour for the message.
      if (!Near(c, want, tolerance.channel) && off++ == 0) firstOff = c;
    }
  }
  // Being exactly at the share still passes: 0.05 of 1000 pixels allows 50 to differ, and the 51st
  // fails. A share of 0 allows none.
  if (static_cast<double>(off) > tolerance.share * static_cast<double>(total)) {
    detail = Fmt("%zu of %zu pixels differ from %s, e.g. %s", off, total, Text(want).c_str(),
                 Text(firstOff).c_str());
    return false;
  }
  return true;
}

bool ImageIs(const gfx::RgbaImage& img, Rgb want, std::string& detail, Tolerance tolerance) {
  return RegionIs(img, 0, 0, img.width, img.height, want, detail, tolerance);
}

bool ImagesMatch(const gfx::RgbaImage& a, const gfx::RgbaImage& b, std::string& detail,
                 Tolerance tolerance) {
  // The sizes must agree before any pixel is compared, since the loops use the size of `a` to
  // index both images.
  if (!WellFormed(a) || !WellFormed(b) || a.width != b.width || a.height != b.height ||
      a.width == 0 || a.height == 0) {
    detail = Fmt("a %ux%u image against a %ux%u one", a.width, a.height, b.width, b.height);
    return false;
  }
  size_t off = 0;
  uint32_t firstX = 0, firstY = 0;
  for (uint32_t y = 0; y < a.height; ++y) {
    for (uint32_t x = 0; x < a.width; ++x) {
      if (!Near(PixelAt(a, x, y), PixelAt(b, x, y), tolerance.channel) && off++ == 0) {
        firstX = x;
        firstY = y;
      }
    }
  }
  const size_t total = size_t{a.width} * a.height;
  if (static_cast<double>(off) > tolerance.share * static_cast<double>(total)) {
    detail =
        Fmt("%zu of %zu pixels differ, e.g. at %u,%u %s against %s", off, total, firstX, firstY,
            Text(PixelAt(a, firstX, firstY)).c_str(), Text(PixelAt(b, firstX, firstY)).c_str());
    return false;
  }
  return true;
}

// --- Image bytes.

const char* ImageKindName(ImageKind kind) {
  // There is no default case, so a compiler can warn when a new kind is left out; the question
  // mark is only for values outside the enum.
  switch (kind) {
    case ImageKind::Png:
      return "PNG";
    case ImageKind::Bmp:
      return "BMP";
    case ImageKind::Jpeg:
      return "JPEG";
    case ImageKind::Dds:
      return "DDS";
  }
  return "?";
}

std::vector<uint8_t> QuadrantImage(ImageKind kind, int w, int h, const Rgb (&colours)[4]) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The halves use integer division, so with an odd size the middle row or column belongs to
      // the lower or right part: of 5 rows, 0 and 1 are upper and 2 to 4 lower.
      const Rgb c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  std::vector<uint8_t> out;
  switch (kind) {
    case ImageKind::Png:
      // The last argument is the distance between rows in bytes; the pixels are packed, so it is 3
      // per pixel without padding.
      stbi_write_png_to_func(AppendBytes, &out, w, h, 3, rgb.data(), w * 3);
      break;
    case ImageKind::Bmp:
      stbi_write_bmp_to_func(AppendBytes, &out, w, h, 3, rgb.data());
      break;
    case ImageKind::Jpeg:
      // Above 90 the colours keep their full resolution.
      stbi_write_jpg_to_func(AppendBytes, &out, w, h, 3, rgb.data(), 95);
      break;
    case ImageKind::Dds:
      out = Dds(w, h, rgb);
      break;
  }
  return out;
}

// --- Effects.

namespace {

// The vertex shader passes positions through, so vertices must be given in clip space. The pixel
// shader returns register c0, which is where Tint is bound, so setting Tint sets the colour of
// everything drawn.
constexpr char kTintEffect[] = R"(
float4 Tint : register(ps, c0) = {1, 1, 1, 1};
texture Picture;
technique Main
{
  pass P0
  {
    ZEnable = false;
    CullMode = None;
    AlphaBlendEnable = false;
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

}  // namespace

const std::vector<uint8_t>& TintEffect(std::string& error) {
  // Compiled at the first call and kept until the program ends, so the returned reference stays
  // valid and later calls cost nothing.
  static const pellucide::fx::CompileResult compiled =
      pellucide::fx::CompileEffect(kTintEffect, "tint.fxs");
  // Set on each call, also to empty after success, so old text in the caller's string does not
  // look like a failure.
  error = compiled.ok() ? "" : compiled.ErrorText();
  return compiled.binary;
}

// --- Vertices.

void ColourRect(float x0, float y0, float x1, float y1, uint32_t argb, ScreenColourVertex* q) {
  // Direct3D 9 puts pixel centres at whole coordinates, so moving the corners by half a pixel
  // makes the edges fall between pixels: 0 to 10 becomes -0.5 to 9.5 and fills pixels 0 to 9. The
  // corners are in triangle strip order, and `q` must have room for four.
  q[0] = {x0 - 0.5f, y0 - 0.5f, 0, 1, argb};
  q[1] = {x1 - 0.5f, y0 - 0.5f, 0, 1, argb};
  q[2] = {x0 - 0.5f, y1 - 0.5f, 0, 1, argb};
  q[3] = {x1 - 0.5f, y1 - 0.5f, 0, 1, argb};
}

// --- The device under test.

bool CallbackLog::IsDeviceAcceptable(const gfx::DeviceCandidate& c) {
  events += "acceptable ";
  bumpEnvMap = (c.TextureOpCaps() & gfx::texture_op_caps::kBumpEnvMap) != 0;
  v8u8 = c.SupportsTextureFormat(gfx::Format::V8U8);
  return true;
}

void CallbackLog::ModifyDeviceSettings(gfx::DeviceSettings& s) {
  events += "modify ";
  // Replaces the size passed to CreateDevice; the scenarios take their coordinates and expected
  // sizes from these constants.
  s.backBufferWidth = kWidth;
  s.backBufferHeight = kHeight;
  s.presentInterval = gfx::present_interval::kOne;
}

bool CallbackLog::OnDeviceCreated(gfx::GraphicsDevice&) {
  events += "created ";
  return true;
}

bool CallbackLog::OnDeviceReset(gfx::GraphicsDevice&) {
  events += "reset ";
  return true;
}

void CallbackLog::OnFrameMove(double t, float elapsed) {
  events += "move ";
  // Both lists grow together, so the same index in each refers to the same frame.
  times.push_back(t);
  elapsedTimes.push_back(elapsed);
}

void CallbackLog::OnFrameRender(double, float) { events += "render "; }

void CallbackLog::OnDeviceLost() {
  events += "lost ";
  // The event is noted before the hook runs. The hook is optional and can be called again by the
  // shutdown, so whoever sets it must clear it before what it captures goes away.
  if (onLost) onLost();
}

void CallbackLog::OnDeviceDestroyed() { events += "destroyed "; }

DeviceUnderTest::DeviceUnderTest(Backend& backend, Report& report)
    : backend_(backend), report_(report), framework_(backend.MakeFramework()) {
  // Must come before the device is created, or the callbacks made during creation would be missed.
  framework_->SetCallbacks(&log_);
  // The size asked for here is not the one made: the settings callback
  // changes it.
  const bool created = framework_->Init() && framework_->SetWindow(backend.Window()) &&
                       framework_->CreateDevice(320, 240);
  // The steps above stop at the first that fails, and a null pointer here marks the whole setup as
  // failed. The framework keeps ownership of the device.
  device_ = created ? framework_->Device() : nullptr;
  if (!device_) {
    // Without an error text the callbacks seen so far are reported instead, which tells how far
    // the creation got.
    const std::string why = backend.FrameworkError(*framework_);
    report_.Check(false, "device on the window", why.empty() ? log_.events : why);
    return;
  }
  // May be null for a backend that records nothing, which is why scenarios test Record() before
  // using it.
  trace_ = backend.TraceOf(*device_);
}

DeviceUnderTest::~DeviceUnderTest() { Shutdown(); }

// The trace goes first because it was obtained from the device, which the framework's shutdown
// then ends. A scenario may call this itself and the destructor calls it again, so each step has
// to bear being repeated.
void DeviceUnderTest::Shutdown() {
  trace_.reset();
  device_ = nullptr;
  if (framework_) framework_->Shutdown();
}

bool Frame(gfx::GraphicsDevice& d, const std::function<void()>& draw, gfx::RgbaImage& out,
           const gfx::SurfaceRef& target) {
  // If no scene can begin, `draw` is not called and `out` is not written, so callers must look at
  // the result before judging pixels. Reading comes after the scene has ended and before any
  // present.
  if (!d.BeginScene()) return false;
  draw();
  d.EndScene();
  return d.ReadPixels(target, out);
}

void TextureOnly(gfx::GraphicsDevice& d, gfx::TextureFilter filter) {
  using gfx::TextureStageState;
  d.SetRenderState(gfx::RenderState::Lighting, 0);
  d.SetRenderState(gfx::RenderState::ZEnable, 0);
  d.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::None));
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  // Selecting the first argument passes the texture's colour through unchanged; vertex colours
  // play no part.
  d.SetTextureStageState(0, TextureStageState::ColorOp,
                         static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  d.SetTextureStageState(0, TextureStageState::ColorArg1,
                         static_cast<uint32_t>(gfx::TextureArg::Texture));
  d.SetTextureStageState(0, TextureStageState::AlphaOp,
                         static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  d.SetTextureStageState(0, TextureStageState::AlphaArg1,
                         static_cast<uint32_t>(gfx::TextureArg::Texture));
  d.SetSamplerState(0, gfx::SamplerState::MinFilter, static_cast<uint32_t>(filter));
  d.SetSamplerState(0, gfx::SamplerState::MagFilter, static_cast<uint32_t>(filter));
  // Without mip filtering only the top level is sampled, however small the texture appears on
  // screen.
  d.SetSamplerState(0, gfx::SamplerState::MipFilter,
                    static_cast<uint32_t>(gfx::TextureFilter::None));
  // Clamping keeps samples at an edge from wrapping round to the opposite side.
  d.SetSamplerState(0, gfx::SamplerState::AddressU,
                    static_cast<uint32_t>(gfx::TextureAddress::Clamp));
  d.SetSamplerState(0, gfx::SamplerState::AddressV,
                    static_cast<uint32_t>(gfx::TextureAddress::Clamp));
}

void ColourOnly(gfx::GraphicsDevice& d) {
  using gfx::TextureStageState;
  d.SetRenderState(gfx::RenderState::Lighting, 0);
  d.SetRenderState(gfx::RenderState::ZEnable, 0);
  d.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::None));
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  // Unbinds what an earlier draw may have left in the stage; the colour then comes from the
  // vertices alone.
  d.SetTexture(0, nullptr);
  d.SetTextureStageState(0, TextureStageState::ColorOp,
                         static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  d.SetTextureStageState(0, TextureStageState::ColorArg1,
                         static_cast<uint32_t>(gfx::TextureArg::Diffuse));
  d.SetTextureStageState(0, TextureStageState::AlphaOp,
                         static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  d.SetTextureStageState(0, TextureStageState::AlphaArg1,
                         static_cast<uint32_t>(gfx::TextureArg::Diffuse));
}

void DrawTexture(gfx::GraphicsDevice& d, gfx::Texture* t, float w, float h) {
  // Uses the same half-pixel shift as ColourRect, with texture coordinates from 0 to 1, so the
  // whole texture is stretched over `w` by `h` pixels.
  const ScreenTexVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                {w - 0.5f, -0.5f, 0, 1, 1, 0},
                                {-0.5f, h - 0.5f, 0, 1, 0, 1},
                                {w - 0.5f, h - 0.5f, 0, 1, 1, 1}};
  TextureOnly(d, gfx::TextureFilter::Point);
  d.SetTexture(0, t);
  d.SetFVF(kScreenTexFvf);
  // Two triangles share the four corners. The vertices are consumed during the call, so an array
  // on the stack is enough.
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenTexVertex));
  // Leaves the stage empty, so a later draw does not pick up this texture by accident.
  d.SetTexture(0, nullptr);
}

void DrawColourRect(gfx::GraphicsDevice& d, float x0, float y0, float x1, float y1, uint32_t argb) {
  ScreenColourVertex q[4];
  ColourRect(x0, y0, x1, y1, argb, q);
  // Sets the states before the draw, so the rectangle gets exactly `argb`, whatever was drawn
  // earlier; its alpha is written but not blended.
  ColourOnly(d);
  d.SetFVF(kScreenColourFvf);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenColourVertex));
}

}  // namespace device_suite
