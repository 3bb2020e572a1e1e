// pellucide-gfxcheck: drives the Direct3D 9 backend through the engine's
// device interface and the device framework, and reads the results back:
// callbacks in order, clear and readback, a textured quad from PNG bytes with
// its image information, render-target switches, surface copies, device
// contexts, effects, meshes and fonts, the clock and its pause, and the reset
// path with default-pool resources still held. One line per check; the exit
// code is 0 only when every check passes.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gfx/d3d9/framework.h"
#include "gfx/device.h"
#include "scene/render_host.h"
#include "tools/fx/effect_compiler.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

using gfx::GraphicsDevice;

constexpr uint32_t kW = 64, kH = 48;

int g_checks = 0;
int g_failures = 0;

bool Report(bool ok, const std::string& name, const std::string& detail = "") {
  ++g_checks;
  if (!ok) ++g_failures;
  // The detail says what went wrong; a passing check has nothing to add.
  const bool showDetail = !ok && !detail.empty();
  std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", name.c_str(), showDetail ? ": " : "",
              showDetail ? detail.c_str() : "");
  std::fflush(stdout);
  return ok;
}

struct Rgb {
  int r, g, b;
};

// printf into a string (GCC 12 warns falsely about chains of string +).
template <class... A>
std::string Fmt(const char* format, A... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  return buf;
}

std::string Text(Rgb c) { return Fmt("(%d, %d, %d)", c.r, c.g, c.b); }

Rgb PixelAt(const gfx::RgbaImage& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
  return {p[0], p[1], p[2]};
}

// A region matches when at most `share` of its pixels differ from the colour
// by more than `tolerance` in some channel. `detail` gets what was found.
bool RegionIs(const gfx::RgbaImage& img, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1,
              Rgb want, std::string& detail, int tolerance = 3, double share = 0.02) {
  if (img.width == 0 || x1 > img.width || y1 > img.height || x0 >= x1 || y0 >= y1) {
    detail = Fmt("no such region in a %ux%u image", img.width, img.height);
    return false;
  }
  size_t off = 0, total = 0;
  Rgb firstOff{};
  for (uint32_t y = y0; y < y1; ++y) {
    for (uint32_t x = x0; x < x1; ++x, ++total) {
      const Rgb c = PixelAt(img, x, y);
      if (std::abs(c.r - want.r) > tolerance || std::abs(c.g - want.g) > tolerance ||
          std::abs(c.b - want.b) > tolerance) {
        if (off++ == 0) firstOff = c;
      }
    }
  }
  if (static_cast<double>(off) > share * static_cast<double>(total)) {
    detail = Fmt("%zu of %zu pixels differ from %s, e.g. %s", off, total, Text(want).c_str(),
                 Text(firstOff).c_str());
    return false;
  }
  return true;
}

// Pre-transformed vertices; the half-pixel shift maps texels onto pixels.
struct ScreenTexVertex {
  float x, y, z, rhw;
  float u, v;
};
constexpr uint32_t kScreenTexFvf = gfx::fvf::kXyzRhw | gfx::fvf::kTex1;

struct ScreenColourVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kScreenColourFvf = gfx::fvf::kXyzRhw | gfx::fvf::kDiffuse;

struct ClipVertex {
  float x, y, z;
};

void FullQuad(float w, float h, ScreenTexVertex (&q)[4]) {
  q[0] = {-0.5f, -0.5f, 0, 1, 0, 0};
  q[1] = {w - 0.5f, -0.5f, 0, 1, 1, 0};
  q[2] = {-0.5f, h - 0.5f, 0, 1, 0, 1};
  q[3] = {w - 0.5f, h - 0.5f, 0, 1, 1, 1};
}

// Fixed-function states for copying a texture as it is.
void TextureOnly(GraphicsDevice& d, gfx::TextureFilter filter) {
  using gfx::TextureStageState;
  d.SetRenderState(gfx::RenderState::Lighting, 0);
  d.SetRenderState(gfx::RenderState::ZEnable, 0);
  d.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::None));
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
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
  d.SetSamplerState(0, gfx::SamplerState::MipFilter,
                    static_cast<uint32_t>(gfx::TextureFilter::None));
  d.SetSamplerState(0, gfx::SamplerState::AddressU,
                    static_cast<uint32_t>(gfx::TextureAddress::Clamp));
  d.SetSamplerState(0, gfx::SamplerState::AddressV,
                    static_cast<uint32_t>(gfx::TextureAddress::Clamp));
}

void DrawTexture(GraphicsDevice& d, gfx::Texture* t, float w, float h) {
  ScreenTexVertex q[4];
  FullQuad(w, h, q);
  TextureOnly(d, gfx::TextureFilter::Point);
  d.SetTexture(0, t);
  d.SetFVF(kScreenTexFvf);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenTexVertex));
  d.SetTexture(0, nullptr);
}

void DrawColourRect(GraphicsDevice& d, float x0, float y0, float x1, float y1, uint32_t argb) {
  const ScreenColourVertex q[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, argb},
                                   {x1 - 0.5f, y0 - 0.5f, 0, 1, argb},
                                   {x0 - 0.5f, y1 - 0.5f, 0, 1, argb},
                                   {x1 - 0.5f, y1 - 0.5f, 0, 1, argb}};
  using gfx::TextureStageState;
  d.SetRenderState(gfx::RenderState::Lighting, 0);
  d.SetRenderState(gfx::RenderState::ZEnable, 0);
  d.SetRenderState(gfx::RenderState::AlphaBlendEnable, 0);
  d.SetTexture(0, nullptr);
  d.SetTextureStageState(0, TextureStageState::ColorOp,
                         static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
  d.SetTextureStageState(0, TextureStageState::ColorArg1,
                         static_cast<uint32_t>(gfx::TextureArg::Diffuse));
  d.SetFVF(kScreenColourFvf);
  d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenColourVertex));
}

// Runs `draw` inside a scene and reads `target` (null: the back buffer) back.
bool Frame(GraphicsDevice& d, const std::function<void()>& draw, gfx::RgbaImage& out,
           const gfx::SurfaceRef& target = nullptr) {
  if (!d.BeginScene()) return false;
  draw();
  d.EndScene();
  return d.ReadPixels(target, out);
}

// A PNG of w x h pixels in four quadrant colours, made in memory.
std::vector<uint8_t> QuadrantPng(int w, int h, const Rgb (&colours)[4]) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const Rgb c = colours[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  std::vector<uint8_t> png;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        auto* out = static_cast<std::vector<uint8_t>*>(ctx);
        const auto* b = static_cast<const uint8_t*>(data);
        out->insert(out->end(), b, b + size);
      },
      &png, w, h, 3, rgb.data(), w * 3);
  return png;
}

// Records the callbacks the framework makes.
class CallbackLog : public gfx::DeviceCallbacks {
 public:
  bool IsDeviceAcceptable(const gfx::DeviceCandidate& c) override {
    events += "acceptable ";
    bumpEnvMap = (c.TextureOpCaps() & gfx::texture_op_caps::kBumpEnvMap) != 0;
    v8u8 = c.SupportsTextureFormat(gfx::Format::V8U8);
    return true;
  }
  void ModifyDeviceSettings(gfx::DeviceSettings& s) override {
    events += "modify ";
    s.backBufferWidth = kW;
    s.backBufferHeight = kH;
    s.presentInterval = gfx::present_interval::kOne;
  }
  bool OnDeviceCreated(GraphicsDevice&) override {
    events += "created ";
    return true;
  }
  bool OnDeviceReset(GraphicsDevice&) override {
    events += "reset ";
    return true;
  }
  void OnFrameMove(double t, float elapsed) override {
    events += "move ";
    times.push_back(t);
    elapsedTimes.push_back(elapsed);
  }
  void OnFrameRender(double, float) override { events += "render "; }
  void OnDeviceLost() override {
    events += "lost ";
    if (onLost) onLost();
  }
  void OnDeviceDestroyed() override { events += "destroyed "; }

  std::string events;
  bool bumpEnvMap = false, v8u8 = false;
  std::vector<double> times;
  std::vector<float> elapsedTimes;
  std::function<void()> onLost;
};

HWND MakeWindow(uint32_t w, uint32_t h) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PellucideGfxCheck";
  RegisterClassW(&wc);
  return CreateWindowExW(0, wc.lpszClassName, L"gfxcheck", WS_POPUP, 0, 0, static_cast<int>(w),
                         static_cast<int>(h), nullptr, nullptr, wc.hInstance, nullptr);
}

void CheckClearAndReadback(GraphicsDevice& d) {
  gfx::RgbaImage img;
  const bool ok = Frame(
      d, [&] { d.Clear(gfx::clear::kTarget, 0xFF3366CC, 1.0f); }, img);
  std::string detail = "readback failed";
  const bool cleared = ok && img.width == kW && img.height == kH &&
                       RegionIs(img, 0, 0, kW, kH, {0x33, 0x66, 0xCC}, detail, 0, 0.0);
  Report(cleared, "clear and back-buffer readback", detail);
  // A second colour, so that a stale readback cannot pass.
  Frame(
      d, [&] { d.Clear(gfx::clear::kTarget | gfx::clear::kZBuffer, 0xFF102030, 1.0f); }, img);
  Report(RegionIs(img, 0, 0, kW, kH, {0x10, 0x20, 0x30}, detail, 0, 0.0),
         "clear of colour and depth", detail);
}

void CheckTextureFromPng(GraphicsDevice& d) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const std::vector<uint8_t> png = QuadrantPng(6, 2, colours);

  struct Case {
    const char* name;
    bool round;
    uint32_t wantW, wantH;
  };
  for (const Case c : {Case{"rounded to powers of two", true, 8, 2},
                       Case{"at the image's own size", false, 6, 2}}) {
    gfx::TextureLoad load;
    load.roundToPowerOfTwo = c.round;
    load.filter = gfx::ImageFilter::Point;
    gfx::ImageInfo info;
    gfx::TextureRef t = d.CreateTextureFromMemory(png.data(), png.size(), load, &info);
    if (!Report(t != nullptr, Fmt("texture from PNG bytes, %s", c.name))) continue;
    Report(info.width == 6 && info.height == 2, Fmt("image info, %s", c.name),
           Fmt("%ux%u", info.width, info.height));
    Report(t->Width() == c.wantW && t->Height() == c.wantH, Fmt("texture size, %s", c.name),
           Fmt("%ux%u", t->Width(), t->Height()));
    gfx::RgbaImage img;
    Frame(
        d,
        [&] {
          d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
          DrawTexture(d, t.get(), kW, kH);
        },
        img);
    // Quadrant centres, away from the edges where filtering may blend.
    std::string detail;
    bool ok = true;
    const uint32_t qx[2] = {4, kW / 2 + 4}, qy[2] = {4, kH / 2 + 4};
    for (int i = 0; i < 4 && ok; ++i) {
      ok = RegionIs(img, qx[i % 2], qy[i / 2], qx[i % 2] + kW / 2 - 8, qy[i / 2] + kH / 2 - 8,
                    colours[i], detail);
    }
    Report(ok, Fmt("textured quad shows the image, %s", c.name), detail);
  }

  gfx::ImageInfo info;
  const uint8_t junk[64] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  Report(d.CreateTextureFromMemory(junk, sizeof junk, gfx::TextureLoad{}, &info) == nullptr,
         "undecodable bytes give no texture");
}

void CheckRenderTargets(GraphicsDevice& d) {
  gfx::TextureRef rt = d.CreateTexture(32, 32, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                       gfx::Pool::Default);
  if (!Report(rt != nullptr, "render-target texture")) return;
  gfx::SurfaceRef surface = rt->SurfaceLevel(0);
  gfx::SurfaceRef back = d.GetRenderTarget();
  Report(surface && surface->Width() == 32 && back && back->Width() == kW && back->Height() == kH &&
             d.BackBufferWidth() == kW && d.BackBufferHeight() == kH,
         "render-target and back-buffer sizes");

  gfx::RgbaImage img;
  if (!d.BeginScene()) {
    Report(false, "BeginScene");
    return;
  }
  d.SetRenderTarget(surface);
  d.Clear(gfx::clear::kTarget, 0xFF00FF00, 1.0f);
  DrawColourRect(d, 0, 0, 16, 32, 0xFFFF0000);
  d.SetRenderTarget(back);
  d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1.0f);
  d.EndScene();

  std::string detail = "readback failed";
  const bool drawn = d.ReadPixels(surface, img) && img.width == 32 &&
                     RegionIs(img, 0, 0, 16, 32, {255, 0, 0}, detail) &&
                     RegionIs(img, 16, 0, 32, 32, {0, 255, 0}, detail);
  Report(drawn, "drawing into a render target, read back", detail);
  Report(d.ReadPixels(nullptr, img) && RegionIs(img, 0, 0, kW, kH, {0, 0, 255}, detail),
         "the back buffer is untouched by the target's drawing", detail);

  // The target as a texture on the back buffer.
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        DrawTexture(d, rt.get(), kW, kH);
      },
      img);
  Report(RegionIs(img, 2, 2, kW / 2 - 2, kH - 2, {255, 0, 0}, detail) &&
             RegionIs(img, kW / 2 + 2, 2, kW - 2, kH - 2, {0, 255, 0}, detail),
         "a render target used as a texture", detail);

  // A scaled copy into a target of another size.
  gfx::TextureRef small = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                          gfx::Pool::Default);
  gfx::SurfaceRef smallSurface = small ? small->SurfaceLevel(0) : nullptr;
  detail = "CopySurface or readback failed";
  const bool copied = d.CopySurface(smallSurface, surface, gfx::ImageFilter::Point) &&
                      d.ReadPixels(smallSurface, img) && img.width == 8 &&
                      RegionIs(img, 0, 0, 4, 8, {255, 0, 0}, detail) &&
                      RegionIs(img, 4, 0, 8, 8, {0, 255, 0}, detail);
  Report(copied, "surface copy with scaling", detail);

  d.SetRenderTarget(nullptr);
  Frame(
      d, [&] { d.Clear(gfx::clear::kTarget, 0xFF808080, 1.0f); }, img);
  Report(RegionIs(img, 0, 0, kW, kH, {128, 128, 128}, detail),
         "a null render target is the back buffer", detail);
}

void CheckDeviceContext(GraphicsDevice& d) {
  gfx::TextureRef t =
      d.CreateTexture(kW, kH, 1, gfx::usage::kDynamic, gfx::Format::A8R8G8B8, gfx::Pool::Default);
  gfx::SurfaceRef s = t ? t->SurfaceLevel(0) : nullptr;
  void* dc = s ? s->GetDC() : nullptr;
  if (!Report(dc != nullptr, "device context of a dynamic texture's surface")) return;
  RECT rc{0, 0, static_cast<LONG>(kW), static_cast<LONG>(kH)};
  HBRUSH brush = CreateSolidBrush(RGB(200, 100, 50));
  FillRect(static_cast<HDC>(dc), &rc, brush);
  DeleteObject(brush);
  GdiFlush();
  s->ReleaseDC(dc);
  gfx::RgbaImage img;
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        DrawTexture(d, t.get(), kW, kH);
      },
      img);
  std::string detail;
  Report(RegionIs(img, 0, 0, kW, kH, {200, 100, 50}, detail), "GDI drawing shows in the texture",
         detail);
}

constexpr char kTintEffect[] = R"(
float4 Tint : register(ps, c0) = {1, 1, 1, 1};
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

void CheckEffect(GraphicsDevice& d) {
  const auto compiled = pellucide::fx::CompileEffect(kTintEffect, "tint.fxs");
  if (!Report(compiled.ok(), "effect compiles", compiled.ErrorText())) return;
  gfx::EffectRef fx = d.CreateEffect(compiled.binary.data(), compiled.binary.size());
  if (!Report(fx != nullptr, "effect from compiled bytes")) return;
  Report(fx->SetTechnique("Main") && !fx->SetTechnique("Missing"), "techniques by name");
  Report(fx->HasParameter("Tint") && !fx->HasParameter("Missing"), "parameters by name");
  Report(d.CreateEffect("junk", 4) == nullptr, "bytes that are no effect give none");

  fx->SetTechnique("Main");
  fx->SetVector("Tint", Vector4{0.25f, 0.5f, 1.0f, 1.0f});
  const ClipVertex quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  gfx::RgbaImage img;
  uint32_t passes = 0;
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        passes = fx->Begin();
        for (uint32_t p = 0; p < passes; ++p) {
          fx->BeginPass(p);
          d.SetFVF(gfx::fvf::kXyz);
          d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, quad, sizeof(ClipVertex));
          fx->EndPass();
        }
        fx->End();
      },
      img);
  std::string detail = Fmt("%u passes", passes);
  const bool tinted = passes == 1 && RegionIs(img, 0, 0, kW, kH, {64, 128, 255}, detail);
  Report(tinted, "a pass draws with the parameter set", detail);
  fx->OnLostDevice();
  fx->OnResetDevice();
}

constexpr char kQuadMesh[] = R"(xof 0303txt 0032
Mesh {
 4;
 -1.0;-1.0;0.5;,
 -1.0;1.0;0.5;,
 1.0;1.0;0.5;,
 1.0;-1.0;0.5;;
 2;
 3;0,1,2;,
 3;0,2,3;;
}
)";

void CheckMesh(GraphicsDevice& d) {
  gfx::MeshRef mesh = d.CreateMeshFromX(kQuadMesh, sizeof kQuadMesh - 1);
  if (!Report(mesh != nullptr, "mesh from X-file bytes")) return;
  Report(mesh->VertexCount() == 4 && mesh->FaceCount() == 2 && mesh->SubsetCount() == 1,
         "mesh counts",
         Fmt("%u vertices, %u faces, %u subsets", mesh->VertexCount(), mesh->FaceCount(),
             mesh->SubsetCount()));
  Report(d.CreateMeshFromX("xof junk", 8) == nullptr, "bytes that are no mesh give none");
  gfx::RgbaImage img;
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        d.SetTransform(gfx::TransformType::World, MatrixIdentity());
        d.SetTransform(gfx::TransformType::View, MatrixIdentity());
        d.SetTransform(gfx::TransformType::Projection, MatrixIdentity());
        d.SetRenderState(gfx::RenderState::Lighting, 0);
        d.SetRenderState(gfx::RenderState::ZEnable, 0);
        d.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::None));
        d.SetRenderState(gfx::RenderState::TextureFactor, 0xFFFFC000);
        d.SetTexture(0, nullptr);
        d.SetTextureStageState(0, gfx::TextureStageState::ColorOp,
                               static_cast<uint32_t>(gfx::TextureOp::SelectArg1));
        d.SetTextureStageState(0, gfx::TextureStageState::ColorArg1,
                               static_cast<uint32_t>(gfx::TextureArg::TFactor));
        mesh->DrawSubset(0);
      },
      img);
  std::string detail;
  Report(RegionIs(img, 0, 0, kW, kH, {255, 192, 0}, detail), "mesh subset covers the view", detail);
}

void CheckFont(GraphicsDevice& d) {
  gfx::FontDesc desc;
  desc.height = 24;
  desc.faceName = u"Tahoma";
  gfx::FontRef font = d.CreateFont(desc);
  if (!Report(font != nullptr, "font")) return;
  gfx::RgbaImage img;
  int32_t height = 0;
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        const int32_t rect[4] = {0, 0, static_cast<int32_t>(kW), static_cast<int32_t>(kH)};
        height = font->DrawText(u"Hm", rect, 0 /* DT_TOP | DT_LEFT */, 0xFFFFFFFF);
      },
      img);
  size_t lit = 0;
  for (size_t i = 0; i < img.rgba.size(); i += 4) lit += img.rgba[i] > 128 ? 1 : 0;
  Report(height > 0 && lit > 20, "text drawn",
         Fmt("height %d, %zu bright pixels", static_cast<int>(height), lit));
  font->OnLostDevice();
  font->OnResetDevice();
}

void CheckFormats(GraphicsDevice& d, const CallbackLog& log) {
  Report(d.SupportsTextureFormat(gfx::Format::A8R8G8B8), "A8R8G8B8 textures supported");
  Report(log.bumpEnvMap && log.v8u8, "bump-environment mapping and V8U8 (the player needs both)",
         Fmt("bump-env %s, V8U8 %s", log.bumpEnvMap ? "yes" : "no", log.v8u8 ? "yes" : "no"));
}

void CheckClock(gfx::d3d9::D3D9Framework& fw, CallbackLog& log) {
  log.times.clear();
  log.elapsedTimes.clear();
  fw.Render3DEnvironment();
  Sleep(20);
  fw.Render3DEnvironment();
  Report(log.times.size() == 2 && log.times[1] > log.times[0] + 0.015,
         "frame move gets the clock's seconds");
  fw.Pause(true, false);
  const double frozen = fw.Time();
  Sleep(30);
  fw.Render3DEnvironment();
  // The frame during the pause sees the time up to the pause, none of the sleep.
  Report(fw.Time() == frozen && log.times.size() == 3 && log.times[2] == frozen &&
             std::abs(log.elapsedTimes[2] - (frozen - log.times[1])) < 1e-4,
         "a paused clock stands still");
  fw.Pause(false, true);
  const size_t before = log.times.size();
  fw.Render3DEnvironment();
  Report(log.times.size() == before, "paused rendering draws no frame");
  fw.Pause(false, false);
  Sleep(20);
  fw.Render3DEnvironment();
  Report(log.times.size() == before + 1 && log.times.back() > frozen + 0.015 &&
             log.times.back() < frozen + 0.5,
         "the clock runs on after the pause, without the paused time");
}

void CheckReset(gfx::d3d9::D3D9Framework& fw, CallbackLog& log) {
  GraphicsDevice& d = *fw.Device();
  const Rgb colours[4] = {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}};
  const std::vector<uint8_t> png = QuadrantPng(4, 4, colours);
  gfx::TextureLoad load;
  load.filter = gfx::ImageFilter::Point;
  gfx::TextureRef managed = d.CreateTextureFromMemory(png.data(), png.size(), load, nullptr);
  // Held across the reset, as a careless owner would: the backend lets go of
  // them so that the reset can succeed.
  gfx::TextureRef target = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                           gfx::Format::A8R8G8B8, gfx::Pool::Default);
  gfx::SurfaceRef back = d.GetRenderTarget();
  gfx::VertexBufferRef vb =
      d.CreateVertexBuffer(64, gfx::usage::kWriteOnly, gfx::fvf::kXyz, gfx::Pool::Default);
  // A careful owner releases its default-pool objects when told of the loss.
  gfx::TextureRef careful = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                            gfx::Format::A8R8G8B8, gfx::Pool::Default);
  log.onLost = [&] { careful.reset(); };
  log.events.clear();
  const bool ok = fw.Reset3DEnvironment();
  log.onLost = nullptr;
  // A device that failed to reset only waits for the next attempt.
  if (!Report(ok && log.events == "lost reset ", "reset: lost, then reset", log.events)) return;
  Report(!careful && target && !target->SurfaceLevel(0) && vb && !vb->Lock(),
         "default-pool objects still held are released by the reset");
  Report(d.BackBufferWidth() == kW && d.BackBufferHeight() == kH, "back buffer size kept");

  gfx::RgbaImage img;
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        DrawTexture(d, managed.get(), kW, kH);
      },
      img);
  std::string detail;
  Report(managed && RegionIs(img, 2, 2, kW / 2 - 2, kH / 2 - 2, colours[0], detail) &&
             RegionIs(img, kW / 2 + 2, kH / 2 + 2, kW - 2, kH - 2, colours[3], detail),
         "a managed texture survives the reset", detail);
  gfx::TextureRef again = d.CreateTexture(16, 16, 1, gfx::usage::kRenderTarget,
                                          gfx::Format::A8R8G8B8, gfx::Pool::Default);
  Report(again && again->SurfaceLevel(0), "default-pool objects can be made again");

  log.events.clear();
  fw.Render3DEnvironment();
  Report(log.events == "move render ", "frames run after the reset", log.events);
}

// The render host on the framework: the overlay texture of the window's
// size, released on loss and made again on reset.
void CheckRenderHost() {
  HWND window = MakeWindow(96, 40);
  gfx::d3d9::D3D9Framework fw;
  {
    RenderHost host(fw, /*legacyDesktop=*/false);
    const bool ok = host.Initialize(window);
    if (!Report(ok && fw.Device() && gfx::Device() == fw.Device(),
                "render host initialises the device on its window")) {
      return;
    }
    Report(fw.Device()->BackBufferWidth() == 96 && fw.Device()->BackBufferHeight() == 40 &&
               host.windowRect.Width() == 96 && host.windowRect.Height() == 40,
           "back buffer is the window's size");
    gfx::TextureRef first = host.IconTexture();
    Report(first && first->Width() == 96 && first->Height() == 40, "icon overlay texture");
    first.reset();
    Report(!host.RenderFrame(), "no frame without a root");
    fw.Render3DEnvironment();
    Report(fw.Reset3DEnvironment() && host.IconTexture() && host.IconTexture()->SurfaceLevel(0),
           "overlay texture made again after a reset");
    host.Shutdown();
  }
  fw.Shutdown();
  Report(gfx::Device() == nullptr, "no process-wide device after shutdown");
  DestroyWindow(window);
}

}  // namespace

int main() {
  const DWORD start = GetTickCount();
  HWND window = MakeWindow(kW, kH);
  if (!Report(window != nullptr, "window")) return 1;
  {
    gfx::d3d9::D3D9Framework fw;
    CallbackLog log;
    fw.SetCallbacks(&log);
    const bool created = fw.Init() && fw.SetWindow(window) && fw.CreateDevice(320, 240);
    Report(created && fw.Device(), "device on the window",
           created ? "" : Fmt("error 0x%08lx", static_cast<unsigned long>(fw.LastError())));
    Report(log.events == "acceptable modify created reset ", "creation callbacks in order",
           log.events);
    if (fw.Device()) {
      GraphicsDevice& d = *fw.Device();
      CheckFormats(d, log);
      CheckClearAndReadback(d);
      CheckTextureFromPng(d);
      CheckRenderTargets(d);
      CheckDeviceContext(d);
      CheckEffect(d);
      CheckMesh(d);
      CheckFont(d);
      CheckClock(fw, log);
      CheckReset(fw, log);
      Report(fw.Present(), "present");
      log.events.clear();
      fw.Shutdown();
      Report(log.events == "lost destroyed " && !fw.Device(), "shutdown: lost, then destroyed",
             log.events);
    }
  }
  DestroyWindow(window);
  CheckRenderHost();
  std::printf("%d of %d checks passed (%lu ms)\n", g_checks - g_failures, g_checks,
              static_cast<unsigned long>(GetTickCount() - start));
  return g_failures == 0 ? 0 : 1;
}
