#pragma once
// The process-wide transform state through which every drawing of the scene
// goes: it fits the slide's picture (the canvas) into the render target for
// the picture position, applies the camera, and draws the border quads
// around the picture.
//
// Matrices use row vectors: in A * B, A applies first.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/math.h"
#include "gfx/device.h"
#include "gfx/geometry.h"

// Picture positions, and the mode used while drawing into a scene capture.
enum PictureMode : int32_t { kStretch = 0, kFit = 1, kFill = 2, kCaptureMode = 3 };

// The canvas of pw x ph pixels fitted into a W x H target with its aspect
// kept and centred: the full height with bands left and right, or the full
// width with bands above and below.
struct CanvasFit {
  float left = 0, top = 0, width = 0, height = 0;
};
CanvasFit FitCanvas(float pw, float ph, float W, float H);

class RenderContext {
 public:
  RenderContext();

  // Projection and fit for a canvas of pw x ph pixels in a target of W x H.
  // `pushed`: the target is an object's own render target, not the back buffer.
  void ConfigureView(uint32_t pw, uint32_t ph, float W, float H, int32_t mode, bool pushed);
  // Sends world, view and projection to the device.
  void ApplyTransforms();
  // World = P * placement * canvasToTarget (no camera while capturing).
  void SetWorld(const Matrix& P);
  // SetWorld with the object scale applied first.
  void SetWorldScaled(const Matrix& P);
  Matrix WorldViewProjection(const Matrix& P) const;
  Matrix ViewProjection() const;
  // The placement without its x and y translation.
  Matrix CameraLinear() const;
  void DrawBorders();
  // The texture of all four borders (null: untextured).
  void SetBorderImage(const gfx::TextureRef& texture);
  // Releases the border buffers and their picture; the next ConfigureView makes them again.
  void ReleaseDeviceObjects();
  // Camera zoom `a` and view offsets in -1..1.
  void SetCameraView(float a, float x, float y);

  // The placement of the picture within the canvas: camera, then zoom.
  Matrix Placement() const { return cameraMatrix * pictureZoom; }

  Matrix canvasToTarget = MatrixIdentity();
  Matrix pictureZoom = MatrixIdentity();
  Matrix world = MatrixIdentity();
  Matrix view;
  Matrix projection = MatrixIdentity();
  float inverseZoomX = 1, inverseZoomY = 1, zoomOffsetX = 0, zoomOffsetY = 0;
  Matrix cameraMatrix = MatrixIdentity();
  std::array<DS_SimpleMesh<DX_V::PT>, 4> borders;  // left, right, top, bottom
  int32_t mode = kFit;
  uint32_t pictureWidth = 0, pictureHeight = 0;
  float bgScaleX = 0, bgScaleY = 0;
  float objectScale = 0;
  Vector3 unit{1, 0, 0};
  // The fitted canvas quad of the last ConfigureView, in back-buffer pixels
  // unless pushed: (left, bottom), (left, top), (right, bottom), (right, top).
  std::array<Vector2, 4> fittedQuad{};

 private:
  // Writes each border whose vertices differ from those its buffer holds.
  void WriteBorders();
  std::array<std::array<DX_V::PT, 4>, 4> borderVertices_{};
};

// The canvas (the slide's picture) as fitted into the render target, shared
// by all lights: the current light's resize sets it; effects and objects read it.
struct CanvasSize {
  float factorX = 1, factorY = 1;  // back-buffer size / target size
  std::array<DX_V::PT, 4> quad{};  // the fitted canvas in back-buffer pixels
  uint32_t width = 0, height = 0;  // the picture's size in pixels
};

// Sizes of the targets pushed by objects that draw into targets of their own,
// the innermost first.
using SizeStackList = std::vector<std::pair<uint32_t, uint32_t>>;

// The render context, canvas and size stack of the current scene services.
RenderContext& TheRenderContext();
CanvasSize& TheCanvasSize();
SizeStackList& SizeStack();
