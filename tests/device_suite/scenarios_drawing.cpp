// Frames and drawing: clears read back, the three draw calls, render-target
// switches and surface copies, fixed-function states, transforms and
// effects. Pixels are checked where the backend rasterises, its record of
// the draws where it keeps one; clears read back on every backend.

#include <cstring>
#include <string>
#include <vector>

#include "tests/device_suite/scenarios.h"
#include "tests/device_suite/suite_support.h"

namespace device_suite {
namespace {

constexpr float kW = static_cast<float>(kWidth);
constexpr float kH = static_cast<float>(kHeight);
constexpr uint32_t kHalfW = kWidth / 2;

using gfx::PrimitiveType;

std::string DrawCount(const std::vector<SeenDraw>& draws) { return Fmt("%zu draws", draws.size()); }

// The clip-space quad [x0, x1] x [-1, 1] at depth 0.5, as a strip.
void ClipQuad(float x0, float x1, ClipVertex (&q)[4]) {
  // Corners go top left, top right, bottom left, bottom right, with y pointing up, so the strip's
  // triangles are 0-1-2 and 1-2-3. The quad spans the full height.
  q[0] = {x0, 1, 0.5f};
  q[1] = {x1, 1, 0.5f};
  q[2] = {x0, -1, 0.5f};
  q[3] = {x1, -1, 0.5f};
}

// Untextured fixed-function drawing in the texture factor's colour, with
// every transform the identity.
void FactorColour(gfx::GraphicsDevice& d, uint32_t argb) {
  // Comes first because it selects the vertex colour as ColorArg1; the last call here replaces
  // that with the factor, as these vertices carry no colour.
  ColourOnly(d);
  // With three identities the vertex coordinates reach clip space unchanged.
  d.SetTransform(gfx::TransformType::World, MatrixIdentity());
  d.SetTransform(gfx::TransformType::View, MatrixIdentity());
  d.SetTransform(gfx::TransformType::Projection, MatrixIdentity());
  d.SetRenderState(gfx::RenderState::TextureFactor, argb);
  d.SetTextureStageState(0, gfx::TextureStageState::ColorArg1,
                         static_cast<uint32_t>(gfx::TextureArg::TFactor));
}

}  // namespace

// Uses clears without draws, so the pixel checks hold for backends that do not rasterise.
void ClearAndReadback(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  s.Check(d.BackBufferWidth() == kWidth && d.BackBufferHeight() == kHeight,
          "the back buffer has the size the settings callback gave",
          Fmt("%ux%u", d.BackBufferWidth(), d.BackBufferHeight()));

  gfx::RgbaImage img;
  std::string detail = "readback failed";
  // The colour should come back nearly bit for bit, as no filtering or blending is involved.
  const Tolerance exact{1, 0.0};
  const bool ok = Frame(
      d, [&] { d.Clear(gfx::clear::kTarget, 0xFF3366CC, 1.0f); }, img);
  // The three channels differ, so a swap of red and blue would show. The size is tested before the
  // pixels.
  s.Check(ok && img.width == kWidth && img.height == kHeight &&
              ImageIs(img, {0x33, 0x66, 0xCC}, detail, exact),
          "clear and back-buffer readback", detail);
  // A second colour, so that a stale readback cannot pass.
  detail = "readback failed";
  const bool second = Frame(
      d, [&] { d.Clear(gfx::clear::kTarget | gfx::clear::kZBuffer, 0xFF102030, 1.0f); }, img);
  s.Check(second && ImageIs(img, {0x10, 0x20, 0x30}, detail, exact), "clear of colour and depth",
          detail);

  // The second call must be refused while the first scene is open. One EndScene then closes the
  // one scene that began.
  const bool first = d.BeginScene();
  const bool nested = d.BeginScene();
  d.EndScene();
  s.Check(first && !nested, "scenes do not nest");
}

// The buffer holds two quads and the draw names a start vertex, so the colour on the left tells
// which vertices were used: green for the right ones, red for a start at 0.
void DrawPrimitiveFromABuffer(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // Vertices 0-3 cover the view in red, 4-7 its left half in green: drawing
  // from vertex 4 leaves the right half as it was cleared.
  ScreenColourVertex v[8];
  ColourRect(0, 0, kW, kH, 0xFFFF0000, &v[0]);
  ColourRect(0, 0, kW / 2, kH, 0xFF00FF00, &v[4]);
  gfx::VertexBufferRef vb =
      d.CreateVertexBuffer(sizeof v, gfx::usage::kWriteOnly, kScreenColourFvf, gfx::Pool::Managed);
  if (!s.Check(vb && vb->Size() == sizeof v, "vertex buffer of its size")) return;
  void* p = vb->Lock();
  if (!s.Check(p != nullptr, "vertex buffer locks")) return;
  std::memcpy(p, v, sizeof v);
  vb->Unlock();

  // Forgetting just before the frame lets the check below expect exactly one draw.
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        // Blue is in neither quad and so marks what the strip leaves alone.
        d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1.0f);
        ColourOnly(d);
        d.SetFVF(kScreenColourFvf);
        d.SetStreamSource(vb.get(), sizeof(ScreenColourVertex));
        // The 4 is the start vertex and the 2 counts triangles: a strip of two needs four
        // vertices, 4 to 7.
        d.DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2);
        d.SetStreamSource(nullptr, 0);
      },
      img);
  if (s.Rasterises()) {
    // Stands as the reason if the frame failed, because && then never gets to RegionIs.
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(img, 0, 0, kHalfW, kHeight, {0, 255, 0}, detail) &&
                RegionIs(img, kHalfW, 0, kWidth, kHeight, {0, 0, 255}, detail),
            "a strip from the fifth vertex covers the left half", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 1, "one draw recorded", DrawCount(draws))) return;
    const SeenDraw& draw = draws[0];
    s.Check(draw.kind == "DrawPrimitive" && draw.primitive == PrimitiveType::TriangleStrip &&
                draw.primitives == 2,
            "the draw's call, primitive type and count", draw.kind);
    s.Check(draw.fvf == kScreenColourFvf && draw.stride == sizeof(ScreenColourVertex),
            "the draw's vertex format and stride", Fmt("fvf %x, stride %u", draw.fvf, draw.stride));
    // Compared byte by byte, so a wrong start vertex or a wrong count fails even where nothing is
    // rasterised.
    s.Check(draw.vertices == BytesOf(&v[4], 4), "the draw took the vertices from the fifth on",
            Fmt("%zu bytes", draw.vertices.size()));
  }
}

void DrawIndexedPrimitive(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // Vertices 0-3 are the corners of the right half in green, 4-5 a red
  // stray that only the skipped indices name.
  ScreenColourVertex v[6];
  ColourRect(kW / 2, 0, kW, kH, 0xFF00FF00, &v[0]);
  v[4] = {-0.5f, -0.5f, 0, 1, 0xFFFF0000};
  v[5] = {kW / 2 - 0.5f, kH - 0.5f, 0, 1, 0xFFFF0000};
  // Triangle 4-5-0 lies in the left half; if the start index were ignored, red would appear where
  // blue is expected.
  const uint16_t indices[9] = {4, 5, 0, 0, 1, 2, 2, 1, 3};
  gfx::VertexBufferRef vb =
      d.CreateVertexBuffer(sizeof v, gfx::usage::kWriteOnly, kScreenColourFvf, gfx::Pool::Managed);
  // The size is given in indices, not bytes; 9 indices of 16 bits take 18 bytes.
  gfx::IndexBufferRef ib = d.CreateIndexBuffer(9, gfx::usage::kWriteOnly, gfx::Pool::Managed);
  if (!s.Check(vb && ib && ib->Count() == 9, "vertex and index buffers")) return;
  void* pv = vb->Lock();
  uint16_t* pi = ib->Lock();
  if (!s.Check(pv && pi, "both lock")) return;
  std::memcpy(pv, v, sizeof v);
  std::memcpy(pi, indices, sizeof indices);
  vb->Unlock();
  ib->Unlock();

  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1.0f);
        ColourOnly(d);
        d.SetFVF(kScreenColourFvf);
        d.SetStreamSource(vb.get(), sizeof(ScreenColourVertex));
        d.SetIndices(ib.get());
        // The arguments after the type are vertex count 4, start index 3 and triangle count 2. The
        // six indices from position 3 are 0, 1, 2, 2, 1, 3, so vertices 0 to 3 suffice.
        d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 4, 3, 2);
        d.SetIndices(nullptr);
        d.SetStreamSource(nullptr, 0);
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(img, kHalfW, 0, kWidth, kHeight, {0, 255, 0}, detail) &&
                RegionIs(img, 0, 0, kHalfW, kHeight, {0, 0, 255}, detail),
            "two triangles from the fourth index cover the right half", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 1, "one draw recorded", DrawCount(draws))) return;
    const SeenDraw& draw = draws[0];
    s.Check(draw.kind == "DrawIndexedPrimitive" && draw.primitive == PrimitiveType::TriangleList &&
                draw.primitives == 2,
            "the draw's call, primitive type and count", draw.kind);
    s.Check(draw.indices == std::vector<uint16_t>(indices + 3, indices + 9),
            "the draw took the indices from the fourth on", Fmt("%zu", draw.indices.size()));
    // The record must hold the declared four vertices rather than the whole buffer of six, so the
    // stray ones are absent.
    s.Check(draw.vertices == BytesOf(&v[0], 4), "the draw's vertex range is the four it names",
            Fmt("%zu bytes", draw.vertices.size()));
  }
}

void DrawPrimitiveFromMemory(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  ScreenColourVertex q[4];
  // A 32x24 rectangle away from the view's edges: x 16 to 48, y 12 to 36. Its three channels
  // differ, which exposes a channel swap.
  ColourRect(16, 12, 48, 36, 0xFF20C040, q);
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        ColourOnly(d);
        d.SetFVF(kScreenColourFvf);
        // Direct3D reads the vertices during this call, so a local array is enough and no buffer
        // is bound.
        d.DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenColourVertex));
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    // The black regions adjoin the rectangle at x = 16, y = 12 and y = 36 with no margin, since
    // its edges are meant to fall between pixel centres.
    s.Check(ok && RegionIs(img, 16, 12, 48, 36, {0x20, 0xC0, 0x40}, detail) &&
                RegionIs(img, 0, 0, kWidth, 12, {0, 0, 0}, detail) &&
                RegionIs(img, 0, 36, kWidth, kHeight, {0, 0, 0}, detail) &&
                RegionIs(img, 0, 12, 16, 36, {0, 0, 0}, detail),
            "a rectangle from memory covers its pixels only", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 1, "one draw recorded", DrawCount(draws))) return;
    const SeenDraw& draw = draws[0];
    s.Check(draw.kind == "DrawPrimitiveUP" && draw.primitive == PrimitiveType::TriangleStrip &&
                draw.primitives == 2,
            "the draw's call, primitive type and count", draw.kind);
    s.Check(draw.vertices == BytesOf(&q[0], 4) && draw.stride == sizeof(ScreenColourVertex),
            "the draw took the caller's vertices", Fmt("%zu bytes", draw.vertices.size()));
  }
}

// Uses one target in three roles: drawn into, sampled as a texture and copied from. Its content,
// red on the left and green on the right, must survive between the steps.
void RenderTargetsAndCopies(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // Direct3D 9 allows render targets in the default pool only, so this texture would not survive a
  // device reset.
  gfx::TextureRef rt = d.CreateTexture(32, 32, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                       gfx::Pool::Default);
  if (!s.Check(rt != nullptr, "render-target texture")) return;
  gfx::SurfaceRef surface = rt->SurfaceLevel(0);
  // Kept so that drawing can return to the back buffer within the scene.
  gfx::SurfaceRef back = d.GetRenderTarget();
  if (!s.Check(surface && back, "the target's surface and the back buffer")) return;
  s.Check(
      surface->Width() == 32 && surface->Height() == 32 && back->Width() == kWidth &&
          back->Height() == kHeight,
      "render-target and back-buffer sizes",
      Fmt("%ux%u and %ux%u", surface->Width(), surface->Height(), back->Width(), back->Height()));

  // Into the target: a green clear, a red left half; then a blue back buffer.
  if (s.Record()) s.Record()->Forget();
  // The scene is opened by hand and changes its target halfway, so a failed start must end the
  // scenario before any drawing.
  if (!s.Check(d.BeginScene(), "BeginScene")) return;
  // The clear acts on the current target, so the switch has to come first.
  d.SetRenderTarget(surface);
  d.Clear(gfx::clear::kTarget, 0xFF00FF00, 1.0f);
  DrawColourRect(d, 0, 0, 16, 32, 0xFFFF0000);
  d.SetRenderTarget(back);
  d.Clear(gfx::clear::kTarget, 0xFF0000FF, 1.0f);
  d.EndScene();

  gfx::RgbaImage img;
  std::string detail = "readback failed";
  const bool read = d.ReadPixels(surface, img) && img.width == 32 && img.height == 32;
  // The right half holds just the clear, which reaches the pixels on every backend; the red left
  // half depends on rasterising and is tested apart.
  s.Check(read && RegionIs(img, 16, 0, 32, 32, {0, 255, 0}, detail),
          "a render target reads back its own clear", detail);
  if (s.Rasterises()) {
    s.Check(read && RegionIs(img, 0, 0, 16, 32, {255, 0, 0}, detail),
            "drawing into a render target, read back", detail);
  }
  detail = "readback failed";
  // A null surface stands for the back buffer here, which should show its own blue clear.
  s.Check(d.ReadPixels(nullptr, img) && ImageIs(img, {0, 0, 255}, detail),
          "the back buffer is untouched by the target's drawing", detail);
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    // The id must also be nonzero, since 0 stands for the back buffer and for a null texture.
    s.Check(draws.size() == 1 && draws[0].target == t->IdOf(rt.get()) && draws[0].target != 0,
            "the draw went into the target's texture", DrawCount(draws));
    t->Forget();
  }

  // The target as a texture on the back buffer.
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        // The back buffer has been the target again since the switch above, so the texture is not
        // read and written at once.
        DrawTexture(d, rt.get(), kW, kH);
      },
      img);
  if (s.Rasterises()) {
    // The 32 texels are stretched over 64 pixels; two pixels at the borders and at the seam x = 32
    // are left out, where neighbouring texels may mix.
    s.Check(RegionIs(img, 2, 2, kHalfW - 2, kHeight - 2, {255, 0, 0}, detail) &&
                RegionIs(img, kHalfW + 2, 2, kWidth - 2, kHeight - 2, {0, 255, 0}, detail),
            "a render target used as a texture", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    s.Check(draws.size() == 1 && draws[0].textures[0] == t->IdOf(rt.get()) && draws[0].target == 0,
            "the back buffer drew with the target's texture", DrawCount(draws));
  }

  // A scaled copy into a target of another size.
  gfx::TextureRef small = d.CreateTexture(8, 8, 1, gfx::usage::kRenderTarget, gfx::Format::A8R8G8B8,
                                          gfx::Pool::Default);
  gfx::SurfaceRef smallSurface = small ? small->SurfaceLevel(0) : nullptr;
  // Destination first, then source. Going from 32 texels to 8, one stands for 4, so the seam at x
  // = 16 lands on x = 4, and point filtering keeps it sharp.
  const bool copied = d.CopySurface(smallSurface, surface, gfx::ImageFilter::Point);
  detail = "readback failed";
  // The read is skipped after a failed copy, and the check then reports the copy as the cause.
  const bool readSmall = copied && d.ReadPixels(smallSurface, img) && img.width == 8;
  s.Check(readSmall && RegionIs(img, 4, 0, 8, 8, {0, 255, 0}, detail),
          "a surface copy with scaling takes the source's clear", copied ? detail : "copy failed");
  if (s.Rasterises()) {
    s.Check(readSmall && RegionIs(img, 0, 0, 4, 8, {255, 0, 0}, detail),
            "a surface copy with scaling takes the source's drawing", detail);
  }

  // Grey is new to this scenario, so the readback cannot be mistaken for an earlier picture.
  d.SetRenderTarget(nullptr);
  detail = "readback failed";
  const bool grey = Frame(
      d, [&] { d.Clear(gfx::clear::kTarget, 0xFF808080, 1.0f); }, img);
  s.Check(grey && ImageIs(img, {128, 128, 128}, detail), "a null render target is the back buffer",
          detail);
}

// Three draws in one frame share a device, so the order of the state changes decides what they
// see: the factor's colour, plain vertex colour, then blending.
void RenderAndStageStates(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  using gfx::RenderState;
  ScreenColourVertex left[4], right[4], blend[4];
  // White vertices, so the left half shows white if the stage reads them instead of the factor.
  ColourRect(0, 0, kW / 2, kH, 0xFFFFFFFF, left);
  ColourRect(kW / 2, 0, kW, kH, 0xFFFF0000, right);
  // The top byte is alpha: 0x80 = 128, a weight of 128 / 255 = 0.502.
  ColourRect(kW / 2, 0, kW, kH, 0x800000FF, blend);
  const auto srcAlpha = static_cast<uint32_t>(gfx::Blend::SrcAlpha);
  const auto invSrcAlpha = static_cast<uint32_t>(gfx::Blend::InvSrcAlpha);
  const auto tfactor = static_cast<uint32_t>(gfx::TextureArg::TFactor);

  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        ColourOnly(d);
        d.SetFVF(kScreenColourFvf);
        // The left half in the texture factor's colour, not its vertices' white.
        d.SetRenderState(RenderState::TextureFactor, 0xFF4080C0);
        // Has to follow ColourOnly, which selects the vertex colour here.
        d.SetTextureStageState(0, gfx::TextureStageState::ColorArg1, tfactor);
        d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, left, sizeof(ScreenColourVertex));
        // The right half red, then half-transparent blue blended over it.
        ColourOnly(d);
        // ColourOnly above has put ColorArg1 back to the vertex colour; without it this quad would
        // take the factor's colour too.
        d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, right, sizeof(ScreenColourVertex));
        d.SetRenderState(RenderState::AlphaBlendEnable, 1);
        d.SetRenderState(RenderState::SrcBlend, srcAlpha);
        // The result is source * alpha + destination * (1 - alpha).
        d.SetRenderState(RenderState::DestBlend, invSrcAlpha);
        d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, blend, sizeof(ScreenColourVertex));
        d.SetRenderState(RenderState::AlphaBlendEnable, 0);
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(img, 0, 0, kHalfW, kHeight, {0x40, 0x80, 0xC0}, detail),
            "the stage takes its colour from the texture factor", detail);
    detail = "readback failed";
    // Red is 255 * (1 - 0.502) = 127 and blue 255 * 0.502 = 128.
    s.Check(ok && RegionIs(img, kHalfW, 0, kWidth, kHeight, {127, 0, 128}, detail),
            "alpha blending mixes the colour over what is there", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 3, "three draws recorded", DrawCount(draws))) return;
    s.Check(draws[0].RenderState(RenderState::TextureFactor, 0) == 0xFF4080C0 &&
                draws[0].StageState(0, gfx::TextureStageState::ColorArg1, 0) == tfactor,
            "the first draw saw the texture factor as its colour");
    // The fallback of 7 makes the check fail when the state was never set; it passes on a recorded
    // 0 alone.
    s.Check(draws[1].RenderState(RenderState::AlphaBlendEnable, 7) == 0 &&
                draws[1].StageState(0, gfx::TextureStageState::ColorArg1, 0) ==
                    static_cast<uint32_t>(gfx::TextureArg::Diffuse),
            "the second draw saw the vertex colour, unblended");
    // The enable flag must read 1 although it was switched off after the draw, as the record holds
    // the states of the draw's own moment.
    s.Check(draws[2].RenderState(RenderState::AlphaBlendEnable, 0) == 1 &&
                draws[2].RenderState(RenderState::SrcBlend, 0) == srcAlpha &&
                draws[2].RenderState(RenderState::DestBlend, 0) == invSrcAlpha,
            "the third draw saw the blend states");
  }
}

void SamplerStates(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // Two texels, black and white, magnified over the whole view.
  gfx::TextureRef t = d.CreateTexture(2, 1, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Managed);
  if (!s.Check(t != nullptr, "a 2x1 texture")) return;
  uint32_t pitch = 0;
  auto* px = static_cast<uint8_t*>(t->Lock(pitch));
  if (!s.Check(px != nullptr && pitch >= 8, "the texture locks")) return;
  const uint8_t texels[8] = {0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::memcpy(px, texels, sizeof texels);
  t->Unlock();

  // Pixel x samples u = (x + 0.5) / 64, so the seam between the texels, u = 0.5, falls between
  // pixels 31 and 32.
  const ScreenTexVertex q[4] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                                {kW - 0.5f, -0.5f, 0, 1, 1, 0},
                                {-0.5f, kH - 0.5f, 0, 1, 0, 1},
                                {kW - 0.5f, kH - 0.5f, 0, 1, 1, 1}};
  auto draw = [&](gfx::TextureFilter filter) {
    d.Clear(gfx::clear::kTarget, 0xFF800000, 1.0f);
    TextureOnly(d, filter);
    d.SetTexture(0, t.get());
    d.SetFVF(kScreenTexFvf);
    d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ScreenTexVertex));
    d.SetTexture(0, nullptr);
  };
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage point, linear;
  const bool ok = Frame(
                      d, [&] { draw(gfx::TextureFilter::Point); }, point) &&
                  Frame(
                      d, [&] { draw(gfx::TextureFilter::Linear); }, linear);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    // Pixels 31 and 32 beside the seam are left out, so rounding there does not matter.
    s.Check(ok && RegionIs(point, 0, 0, kHalfW - 1, kHeight, {0, 0, 0}, detail) &&
                RegionIs(point, kHalfW + 1, 0, kWidth, kHeight, {255, 255, 255}, detail),
            "point sampling keeps the texels apart", detail);
    // Between the texel centres linear sampling ramps from black to white.
    detail = "readback failed";
    // The white share at pixel x is 2 * (x + 0.5) / 64 - 0.5. Pixel 28 gets 0.39, about 100, and
    // pixel 35 gets 0.61, about 155: within 40 of 128, which point sampling's 0 and 255 are not.
    s.Check(ok && RegionIs(linear, kHalfW - 4, 0, kHalfW + 4, kHeight, {128, 128, 128}, detail,
                           {40, 0.0}),
            "linear sampling blends the texels", detail);
    // Guards against a backend that ignores the filter and returns one picture twice.
    s.Check(ok && !ImagesMatch(point, linear, detail), "the filter changes the image");
  }
  if (Trace* tr = s.Record()) {
    const auto draws = tr->Draws();
    if (!s.Check(draws.size() == 2, "two draws recorded", DrawCount(draws))) return;
    const auto pointValue = static_cast<uint32_t>(gfx::TextureFilter::Point);
    const auto linearValue = static_cast<uint32_t>(gfx::TextureFilter::Linear);
    const auto clamp = static_cast<uint32_t>(gfx::TextureAddress::Clamp);
    s.Check(draws[0].SamplerState(0, gfx::SamplerState::MagFilter, 0) == pointValue &&
                draws[1].SamplerState(0, gfx::SamplerState::MagFilter, 0) == linearValue &&
                draws[1].SamplerState(0, gfx::SamplerState::MinFilter, 0) == linearValue,
            "each draw saw its filter");
    // A nonzero id rules out that both sides are 0 for a null texture.
    s.Check(draws[1].SamplerState(0, gfx::SamplerState::AddressU, 0) == clamp &&
                draws[0].textures[0] == tr->IdOf(t.get()) && draws[0].textures[0] != 0,
            "the draws saw the addressing and the texture");
  }
}

void Transforms(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  // The left half in clip space, moved right by the world transform.
  ClipVertex q[4];
  ClipQuad(-1, 0, q);
  // Moves x from [-1, 0] to [0, 1], in clip space the right half.
  const Matrix world = MatrixTranslation(1, 0, 0);
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        FactorColour(d, 0xFF30A0F0);
        // Set after FactorColour, which resets the world transform to the identity.
        d.SetTransform(gfx::TransformType::World, world);
        d.SetFVF(gfx::fvf::kXyz);
        d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, q, sizeof(ClipVertex));
        d.SetTransform(gfx::TransformType::World, MatrixIdentity());
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    // One pixel is left out around the regions: clip-space x = 0 maps to x = 32, exactly on a
    // pixel centre in Direct3D 9, where the fill rule decides.
    s.Check(ok &&
                RegionIs(img, kHalfW + 1, 1, kWidth - 1, kHeight - 1, {0x30, 0xA0, 0xF0}, detail) &&
                RegionIs(img, 1, 1, kHalfW - 1, kHeight - 1, {0, 0, 0}, detail),
            "the world transform moves the quad to the right half", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    // The transform went back to the identity after the draw, so the record must have kept the
    // matrix as the draw saw it.
    s.Check(draws.size() == 1 && draws[0].world == world && draws[0].fvf == gfx::fvf::kXyz,
            "the draw saw the world transform", DrawCount(draws));
  }
}

// Float arrays fill a parameter from its first component: four floats all
// of a float4, three floats leave the fourth as it was.
void EffectFloatArrays(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  std::string error;
  // The bytes are held by reference and feed CreateEffect below; an error text or empty bytes end
  // the scenario first.
  const std::vector<uint8_t>& bytes = TintEffect(error);
  if (!s.Check(error.empty() && !bytes.empty(), "effect compiles", error)) return;
  gfx::EffectRef fx = d.CreateEffect(bytes.data(), bytes.size());
  if (!s.Check(fx != nullptr, "effect from compiled bytes")) return;
  ClipVertex left[4], right[4];
  ClipQuad(-1, 0, left);
  ClipQuad(0, 1, right);
  fx->SetTechnique("Main");
  // Scaled to bytes, the colour is 0.25 * 255 = 64, 0.5 * 255 = 128 and 255.
  const float four[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  const float three[3] = {1.0f, 0.5f, 0.0f};
  // Set before Begin, so the pass picks it up when it starts and no commit is needed.
  fx->SetFloatArray("Tint", four, 4);
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        // Begin returns the number of passes, and the calls must nest: Begin, BeginPass, draws,
        // EndPass, End.
        const uint32_t passes = fx->Begin();
        for (uint32_t p = 0; p < passes; ++p) {
          fx->BeginPass(p);
          d.SetFVF(gfx::fvf::kXyz);
          d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, left, sizeof(ClipVertex));
          fx->SetFloatArray("Tint", three, 3);
          // Within an open pass a parameter change reaches the device at this call; without it the
          // second quad would be drawn in the first tint.
          fx->CommitChanges();
          d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, right, sizeof(ClipVertex));
          fx->EndPass();
        }
        fx->End();
      },
      img);
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(img, 0, 0, kHalfW, kHeight, {64, 128, 255}, detail),
            "four floats set the whole float4", detail);
    detail = "readback failed";
    // The third component is 0 now, where the first upload gave a blue of 255, so a stale array
    // shows at once.
    s.Check(ok && RegionIs(img, kHalfW, 0, kWidth, kHeight, {255, 128, 0}, detail),
            "three floats set its first three components", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 2, "two draws recorded", DrawCount(draws))) return;
    // A missing entry gives an empty array, which equals neither expected one.
    auto tint = [](const SeenDraw& draw) {
      auto it = draw.arrays.find("Tint");
      return it == draw.arrays.end() ? std::vector<float>{} : it->second;
    };
    s.Check(tint(draws[0]) == std::vector<float>(four, four + 4), "the first draw had four floats");
    // The record keeps the three floats as passed, not merged with the fourth left from before.
    s.Check(tint(draws[1]) == std::vector<float>(three, three + 3),
            "the second draw had the three committed floats");
    t->Forget();
  }
}

void EffectTechniquesPassesAndParameters(Backend& backend, Report& report) {
  DeviceUnderTest s(backend, report);
  if (!s.Ready()) return;
  gfx::GraphicsDevice& d = s.Device();
  std::string error;
  const std::vector<uint8_t>& bytes = TintEffect(error);
  if (!s.Check(error.empty() && !bytes.empty(), "effect compiles", error)) return;
  gfx::EffectRef fx = d.CreateEffect(bytes.data(), bytes.size());
  if (!s.Check(fx != nullptr, "effect from compiled bytes")) return;
  // Mai is a prefix of Main, which catches a lookup that compares just the start of the name.
  s.Check(fx->SetTechnique("Main") && !fx->SetTechnique("Mai") && !fx->SetTechnique("Missing"),
          "techniques by their whole name");
  s.Check(fx->HasParameter("Tint") && fx->HasParameter("Picture") && !fx->HasParameter("Time") &&
              !fx->HasParameter("Tin"),
          "parameters by their whole name");

  // The pass draws the left half, then the right half after a change of
  // the tint committed inside the pass.
  ClipVertex left[4], right[4];
  ClipQuad(-1, 0, left);
  ClipQuad(0, 1, right);
  // Selects the technique again after the refused names above, so the frame starts from a known
  // one.
  fx->SetTechnique("Main");
  fx->SetVector("Tint", Vector4{0.25f, 0.5f, 1.0f, 1.0f});
  if (s.Record()) s.Record()->Forget();
  gfx::RgbaImage img;
  // Stays 0 if the frame never gets to Begin, so the check on the pass count then fails too.
  uint32_t passes = 0;
  const bool ok = Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        passes = fx->Begin();
        for (uint32_t p = 0; p < passes; ++p) {
          fx->BeginPass(p);
          d.SetFVF(gfx::fvf::kXyz);
          d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, left, sizeof(ClipVertex));
          fx->SetVector("Tint", Vector4{1.0f, 0.5f, 0.0f, 1.0f});
          fx->CommitChanges();
          d.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, right, sizeof(ClipVertex));
          fx->EndPass();
        }
        fx->End();
      },
      img);
  s.Check(passes == 1, "the technique has one pass", Fmt("%u passes", passes));
  if (s.Rasterises()) {
    std::string detail = "readback failed";
    s.Check(ok && RegionIs(img, 0, 0, kHalfW, kHeight, {64, 128, 255}, detail),
            "a pass draws with the parameter set", detail);
    detail = "readback failed";
    s.Check(ok && RegionIs(img, kHalfW, 0, kWidth, kHeight, {255, 128, 0}, detail),
            "a change committed inside the pass reaches the next draw", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    if (!s.Check(draws.size() == 2, "two draws recorded", DrawCount(draws))) return;
    // The -1 values match neither tint, so an absent parameter fails.
    auto tint = [](const SeenDraw& draw) {
      auto it = draw.vectors.find("Tint");
      return it == draw.vectors.end() ? Vector4{-1, -1, -1, -1} : it->second;
    };
    // The pass is optional, and an empty one never equals 0, so a draw outside the pass fails
    // here.
    s.Check(draws[0].pass == 0u && draws[0].technique == "Main" &&
                tint(draws[0]) == (Vector4{0.25f, 0.5f, 1.0f, 1.0f}),
            "the first draw was in the pass with the first tint", draws[0].technique);
    s.Check(draws[1].pass == 0u && tint(draws[1]) == (Vector4{1.0f, 0.5f, 0.0f, 1.0f}),
            "the second draw had the committed tint");
    t->Forget();
  }
  // Outside Begin/End nothing draws with the effect.
  Frame(
      d,
      [&] {
        d.Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
        DrawColourRect(d, 0, 0, kW, kH, 0xFF00FF00);
      },
      img);
  if (s.Rasterises()) {
    std::string detail;
    s.Check(ImageIs(img, {0, 255, 0}, detail), "after End draws are fixed-function again", detail);
  }
  if (Trace* t = s.Record()) {
    const auto draws = t->Draws();
    // The draw must have been recorded with no pass at all; pass 0 would mean the effect was still
    // active.
    s.Check(draws.size() == 1 && !draws[0].pass.has_value(), "a draw after End has no pass");
  }
  // Lost comes before reset, the order of a real device reset; the device itself is not reset
  // here, the effect just goes through its part.
  fx->OnLostDevice();
  fx->OnResetDevice();
  s.Check(fx->SetTechnique("Main"), "the effect works on after lost and reset");
}

}  // namespace device_suite
