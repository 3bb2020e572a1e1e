#pragma once
// The slide's renderer: it owns the background picture and the camera, fits
// the picture into the target, runs the scene captures that effects read and
// offers the drawing services that runtime objects call from their Draw.

#include <memory>
#include <vector>

#include "common/scene_ref.h"
#include "doc/file_link.h"
#include "doc/item.h"
#include "gfx/device.h"
#include "gfx/geometry.h"
#include "gfx/render_target_pair.h"
#include "gfx/scene_services.h"
#include "lights/camera.h"
#include "params/media_control.h"

class DS_ABObj;
struct MeshObject;

// The background quad: canvas-pixel geometry with the picture's texture.
struct BackgroundQuad : DS_SimpleMesh<DX_V::PT> {
  uint32_t pictureWidth = 0, pictureHeight = 0;
};

class DS_2D_Light : public DS_IOF_Item {
  DS_STORED_CLASS("DS_2D_Light", 3);

 public:
  DS_2D_Light();
  ~DS_2D_Light() override;

  // --- Render targets of objects that draw into textures of their own.
  virtual void PushTarget(const gfx::TextureRef& target, int32_t mode);
  virtual void PopTarget();

  // --- Drawing services (see the renderer's table of states).
  virtual void DrawIndexedWithEffect(DS_IndexedMesh<DX_V::PT>& geometry, gfx::Effect& effect);
  virtual void DrawWithEffect(DS_SimpleMesh<DX_V::PT>& geometry, gfx::Effect& effect);
  // The geometry with `texture` alone, not blended (kSceneCopy); false when
  // nothing was drawn.
  virtual bool DrawTextureCopy(DS_SimpleMesh<DX_V::PT>& geometry, gfx::Texture* texture);
  // With an effect: one draw per pass of `primitives` primitives; without,
  // one alpha-blended textured draw.
  virtual void DrawMesh(DS_IndexedMesh<DX_V::PCT>& geometry, gfx::Effect* effect,
                        uint32_t primitives);
  virtual void DrawMeshWithEffect(DS_IndexedMesh<DX_V::PCT>& geometry, gfx::Effect& effect);
  // Sprites: the current frame texture, then the overlay texture if any;
  // `additive` for blend mode 1.
  virtual void DrawTexturedMesh(DS_IndexedMesh<DX_V::PCT>& geometry, gfx::Texture* texture,
                                gfx::Texture* overlay, bool additive);
  // A 3D mesh once per frame it is attached to; a blended mesh a second
  // time with the other culling.
  virtual void DrawMeshList(MeshObject& object);
  // A 3D mesh twice per frame, with both cullings (leaves seen from both sides).
  virtual void DrawMeshListTwoSided(MeshObject& object);
  virtual void DrawPulsing(DS_SimpleMesh<DX_V::PT>& geometry, const Matrix& transform, bool pulse);
  // The authoring tool's selection marks around an object (the player's
  // frame never asks for them): the corners of `whole` frames, or the frame
  // itself with a handle at every vertex.
  virtual void DrawFrameMarks(DS_SimpleMesh<DX_V::PC>& geometry, bool whole, bool steady);

  // --- Queries.
  // What the scene draws with: the device, the render context, the canvas,
  // the document's resources.
  SceneServices& Services() const { return CurrentServices(); }
  virtual gfx::TextureRef GetSceneTexture() const { return SceneTexture; }
  // Forgets the scene copy the last drawing left, which objects may read on
  // the next frame: a slide drawn only to prime the device leaves none.
  void ForgetSceneTexture() { SceneTexture.reset(); }
  virtual BackgroundQuad& GetBackgroundQuad() { return BgQuad; }
  virtual uint32_t GetImageWidth() const { return BgQuad.pictureWidth; }
  virtual uint32_t GetImageHeight() const { return BgQuad.pictureHeight; }

  // --- Device objects and the frame.
  virtual void CreateDeviceObjects();
  virtual void ResetDeviceObjects();
  // Whether the slide reads the scene it draws (an object, or the light as a
  // post effect): the capture textures are made only for such a slide.
  void SetSceneCaptured(bool captured) { CaptureWanted = captured; }
  // Makes the two scene capture textures at the back buffer's size, when
  // the scene is captured, unless they are there at that size already (a
  // loss takes them); false without them.
  bool PrepareCapture();
  virtual void LostDeviceObjects();
  virtual void FinishFrame();
  virtual void DrawBackground(int32_t arg);
  virtual void Advance(float t);
  virtual void Resize(uint32_t width, uint32_t height);
  // The current slide's light: takes the picture position and fits the
  // shared view to its picture.
  virtual void SetProjectionMode(int32_t mode);
  // Any other slide's light: keeps the position for when its slide becomes
  // current, leaving the shared view to the light that draws.
  virtual void KeepProjectionMode(int32_t mode) { ProjMode = mode; }
  int32_t ProjectionMode() const { return ProjMode; }
  virtual bool IsCameraModeOne() const { return Camera.mode.value == 1; }
  // A null strip draws nothing.
  virtual int DrawColoredStrip(const DX_V::TLC* strip);
  virtual void DrawTexturedStrip(DS_SimpleMesh<DX_V::TLCT>& geometry);
  // Draws `objects` from the last to the first; `captures` counts the
  // objects (and the light, if it is a post effect) that read the scene.
  virtual void DrawObjects(const std::vector<SceneRef<DS_ABObj>>& objects, int captures);
  virtual void BeginSceneCapture();
  virtual gfx::TextureRef SwapCapture();
  virtual gfx::TextureRef EndSceneCapture(bool clear);
  virtual bool IsPostEffect() const { return false; }
  virtual void OnImageChanged();

  DS_ImageFileLink Image;  // the background picture
  DSM_Camera Camera;

 protected:
  // DrawBackground with `quad` in place of the background quad: the
  // picture's texture and placement over the part of it the quad covers.
  void DrawPictureQuad(DS_SimpleMesh<DX_V::PT>& quad);

  BackgroundQuad BgQuad;
  gfx::TextureRef SceneTexture;
  gfx::TextureRef MarkTextures[5];
  int32_t ProjMode = 1;
  int32_t SavedMode = 1;
  RenderTargetPair Capture;
  bool CaptureWanted = false;
  uint32_t TargetWidth = 0, TargetHeight = 0;
  bool Pushed = false;

 private:
  void OnImageLinkChanged() { OnImageChanged(); }
  void LoadPicture();
  // Declared last: its controllers go first.
  ParamBindings bindings;
};

// Alpha of the pulsing selection marks at wall-clock time `t` in seconds.
uint32_t PulseAlpha(float t, float rate);

// Reads one light through LightReaders; null for an unknown class.
std::unique_ptr<DS_2D_Light> ReadLight(DS_IOF_Virtual& reader);
