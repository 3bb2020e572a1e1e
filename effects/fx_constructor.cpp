/*
 * Gives screen effects their shared life cycle: storing fields, cloning into a runtime object,
 * taking an effect and a mask, building geometry and drawing. A description's CreateObject clones
 * it, wraps the clone in a DS_BrushObj and then loads the clone's effect and mask; the wrapper
 * forwards updates and draws to that clone. Setting a mask also measures which part of the picture
 * it can touch, and DrawEffect uses that box later to cover fewer pixels. Effects with a mesh need
 * MakeGrid before BuildQuad or FillGrid, because filling does nothing without a vertex buffer.
 */
#include "effects/fx_constructor.h"

#include <algorithm>
#include <cmath>

#include "common/checked.h"
#include "gfx/alpha_outline.h"
#include "gfx/render_context.h"
#include "gfx/scene_services.h"
#include "lights/light_2d.h"
#include "params/param_fields.h"

void ScaledField(ItemArchive& a, const char* name, UINTSclaleTo<float>& param) {
  a.UInt(name, param.value);
  if (a.Loading()) param.OnParamChanged(nullptr);
}

// Callers divide by the return value, so a zero result is replaced. With scale 0.02 and offset 0,
// an authored 0 gives 0.02, the same as an authored 1.
float ScaledDivisor(const UINTSclaleTo<float>& param) {
  if (param.result != 0 && std::isfinite(param.result)) return param.result;
  return SafeDivisor(param.offset + param.scale, 1.0f);
}

namespace fx_detail {
float CanvasWidth() { return static_cast<float>(TheCanvasSize().width); }
float CanvasHeight() { return static_cast<float>(TheCanvasSize().height); }
float Fraction(float a, float b) { return b == 0 ? 0.0f : a / b; }
}  // namespace fx_detail

DS_FX_Constructor::DS_FX_Constructor() : MaskId(NewGuid()) {}

// The copy shares the effect and mask references but starts without Grid, its dimensions or
// ReachQuad, so two objects don't write to the same vertex buffers. A new field has to be added to
// this list by hand, or clones get its default.
DS_FX_Constructor::DS_FX_Constructor(const DS_FX_Constructor& other)
    : DS_ABObj_Constructor(other),
      Speed(other.Speed),
      AsEffect(other.AsEffect),
      EffectLink(other.EffectLink),
      TexScale(other.TexScale),
      Quad(other.Quad),
      Extra(other.Extra),
      MaskId(other.MaskId),
      MaskName(other.MaskName),
      MaskFlag(other.MaskFlag),
      MaskTexture(other.MaskTexture),
      Effect(other.Effect),
      Reach(other.Reach),
      MaskedLibraryEffect(other.MaskedLibraryEffect) {}

void DS_FX_Constructor::SerializeFields(ItemArchive& a) {
  ScaledField(a, "Speed", Speed);
  Field(a, "AsEffect", AsEffect);
  a.Guid("MaskId", MaskId);
  a.String("MaskName", MaskName);
  a.Bool("MaskFlag", MaskFlag);
  Field(a, "EffectLink", EffectLink, LinkUse::Effect);
  // Data stored before version 2 has no TexScale, and before version 3 no Quad or Extra; those
  // members then keep the values they had before loading.
  if (a.Version() >= 2) ScaledField(a, "TexScale", TexScale);
  if (a.Version() >= 3) {
    Field(a, "Quad", Quad);
    Field(a, "Extra", Extra);
  }
  a.BaseLevel<DS_ABObj_Constructor>(*this);
}

std::unique_ptr<DS_ABObj> DS_FX_Constructor::CreateObject() {
  std::unique_ptr<DS_FX_Constructor> clone = Clone();
  if (!clone) return nullptr;
  // Taken before the pointer is moved away; it stays valid because the new object owns the clone.
  DS_FX_Constructor& fx = *clone;
  auto object = std::make_unique<DS_BrushObj>(std::move(clone));
  DocResources* resources = TheDocResManager();
  fx.LoadEffect(resources ? resources->GetMaskTexture(fx.MaskId) : nullptr);
  return object;
}

void DS_FX_Constructor::RenewIdentity() {
  MaskId = NewGuid();
  MaskTexture.reset();
  MaskName.clear();
  MaskFlag = true;
}

void DS_FX_Constructor::LoadEffect(gfx::TextureRef mask) {
  DocResources* resources = TheDocResManager();
  // Without document resources the effect becomes null, and the drawing routines here then draw
  // nothing.
  Effect = resources ? resources->GetEffect(EffectLink) : nullptr;
  SetMask(std::move(mask));
}

void DS_FX_Constructor::SetMask(gfx::TextureRef texture) {
  // Measuring the mask locks its pixels, so setting the same texture again keeps the old box.
  // MaskedLibraryEffect therefore has to be set before the mask arrives.
  if (texture == MaskTexture) return;
  MaskTexture = std::move(texture);
  Reach = MaskedLibraryEffect != 0 ? MaskReachOf(MaskTexture.get()) : MaskReach{};
  // The quad over the reach is made with the mask, not on a frame.
  if (Reach.found && !ReachQuad.vertexBuffer) ReachQuad.CreateVertexBuffer(4);
}

namespace {

// Masks are read by their red byte. A linear sample at u reads the two
// texels beside u * size - 0.5, so texel i reaches the samples within
// (i - 0.5, i + 1.5) / size; one texel more on each side keeps rounding
// inside.
constexpr int kMaskChannel = 2;
// Half a texel for the filter plus one spare, counted from the texel's edges. In a mask 100 texels
// wide, texel 10 covers 0.10 to 0.11 and reaches from 0.085 to 0.125.
constexpr double kMaskMargin = 1.5;

MaskReach BoxOf(const gfx::AlphaReach& r) {
  MaskReach box;
  if (r.kind != gfx::AlphaReach::Kind::Bounded) return box;
  // The margin can push the box past the mask's edge; clamping keeps the quad built from it inside
  // the picture.
  box.u0 = std::max(0.0f, r.lo[0]);
  box.v0 = std::max(0.0f, r.lo[1]);
  box.u1 = std::min(1.0f, r.hi[0]);
  box.v1 = std::min(1.0f, r.hi[1]);
  box.found = true;
  return box;
}

}  // namespace

MaskReach MaskReachOfPixels(const uint8_t* pixels, uint32_t width, uint32_t height,
                            uint32_t pitch) {
  return BoxOf(gfx::ChannelReachOfPixels(pixels, width, height, pitch, kMaskChannel, kMaskMargin));
}

MaskReach MaskReachOf(gfx::Texture* mask) {
  if (!mask) return {};
  const gfx::Format format = mask->PixelFormat();
  // Other formats report no reach, which makes DrawEffect cover the whole picture.
  if (format != gfx::Format::A8R8G8B8 && format != gfx::Format::X8R8G8B8) return {};
  return BoxOf(gfx::ChannelReachOf(mask, kMaskChannel, kMaskMargin));
}

void DS_FX_Constructor::Update(float t) { Speed.Advance(t); }

void DS_FX_Constructor::BuildQuad() {
  const float w = fx_detail::CanvasWidth(), h = fx_detail::CanvasHeight();
  DX_V::PT c[4];
  for (int i = 0; i < 4; ++i) {
    const Vector3& p = Quad.corners[i].value;
    // A corner that is not finite would put NaN into the grid: it sits at
    // the canvas origin instead.
    const float x = FiniteOr(p.x, 0), y = FiniteOr(p.y, 0), z = FiniteOr(p.z, 0);
    // On a canvas 1920 wide, a corner at x = 480 gets u = 0.25. Without a canvas the fractions are
    // 0.
    c[i] = DX_V::PT{x, y, z, fx_detail::Fraction(x, w), fx_detail::Fraction(y, h)};
  }
  FillGrid(c[0], c[1], c[2], c[3]);
}

bool DS_FX_Constructor::Aspect(const DS_2D_Light& renderer, float& aspect) {
  const uint32_t w = renderer.GetImageWidth(), h = renderer.GetImageHeight();
  if (w == 0 || h == 0) return false;
  aspect = static_cast<float>(w) / static_cast<float>(h);
  return true;
}

void DS_FX_Constructor::DrawEffect(DS_2D_Light& renderer) {
  float aspect = 1;
  if (!Effect || !Aspect(renderer, aspect)) return;
  Effect->SetTechnique(AsEffect.value != 0 ? "MainFX" : "Main");
  const float s = TexScaleDivisor();
  // For a 2:1 canvas and a divisor of 0.5 this is {4, 2}: the aspect goes into x alone.
  const float scale[2] = {aspect / s, 1 / s};
  Effect->SetFloatArray("Scale", scale, 2);
  Effect->SetTexture("Mask", MaskTexture.get());
  // Holding the reference in a local keeps the scene texture alive while its raw pointer is in use
  // below.
  const gfx::TextureRef scene = renderer.GetSceneTexture();
  Effect->SetTexture("Background", scene.get());
  if (DrawOverMaskReach(renderer, scene.get())) return;
  renderer.DrawWithEffect(renderer.GetBackgroundQuad(), *Effect);
}

namespace {

// Beyond this share of the picture the reach is drawn as the whole picture:
// the copy under it would cost more than the effect saves.
constexpr float kMaxReachShare = 0.5f;

}  // namespace

bool DS_FX_Constructor::DrawOverMaskReach(DS_2D_Light& renderer, gfx::Texture* scene) {
  if (MaskedLibraryEffect == 0 || !Reach.found || Reach.Area() > kMaxReachShare) return false;
  // Another effect might change pixels where the mask is 0, so the shortcut is limited to the one
  // library effect known to leave them alone.
  if (!EffectLink.IsLibrary() || EffectLink.stamp != MaskedLibraryEffect) return false;
  BackgroundQuad& background = renderer.GetBackgroundQuad();
  const float w = static_cast<float>(background.pictureWidth);
  const float h = static_cast<float>(background.pictureHeight);
  if (w <= 0 || h <= 0 || !background.vertexBuffer) return false;
  // The background quad's own mapping: canvas pixel = texture coordinate x size.
  const float x0 = Reach.u0 * w, x1 = Reach.u1 * w, y0 = Reach.v0 * h, y1 = Reach.v1 * h;
  const DX_V::PT quad[4] = {{x0, y1, 0, Reach.u0, Reach.v1},
                            {x0, y0, 0, Reach.u0, Reach.v0},
                            {x1, y1, 0, Reach.u1, Reach.v1},
                            {x1, y0, 0, Reach.u1, Reach.v0}};
  // A clone given the mask it already shares leaves SetMask early and has no quad yet, so it is
  // made here.
  if (!ReachQuad.vertexBuffer && !ReachQuad.CreateVertexBuffer(4)) return false;
  if (!ReachQuad.FillIfChanged(quad, 4)) return false;
  ReachQuad.primitive = gfx::PrimitiveType::TriangleStrip;
  ReachQuad.world = background.world;
  // "MainFX" draws every pixel: outside the reach it is the copy itself.
  if (AsEffect.value != 0 && !renderer.DrawTextureCopy(background, scene)) return false;
  renderer.DrawWithEffect(ReachQuad, *Effect);
  return true;
}

bool DS_FX_Constructor::SetCentralCommon(DS_2D_Light& renderer) {
  float aspect = 1;
  if (!Effect || !Aspect(renderer, aspect)) return false;
  const float s = TexScaleDivisor();
  // The last two values are the reciprocals of the first two. Aspect 2 and divisor 0.5 give {4, 2,
  // 0.25, 0.5}.
  const float scale[4] = {aspect / s, 1 / s, s / aspect, s};
  Effect->SetFloatArray("Scale", scale, 4);
  Effect->SetTexture("Mask", MaskTexture.get());
  const gfx::TextureRef scene = renderer.GetSceneTexture();
  Effect->SetTexture("Background", scene.get());
  Effect->SetTechnique(AsEffect.value != 0 ? "MainFX" : "Main");
  return true;
}

void DS_FX_Constructor::DrawEffectOnGrid(DS_2D_Light& renderer) {
  if (!Effect) return;
  if (AsEffect.value == 0) {
    Effect->SetTechnique("Main");
    renderer.DrawIndexedWithEffect(Grid, *Effect);
  } else {
    Effect->SetTechnique("MainFX");
    renderer.DrawWithEffect(renderer.GetBackgroundQuad(), *Effect);
  }
}

// Old buffers and counts are dropped first, so a zero dimension leaves an empty grid. Indices are
// 16-bit, so (columns + 1) * (rows + 1) must not exceed 65536; 255 x 255 cells just fit. Vertices
// stay unset until FillGrid.
void DS_FX_Constructor::MakeGrid(uint32_t columns, uint32_t rows) {
  GridColumns = columns;
  GridRows = rows;
  Grid.vertexBuffer.reset();
  Grid.indexBuffer.reset();
  Grid.vertexCount = Grid.indexCount = Grid.primitiveCount = 0;
  Grid.primitive = gfx::PrimitiveType::TriangleList;
  if (columns == 0 || rows == 0) return;
  const uint32_t vertices = (columns + 1) * (rows + 1);
  const uint32_t triangles = 2 * columns * rows;
  if (!Grid.CreateVertexBuffer(vertices) || !Grid.CreateIndexBuffer(3 * triangles)) return;
  Grid.primitiveCount = triangles;
  uint16_t* index = Grid.LockIndices();
  if (!index) return;
  for (uint32_t j = 0; j < rows; ++j) {
    for (uint32_t i = 0; i < columns; ++i) {
      const auto a = static_cast<uint16_t>(j * (columns + 1) + i);
      const auto b = static_cast<uint16_t>(a + columns + 1);
      // Two triangles share the diagonal from a + 1 to b. With 2 columns, the first cell has a = 0
      // and b = 3, giving 0, 1, 3 and 3, 1, 4.
      const uint16_t cell[6] = {a, static_cast<uint16_t>(a + 1), b,
                                b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1)};
      for (uint16_t v : cell) *index++ = v;
    }
  }
  Grid.UnlockIndices();
}

void DS_FX_Constructor::FillGrid(const DX_V::PT& c1, const DX_V::PT& c2, const DX_V::PT& c3,
                                 const DX_V::PT& c4) {
  if (GridColumns == 0 || GridRows == 0 || !Grid.vertexBuffer) return;
  DX_V::PT* v = Grid.Lock();
  if (!v) return;
  auto mix = [](const DX_V::PT& p, const DX_V::PT& q, float f) {
    return DX_V::PT{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f,
                    p.u + (q.u - p.u) * f, p.v + (q.v - p.v) * f};
  };
  const auto columns = static_cast<float>(GridColumns), rows = static_cast<float>(GridRows);
  for (uint32_t j = 0; j <= GridRows; ++j) {
    const float fj = static_cast<float>(j) / rows;
    // c1 to c2 is the first row and c3 to c4 the last. These are the row's two ends: with 4 rows,
    // j = 1 lies a quarter of the way from c1 to c3 and from c2 to c4.
    const DX_V::PT a = mix(c1, c3, fj), b = mix(c2, c4, fj);
    for (uint32_t i = 0; i <= GridColumns; ++i) {
      // The numbering must match the indices written by MakeGrid: row by row, columns + 1 vertices
      // apart.
      v[j * (GridColumns + 1) + i] = mix(a, b, static_cast<float>(i) / columns);
    }
  }
  Grid.Unlock();
}

// fx_ is read from the pointer before the body moves it into `description`. Replacing
// `description` later would leave fx_ dangling.
DS_BrushObj::DS_BrushObj(std::unique_ptr<DS_FX_Constructor> clone) : fx_(clone.get()) {
  description = std::move(clone);
}

void DS_BrushObj::Draw(DS_2D_Light& renderer) { fx_->Draw(renderer); }
void DS_BrushObj::Update(float t) { fx_->Update(t); }
void DS_BrushObj::DrawShadow(DS_2D_Light& target) { fx_->DrawShadow(target); }
bool DS_BrushObj::NeedsSceneTexture() const { return fx_->AsEffect.value != 0 && enabled != 0; }
