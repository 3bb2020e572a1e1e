/*
 * Draws a two-dimensional slide on the graphics device: the background picture, the meshes and
 * strips its objects hand in, and the frames and marks around objects. Device and render context
 * are fetched from the current services, and a draw call without a device or vertex buffer does
 * nothing. Most draws bind format, vertices and textures, apply a state recipe, draw, and undo the
 * same recipe, so states do not leak into the next draw. Objects that read the scene below them
 * get it from a pair of capture textures used in turn. Resize fits the picture into the target and
 * publishes the result in the shared canvas size.
 */
#include "lights/light_2d.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "gfx/render_context.h"
#include "gfx/scene_services.h"
#include "gfx/state_recipes.h"
#include "gfx/texture_cache.h"
#include "objects/ab_obj.h"
#include "objects3d/mesh_object.h"
#include "params/param_fields.h"

using gfx::Blend;
using gfx::RenderState;
using gfx::TextureArg;
using gfx::TextureOp;
using gfx::TextureStageState;
namespace recipes = gfx::recipes;

namespace {

// Runs during static initialisation and enters the class in the table that ReadLight looks it up
// in.
const RegisterItemClass<DS_2D_Light, DS_2D_Light> registerLight(LightReaders());

gfx::GraphicsDevice* Dev() { return CurrentServices().device; }
RenderContext& Context() { return CurrentServices().context; }

uint32_t U(auto v) { return static_cast<uint32_t>(v); }

// Begin the effect and run `draw` once per pass.
template <class F>
void EachPass(gfx::Effect& effect, F&& draw) {
  // The effect decides how often the geometry is drawn; with a count of 0 nothing is drawn, yet
  // Begin is still paired with End.
  const uint32_t passes = effect.Begin();
  for (uint32_t p = 0; p < passes; ++p) {
    effect.BeginPass(p);
    draw();
    effect.EndPass();
  }
  effect.End();
}

}  // namespace

// ------------------------------------------------------------------- light

DS_2D_Light::DS_2D_Light() : Image(kCommonResLibrary, 5) {
  bindings.Bind(Image, this, &DS_2D_Light::OnImageLinkChanged);
}

DS_2D_Light::~DS_2D_Light() = default;

// The version checks keep older data readable: version 1 carries neither field, so Image stays at
// the default set by the constructor; version 2 adds the image and version 3 the camera. The order
// of the two is part of the stored format.
void DS_2D_Light::SerializeFields(ItemArchive& a) {
  if (a.Version() > 1) Field(a, "Image", Image, LinkUse::Image);
  if (a.Version() > 2) a.Section("Camera", Camera);
}

std::unique_ptr<DS_2D_Light> ReadLight(DS_IOF_Virtual& reader) {
  return ReadItem(LightReaders(), reader);
}

// Makes an object's own target the current one until PopTarget. The old size goes to the front of
// the stack before it is overwritten: with a 1920 by 1080 target, pushing 512 by 512 and then 256
// by 256 leaves 512 by 512 in front of 1920 by 1080. Only sizes and the view change here; the
// device's render target is not set. A null target counts as size 0 by 0.
void DS_2D_Light::PushTarget(const gfx::TextureRef& target, int32_t mode) {
  SavedMode = Context().mode;
  SizeStack().insert(SizeStack().begin(), {TargetWidth, TargetHeight});
  Pushed = true;
  TargetWidth = target ? target->Width() : 0;
  TargetHeight = target ? target->Height() : 0;
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight), mode,
                          true);
}

void DS_2D_Light::PopTarget() {
  if (SizeStack().empty()) return;  // unbalanced: nothing to restore
  std::tie(TargetWidth, TargetHeight) = SizeStack().front();
  SizeStack().erase(SizeStack().begin());
  // Only the outermost pop clears the flag. Until then Resize must keep treating TargetWidth and
  // TargetHeight as an object's target.
  if (SizeStack().empty()) Pushed = false;
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight),
                          SavedMode, false);
}

// Sets no world matrix, unlike DrawWithEffect, so the one already in the context applies.
void DS_2D_Light::DrawIndexedWithEffect(DS_IndexedMesh<DX_V::PT>& g, gfx::Effect& effect) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  d->SetFVF(DX_V::PT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PT));
  d->SetIndices(g.indexBuffer.get());
  EachPass(effect,
           [&] { d->DrawIndexedPrimitive(g.primitive, g.vertexCount, 0, g.primitiveCount); });
}

void DS_2D_Light::DrawWithEffect(DS_SimpleMesh<DX_V::PT>& g, gfx::Effect& effect) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  Context().SetWorld(g.world);
  d->SetFVF(DX_V::PT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PT));
  // A strip shares vertices and a list does not: 4 vertices make 2 triangles as a strip, 6 make 2
  // as a list.
  const uint32_t primitives =
      g.primitive == gfx::PrimitiveType::TriangleStrip ? g.vertexCount - 2 : g.vertexCount / 3;
  EachPass(effect, [&] { d->DrawPrimitive(g.primitive, 0, primitives); });
}

// Returns false when nothing was drawn, so the caller can tell. Fewer than three vertices are
// refused because they make no triangle and the strip count would wrap below zero.
bool DS_2D_Light::DrawTextureCopy(DS_SimpleMesh<DX_V::PT>& g, gfx::Texture* texture) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer || !texture || g.vertexCount < 3) return false;
  Context().SetWorld(g.world);
  gfx::Apply(*d, recipes::kSceneCopy);
  d->SetTexture(0, texture);
  d->SetFVF(DX_V::PT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PT));
  const uint32_t primitives =
      g.primitive == gfx::PrimitiveType::TriangleStrip ? g.vertexCount - 2 : g.vertexCount / 3;
  d->DrawPrimitive(g.primitive, 0, primitives);
  // Stage 0 must not keep the texture: a capture texture copied here may become the render target
  // again, and it cannot be source and target at once.
  d->SetTexture(0, nullptr);
  gfx::Undo(*d, recipes::kSceneCopy);
  return true;
}

void DS_2D_Light::DrawMesh(DS_IndexedMesh<DX_V::PCT>& g, gfx::Effect* effect, uint32_t primitives) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  d->SetFVF(DX_V::PCT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PCT));
  d->SetIndices(g.indexBuffer.get());
  if (effect) {
    Context().SetWorld(g.world);
    EachPass(*effect, [&] { d->DrawIndexedPrimitive(g.primitive, g.vertexCount, 0, primitives); });
    return;
  }
  gfx::Apply(*d, recipes::kTexturedAlpha);
  d->DrawIndexedPrimitive(g.primitive, g.vertexCount, 0, g.primitiveCount);
  gfx::Undo(*d, recipes::kTexturedAlpha);
}

void DS_2D_Light::DrawMeshWithEffect(DS_IndexedMesh<DX_V::PCT>& g, gfx::Effect& effect) {
  DrawMesh(g, &effect, g.primitiveCount);
}

void DS_2D_Light::DrawTexturedMesh(DS_IndexedMesh<DX_V::PCT>& g, gfx::Texture* texture,
                                   gfx::Texture* overlay, bool additive) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  Context().ApplyTransforms();
  Context().SetWorld(g.world);
  d->SetFVF(DX_V::PCT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PCT));
  d->SetIndices(g.indexBuffer.get());
  // With an overlay the frame itself is blended normally and the overlay,
  // its colour alone, in the object's blend mode.
  const gfx::StateRecipe& recipe =
      !overlay && additive ? recipes::kAdditive : recipes::kTexturedDiffuse;
  gfx::Apply(*d, recipe);
  d->SetTexture(0, texture);
  d->DrawIndexedPrimitive(g.primitive, g.vertexCount, 0, g.primitiveCount);
  if (overlay) {
    // Selecting the first argument alone drops the multiplication by the vertex colour for the
    // second draw. Both changes are made on top of the recipe chosen above, which is why that same
    // recipe is undone at the end.
    d->SetTextureStageState(0, TextureStageState::ColorOp, U(TextureOp::SelectArg1));
    if (additive) d->SetRenderState(RenderState::DestBlend, U(Blend::One));
    d->SetTexture(0, overlay);
    d->DrawIndexedPrimitive(g.primitive, g.vertexCount, 0, g.primitiveCount);
  }
  gfx::Undo(*d, recipe);
}

namespace {

// Binds a mesh's buffers and texture for the frames that carry it.
bool BindMesh(gfx::GraphicsDevice* d, MeshObject& m) {
  // Both buffers are required here, and false tells the caller to leave before it touches any
  // state.
  if (!d || !m.vertexBuffer || !m.indexBuffer) return false;
  Context().ApplyTransforms();
  d->SetFVF(DX_V::PNT::kFVF);
  d->SetStreamSource(m.vertexBuffer.get(), sizeof(DX_V::PNT));
  d->SetIndices(m.indexBuffer.get());
  d->SetTexture(0, m.texture.get());
  return true;
}

void DrawAt(gfx::GraphicsDevice* d, MeshObject& m, const DS_Frame& frame, gfx::Cull cull) {
  Context().SetWorld(frame.world);
  d->SetRenderState(RenderState::CullMode, U(cull));
  d->DrawIndexedPrimitive(m.primitive, m.vertexCount, 0, m.primitiveCount);
}

gfx::Cull Opposite(gfx::Cull c) { return c == gfx::Cull::CCW ? gfx::Cull::CW : gfx::Cull::CCW; }

}  // namespace

// Draws the mesh once per frame entry, each with its own world matrix; null entries are skipped.
// The entry's flag picks which winding is culled. A blended mesh shows its far sides through the
// near ones, so a second round draws the faces the first one culled, after the first sides of all
// entries are down.
void DS_2D_Light::DrawMeshList(MeshObject& m) {
  gfx::GraphicsDevice* d = Dev();
  if (!BindMesh(d, m)) return;
  if (m.blend) gfx::Apply(*d, recipes::kTexturedAlpha);
  const auto cullOf = [](const DS_Frame* f) { return f->flag ? gfx::Cull::CCW : gfx::Cull::CW; };
  for (DS_Frame* f : m.frames) {
    if (f) DrawAt(d, m, *f, cullOf(f));
  }
  if (m.blend) {
    for (DS_Frame* f : m.frames) {
      if (f) DrawAt(d, m, *f, Opposite(cullOf(f)));
    }
    gfx::Undo(*d, recipes::kTexturedAlpha);
  }
  // DrawAt leaves the last entry's culling set, which would make flat quads of the other winding
  // vanish in later draws.
  d->SetRenderState(RenderState::CullMode, U(gfx::Cull::None));
}

// Finishes both sides of one entry before the next begins, where DrawMeshList draws one side of
// all entries first. With blending on, the order shows in the picture.
void DS_2D_Light::DrawMeshListTwoSided(MeshObject& m) {
  gfx::GraphicsDevice* d = Dev();
  if (!BindMesh(d, m)) return;
  gfx::Apply(*d, recipes::kTexturedAlpha);
  for (DS_Frame* f : m.frames) {
    if (!f) continue;
    DrawAt(d, m, *f, gfx::Cull::CCW);
    DrawAt(d, m, *f, gfx::Cull::CW);
  }
  gfx::Undo(*d, recipes::kTexturedAlpha);
  d->SetRenderState(RenderState::CullMode, U(gfx::Cull::None));
}

// The squared sine runs from 0 to 1, so alpha stays between 48 and 255 and never fades out fully.
// Squaring also halves the period: at rate 2.5 one pulse takes pi / 2.5, about 1.26 seconds.
uint32_t PulseAlpha(float t, float rate) {
  const float s = std::sin(rate * t);
  return static_cast<uint32_t>(static_cast<int32_t>(207.0f * s * s + 48.0f));
}

namespace {

// Seconds of the current time of day modulo 1000, with milliseconds.
float WallClock() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The remainder is taken while the value is still an integer. Seconds since the epoch as a float
  // would have steps of more than a minute and the pulse would stand still; below 1000 the
  // milliseconds survive.
  return static_cast<float>(ms % 1000000) / 1000.0f;
}

}  // namespace

void DS_2D_Light::DrawPulsing(DS_SimpleMesh<DX_V::PT>& g, const Matrix& transform, bool pulse) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  const uint32_t a = pulse ? PulseAlpha(WallClock(), 2.5f) : 255;
  Context().SetWorldScaled(g.world * transform);
  gfx::Apply(*d, recipes::kTextureTimesFactor);
  // Alpha goes into the top byte over white, so the factor fades the texture without tinting it.
  d->SetRenderState(RenderState::TextureFactor, (a << 24) | 0x00FFFFFFu);
  d->SetFVF(DX_V::PT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PT));
  // The count is that of a triangle strip, so the mesh has to be one.
  d->DrawPrimitive(g.primitive, 0, g.vertexCount - 2);
  gfx::Undo(*d, recipes::kTextureTimesFactor);
}

// Has two forms: with `whole` a different mark at each of the four corners, otherwise the frame as
// a strip plus one handle texture at all four vertices. `steady` stops the pulse only in the first
// form.
void DS_2D_Light::DrawFrameMarks(DS_SimpleMesh<DX_V::PC>& g, bool whole, bool steady) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  uint32_t a;
  if (whole) {
    a = steady ? 255 : PulseAlpha(WallClock(), 2.5f);
  } else {
    // Gives a narrower and faster pulse: 48 / 3 + 80 = 96 at the lowest and 255 / 3 + 80 = 165 at
    // the highest.
    a = PulseAlpha(WallClock(), 5.0f) / 3 + 80;
  }
  Context().SetWorld(g.world);
  gfx::Apply(*d, recipes::kPointMarks);
  d->SetRenderState(RenderState::TextureFactor, (a << 24) | 0x00FFFFFFu);
  d->SetFVF(DX_V::PC::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::PC));
  if (!whole) {
    // The frame itself in its own colours, then a handle at each vertex.
    d->SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Diffuse));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, U(TextureArg::Diffuse));
    // Point sprites are off for the strip and on again for the handles, and the stage arguments
    // switch from vertex colour to texture along with them.
    d->SetRenderState(RenderState::PointSpriteEnable, 0);
    d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
    d->SetRenderState(RenderState::PointSpriteEnable, 1);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, U(TextureArg::Texture));
    d->SetTextureStageState(0, TextureStageState::AlphaArg1, U(TextureArg::Texture));
    d->SetTexture(0, MarkTextures[4].get());
    d->DrawPrimitive(gfx::PrimitiveType::PointList, 0, 4);
  } else {
    // Vertex 1 (top-left) gets mark 54, 3 gets 55, 2 gets 56, 0 gets 57.
    static constexpr uint32_t kVertex[4] = {1, 3, 2, 0};
    for (int m = 0; m < 4; ++m) {
      d->SetTexture(0, MarkTextures[m].get());
      d->DrawPrimitive(gfx::PrimitiveType::PointList, kVertex[m], 1);
    }
  }
  gfx::Undo(*d, recipes::kPointMarks);
}

void DS_2D_Light::LoadPicture() {
  DocResources* res = TheDocResManager();
  if (!res) return;
  const TextureSet& set = res->GetTextureSet(Image);
  if (set.Empty()) return;  // the picture keeps its size; the background draws untextured
  BgQuad.texture = set.frames.front();
  BgQuad.pictureWidth = set.width;
  BgQuad.pictureHeight = set.height;
  const float w = static_cast<float>(set.width), h = static_cast<float>(set.height);
  // Strip order is bottom-left, top-left, bottom-right, top-right, with y growing downwards in
  // picture pixels. An 800 by 600 picture gives (0,600), (0,0), (800,600), (800,0). DrawFrameMarks
  // and the canvas quad use the same corner order.
  const DX_V::PT quad[4] = {{0, h, 0, 0, 1}, {0, 0, 0, 0, 0}, {w, h, 0, 1, 1}, {w, 0, 0, 1, 0}};
  BgQuad.Fill(quad, 4);
}

void DS_2D_Light::CreateDeviceObjects() {
  BgQuad.CreateVertexBuffer(4);
  // The quad has no area until LoadPicture gives it the picture's size, so the buffer holds
  // defined vertices even when no picture loads.
  const DX_V::PT quad[4] = {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 1, 1}, {0, 0, 0, 1, 0}};
  BgQuad.Fill(quad, 4);
  LoadPicture();
  // The camera's border picture frames the canvas.
  if (DocResources* res = TheDocResManager()) {
    const TextureSet& borders = res->GetTextureSet(Camera.image);
    // An empty set passes null, so a border picture set earlier does not stay in the context.
    Context().SetBorderImage(borders.Empty() ? nullptr : borders.frames.front());
  }
  static constexpr int kMarks[5] = {54, 55, 56, 57, 61};
  // DrawFrameMarks depends on this order: entries 0 to 3 are the corner marks, entry 4 is the
  // handle.
  for (int i = 0; i < 5; ++i) MarkTextures[i] = BuiltInTexture(kMarks[i]);
}

void DS_2D_Light::ResetDeviceObjects() {
  gfx::GraphicsDevice* d = Dev();
  if (!d) return;
  gfx::Apply(*d, recipes::kResting);
  if (DocResources* res = TheDocResManager()) res->OnDeviceReset();
  // Called each time the slide becomes current: the capture textures are
  // made only when a loss took them or the back buffer changed its size.
  PrepareCapture();
}

// Returns true when both textures fit the back buffer. A change from 1920 by 1080 to 1280 by 720
// fails the comparison and makes the pair anew; an unchanged size costs only the test. Without a
// reader of the scene no textures are made and the result is false.
bool DS_2D_Light::PrepareCapture() {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !CaptureWanted) return false;
  const uint32_t w = d->BackBufferWidth(), h = d->BackBufferHeight();
  if (Capture.textures[0] && Capture.textures[1] && Capture.width == w && Capture.height == h) {
    return true;
  }
  return Capture.Create(w, h);
}

void DS_2D_Light::LostDeviceObjects() {
  Capture.Release();
  // This is one more reference to a capture texture, so releasing the pair alone would not free
  // it.
  SceneTexture.reset();
}

void DS_2D_Light::FinishFrame() { Context().DrawBorders(); }

void DS_2D_Light::DrawBackground(int32_t) { DrawPictureQuad(BgQuad); }

// Takes only the vertices from the argument; world matrix and texture are those of the background.
void DS_2D_Light::DrawPictureQuad(DS_SimpleMesh<DX_V::PT>& quad) {
  gfx::GraphicsDevice* d = Dev();
  if (!d) return;
  Context().ApplyTransforms();
  Context().SetWorld(BgQuad.world);
  // Clearing comes before the buffer check, so a missing quad still leaves an empty target instead
  // of the last frame.
  d->Clear(gfx::clear::kTarget, 0x00000000, 1.0f);
  if (!quad.vertexBuffer) return;
  d->SetTexture(0, BgQuad.texture.get());
  d->SetFVF(DX_V::PT::kFVF);
  d->SetStreamSource(quad.vertexBuffer.get(), sizeof(DX_V::PT));
  d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
}

void DS_2D_Light::Advance(float t) { Camera.Advance(t); }

void DS_2D_Light::Resize(uint32_t width, uint32_t height) {
  // While an object's target is pushed the two fields hold that target's size, and the arguments
  // are not taken over.
  if (!Pushed) {
    TargetWidth = width;
    TargetHeight = height;
  }
  // The light's own picture position, unless an object's target is pushed.
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight),
                          Pushed ? Context().mode : ProjMode, Pushed);
  // No size yet (no target, no picture) fits as the target's own shape.
  const float W = std::max(static_cast<float>(TargetWidth), 1.0f);
  // The lower bound of 1 also keeps the divisions by W and H below from dividing by zero.
  const float H = std::max(static_cast<float>(TargetHeight), 1.0f);

  // The canvas fitted into the target with its aspect kept, in back-buffer pixels.
  gfx::GraphicsDevice* d = Dev();
  const float bbW = d ? static_cast<float>(d->BackBufferWidth()) : W;
  const float bbH = d ? static_cast<float>(d->BackBufferHeight()) : H;
  const bool sized = BgQuad.pictureWidth && BgQuad.pictureHeight;
  const CanvasFit fit = sized ? FitCanvas(static_cast<float>(BgQuad.pictureWidth),
                                          static_cast<float>(BgQuad.pictureHeight), W, H)
                              : FitCanvas(W, H, W, H);
  const float left = fit.left, top = fit.top;
  const float right = fit.left + fit.width, bottom = fit.top + fit.height;
  // Scales from target to back-buffer pixels: with a target 1600 wide and a back buffer 800 wide
  // kx is 0.5, so a left edge fitted at 200 lands at 100.
  const float kx = bbW / W, ky = bbH / H;
  CanvasSize& canvas = TheCanvasSize();
  canvas.factorX = kx;
  canvas.factorY = ky;
  canvas.quad = {DX_V::PT{left * kx, bottom * ky, 1, 0, 1}, DX_V::PT{left * kx, top * ky, 1, 0, 0},
                 DX_V::PT{right * kx, bottom * ky, 1, 1, 1},
                 DX_V::PT{right * kx, top * ky, 1, 1, 0}};
  canvas.width = BgQuad.pictureWidth;
  canvas.height = BgQuad.pictureHeight;
}

void DS_2D_Light::SetProjectionMode(int32_t mode) {
  // Must be stored before the call to Resize, which configures the view again from this field when
  // no target is pushed.
  ProjMode = mode;
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight), mode,
                          false);
  Resize(TargetWidth, TargetHeight);
}

// Reads four vertices straight from the caller's memory, which must hold that many. Returns 1 when
// the strip was drawn and 0 otherwise.
int DS_2D_Light::DrawColoredStrip(const DX_V::TLC* strip) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !strip) return 0;
  gfx::Apply(*d, recipes::kDiffuseOnly);
  d->SetFVF(DX_V::TLC::kFVF);
  d->DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, strip, sizeof(DX_V::TLC));
  gfx::Undo(*d, recipes::kDiffuseOnly);
  return 1;
}

void DS_2D_Light::DrawTexturedStrip(DS_SimpleMesh<DX_V::TLCT>& g) {
  gfx::GraphicsDevice* d = Dev();
  if (!d || !g.vertexBuffer) return;
  gfx::Apply(*d, recipes::kTexturedStrip);
  d->SetTexture(0, g.texture.get());
  d->SetFVF(DX_V::TLCT::kFVF);
  d->SetStreamSource(g.vertexBuffer.get(), sizeof(DX_V::TLCT));
  d->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  gfx::Undo(*d, recipes::kTexturedStrip);
}

// Draws from the end of the list to its start, so the first object ends up on top. `captures` is
// the number of scene readers still to come. With 2, the first reader gets what was drawn so far
// and drawing moves to the other texture; the second is the last, so it gets that texture and
// drawing returns to the saved target. Neither switch copies the picture across, so what lies
// below a reader appears only if the reader draws it.
void DS_2D_Light::DrawObjects(const std::vector<SceneRef<DS_ABObj>>& objects, int captures) {
  for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
    DS_ABObj* object = it->get();
    if (!object) continue;
    if (object->NeedsSceneTexture()) {
      SceneTexture = captures <= 1 ? EndSceneCapture(false) : SwapCapture();
      --captures;
    }
    if (object->enabled) object->Draw(*this);
  }
}

// Redirects drawing into the current capture texture until EndSceneCapture. Target, depth surface
// and projection mode are remembered first, since the lines after replace them.
void DS_2D_Light::BeginSceneCapture() {
  gfx::GraphicsDevice* d = Dev();
  if (!d) return;
  if (!CaptureWanted) {
    // A reader the slide did not have when it was built or became current
    // (an object enabled since): its captures are made now, once.
    CaptureWanted = true;
    PrepareCapture();
  }
  ProjMode = Context().mode;
  Capture.savedTarget = d->GetRenderTarget();
  Capture.savedDepth = d->GetDepthStencil();
  if (Capture.current) d->SetRenderTarget(Capture.current->SurfaceLevel(0));
  // Captures are drawn without a depth buffer; the saved one comes back with the target.
  d->SetDepthStencil(nullptr);
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight),
                          kCaptureMode, false);
}

// Flips between the two textures: with index 0 it becomes 1, drawing goes on in texture 1 and
// texture 0, holding the scene so far, is returned. A texture cannot be read while it is drawn
// into, hence the pair.
gfx::TextureRef DS_2D_Light::SwapCapture() {
  Capture.index = 1 - Capture.index;
  Capture.current = Capture.textures[Capture.index];
  gfx::GraphicsDevice* d = Dev();
  if (d && Capture.current) {
    d->SetRenderTarget(Capture.current->SurfaceLevel(0));
    // The texture still holds an earlier picture, so it is wiped to opaque black before anything
    // is drawn into it.
    d->Clear(gfx::clear::kTarget, 0xFF000000, 1.0f);
  }
  return Capture.textures[1 - Capture.index];
}

// Restores mode, target and depth saved by BeginSceneCapture and returns the texture last drawn
// into. `clear` wipes the restored target; DrawObjects passes false to keep what is already there.
gfx::TextureRef DS_2D_Light::EndSceneCapture(bool clear) {
  Context().ConfigureView(BgQuad.pictureWidth, BgQuad.pictureHeight,
                          static_cast<float>(TargetWidth), static_cast<float>(TargetHeight),
                          ProjMode, false);
  gfx::GraphicsDevice* d = Dev();
  if (d && Capture.savedTarget) {
    d->SetRenderTarget(Capture.savedTarget);
    d->SetDepthStencil(Capture.savedDepth);
    if (clear) d->Clear(gfx::clear::kTarget | gfx::clear::kZBuffer, 0xFF000000, 1.0f);
  }
  // Dropping the references keeps the surfaces from being held past the capture, and a further
  // call without a new begin leaves the render target alone.
  Capture.savedTarget.reset();
  Capture.savedDepth.reset();
  return Capture.current;
}

void DS_2D_Light::OnImageChanged() {
  LoadPicture();
  // The new picture may have another size, and both the view and the shared canvas are derived
  // from it.
  Resize(TargetWidth, TargetHeight);
}
