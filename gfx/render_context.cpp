#include "gfx/render_context.h"

#include <algorithm>
#include <cmath>

namespace {

gfx::GraphicsDevice* Dev() { return gfx::Device(); }

}  // namespace

RenderContext::RenderContext()
    : view(MatrixLookAtLH(Vector3{0, 0, -1}, Vector3{0, 0, 0}, Vector3{0, 1, 0})) {
  // Texture coordinates of vertices 0 to 3 of every border.
  static constexpr float kUV[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
  // ConfigureView later rewrites x, y and z alone, so the texture coordinates set here have to
  // last for the object's life.
  for (auto& quad : borderVertices_) {
    for (int i = 0; i < 4; ++i) {
      quad[i] = DX_V::PT{0, 0, 0, kUV[i][0], kUV[i][1]};
    }
  }
}

// Compares shapes as height over width. A 1000 x 1000 picture in 1920 x 1080 has r = 1 against
// 0.5625, so the height limits: fw = 1080, left = 420. Neither width may be 0; ConfigureView sees
// to that before it calls.
CanvasFit FitCanvas(float pw, float ph, float W, float H) {
  const float r = ph / pw;
  if (H / W < r) {
    const float fw = H / r;
    return {(W - fw) / 2, 0, fw, H};
  }
  const float fh = W * r;
  return {0, (H - fh) / 2, W, fh};
}

void RenderContext::ConfigureView(uint32_t pw, uint32_t ph, float W, float H, int32_t m,
                                  bool pushed) {
  mode = m;
  pictureWidth = pw;
  pictureHeight = ph;
  gfx::GraphicsDevice* device = Dev();
  const float bbW = device ? static_cast<float>(device->BackBufferWidth()) : W;
  const float bbH = device ? static_cast<float>(device->BackBufferHeight()) : H;

  // A target or picture of no size (nothing resolved yet) fits as one of the
  // target's own shape, so no transform becomes NaN.
  W = std::max(W, 1.0f);
  H = std::max(H, 1.0f);
  const float fpw = pw ? static_cast<float>(pw) : W;
  const float fph = ph ? static_cast<float>(ph) : H;

  const CanvasFit fit = FitCanvas(fpw, fph, W, H);
  const float fw = fit.width, fh = fit.height, left = fit.left, top = fit.top;
  // Canvas pixels per target pixel, taken along the side that the fit fills: 1000 / 1080 = 0.926
  // for a square picture in 1920 x 1080.
  objectScale = fw == W ? fpw / W : fph / H;

  float qLeft = left, qRight = left + fw, qTop = top, qBottom = top + fh;
  if (!pushed) {
    const float kx = bbW / W, ky = bbH / H;
    qLeft *= kx;
    qRight *= kx;
    qTop *= ky;
    qBottom *= ky;
  }
  fittedQuad = {Vector2{qLeft, qBottom}, Vector2{qLeft, qTop}, Vector2{qRight, qBottom},
                Vector2{qRight, qTop}};

  // Borders around the canvas, in canvas pixels.
  const float g = 3.0f * std::max(fpw, fph);
  // The top and bottom quads take the corners, so no two borders overlap.
  const float quads[4][4][2] = {
      {{-g, fph}, {-g, 0}, {0, fph}, {0, 0}},
      {{fpw, fph}, {fpw, 0}, {fpw + g, fph}, {fpw + g, 0}},
      {{-g, 0}, {-g, -g}, {fpw + g, 0}, {fpw + g, -g}},
      {{-g, fph + g}, {-g, fph}, {fpw + g, fph + g}, {fpw + g, fph}},
  };
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 4; ++i) {
      borderVertices_[b][i].x = quads[b][i][0];
      borderVertices_[b][i].y = quads[b][i][1];
      borderVertices_[b][i].z = 0;
    }
  }
  WriteBorders();

  projection = MatrixOrthoOffCenterLH(0, W, H, 0, -5000, 5000);

  float tW = W, tH = H;
  if (!pushed) {
    tW = bbW;
    tH = bbH;
  }
  bgScaleX = tW / (qRight - qLeft);
  bgScaleY = tH / (qBottom - qTop);

  canvasToTarget =
      MatrixScaling(1 / objectScale, 1 / objectScale, 1) * MatrixTranslation(left, top, 0);
  // world still holds the last object's matrix here; it takes in the new fit at the next SetWorld.
  ApplyTransforms();

  float sx = 1, sy = 1;
  // 2 * left + fw is W again. Stretching scales each axis by its own ratio, 1920 / 1080 = 1.78 by
  // 1 for the square picture; filling uses the larger ratio for both axes and so crops; fitting
  // stays at 1.
  if (m == kStretch || m == kCaptureMode) {
    sx = (2 * left + fw) / fw;
    sy = (2 * top + fh) / fh;
  } else if (m == kFill) {
    const float s = left == 0 ? (2 * top + fh) / fh : (2 * left + fw) / fw;
    sx = sy = s;
  }
  // Chosen so that (x + ox) * sx leaves the centre in place: with fpw = 1000 and sx = 1.78, ox is
  // -219 and x = 500 stays 500.
  const float ox = (1 - sx) / 2 * fpw / sx;
  const float oy = (1 - sy) / 2 * fph / sy;
  inverseZoomX = 1 / sx;
  inverseZoomY = 1 / sy;
  zoomOffsetX = ox;
  zoomOffsetY = oy;
  pictureZoom = MatrixTranslation(ox, oy, 0) * MatrixScaling(sx, sy, 1);
}

void RenderContext::WriteBorders() {
  for (int b = 0; b < 4; ++b) {
    auto& border = borders[b];
    if (!border.vertexBuffer) border.CreateVertexBuffer(4);
    // The borders change only with the picture's size, while every slide
    // switch and scene capture configures the view again.
    border.FillIfChanged(borderVertices_[b].data(), 4);
  }
}

void RenderContext::ApplyTransforms() {
  gfx::GraphicsDevice* device = Dev();
  if (!device) return;
  device->SetTransform(gfx::TransformType::World, world);
  device->SetTransform(gfx::TransformType::View, view);
  device->SetTransform(gfx::TransformType::Projection, projection);
}

void RenderContext::SetWorld(const Matrix& P) {
  world = mode == kCaptureMode ? P * pictureZoom * canvasToTarget
                               : P * cameraMatrix * pictureZoom * canvasToTarget;
  if (gfx::GraphicsDevice* device = Dev()) device->SetTransform(gfx::TransformType::World, world);
}

void RenderContext::SetWorldScaled(const Matrix& P) {
  // canvasToTarget divides by objectScale, so multiplying by it first makes one mesh unit one
  // target pixel, before P, camera and zoom, when unit.x is 1. unit.x must not be 0.
  const float s = objectScale / unit.x;
  SetWorld(MatrixScaling(s, s, 1) * P);
}

Matrix RenderContext::WorldViewProjection(const Matrix& P) const {
  // The same product as in SetWorld, without touching world or the device; a change to one has to
  // be made in both.
  const Matrix w = mode == kCaptureMode ? P * pictureZoom * canvasToTarget
                                        : P * cameraMatrix * pictureZoom * canvasToTarget;
  return w * view * projection;
}

Matrix RenderContext::ViewProjection() const {
  // The camera is in neither branch and the zoom only in the capture one; elsewhere a caller who
  // wants them has to multiply by Placement() first.
  return mode == kCaptureMode ? pictureZoom * canvasToTarget * view * projection
                              : canvasToTarget * view * projection;
}

Matrix RenderContext::CameraLinear() const {
  Matrix m = Placement();
  m.m[3][0] = 0;
  m.m[3][1] = 0;
  return m;
}

void RenderContext::DrawBorders() {
  gfx::GraphicsDevice* device = Dev();
  if (!device) return;
  ApplyTransforms();
  SetWorld(borders[0].world);
  for (auto& border : borders) {
    // Without its picture a border is not drawn: the cleared target shows.
    if (!border.vertexBuffer || !border.texture) continue;
    device->SetTexture(0, border.texture.get());
    device->SetFVF(DX_V::PT::kFVF);
    device->SetStreamSource(border.vertexBuffer.get(), sizeof(DX_V::PT));
    device->DrawPrimitive(gfx::PrimitiveType::TriangleStrip, 0, 2);
  }
}

void RenderContext::ReleaseDeviceObjects() {
  // The corners stay in borderVertices_, so the buffers can be refilled, but a texture has to be
  // set again before a border draws.
  for (auto& border : borders) {
    border.vertexBuffer.reset();
    border.vertexCount = 0;
    border.texture.reset();
  }
}

void RenderContext::SetBorderImage(const gfx::TextureRef& texture) {
  for (auto& border : borders) border.texture = texture;
}

void RenderContext::SetCameraView(float a, float x, float y) {
  const auto finite = [](float v) { return std::isfinite(v); };
  // A stored zoom of 0, or one that is not finite, would turn the picture
  // into infinities and make it vanish: it draws as no zoom instead. An
  // offset that is not finite draws as the centre.
  if (!finite(a) || a == 0) a = 1;
  if (!finite(x)) x = 0;
  if (!finite(y)) y = 0;
  const float pw = static_cast<float>(pictureWidth), ph = static_cast<float>(pictureHeight);
  const Matrix M = pictureZoom * canvasToTarget;
  // With zoom 2 and pw = 1000, x0 is -250, so offset 0 shows 250 to 750 of a picture that exactly
  // fills the target. d brings in the distance from the target's edge to the picture's: offset -1
  // puts the picture's left edge on the target's left edge, and 1 does the same on the right.
  const auto camera = [&](float zoom, float ox, float oy) {
    const float x0 = (1 - zoom) / 2 * pw / zoom;
    const float y0 = (1 - zoom) / 2 * ph / zoom;
    const float d = M.m[0][0] != 0 ? M.m[3][0] / M.m[0][0] / zoom : 0;
    const float e = M.m[1][1] != 0 ? M.m[3][1] / M.m[1][1] / zoom : 0;
    return MatrixTranslation((d + x0) * (ox + 1) - d, (e + y0) * (oy + 1) - e, 0) *
           MatrixScaling(zoom, zoom, 1);
  };
  const auto allFinite = [&](const Matrix& m) {
    for (const auto& row : m.m) {
      for (float v : row) {
        if (!finite(v)) return false;
      }
    }
    return true;
  };
  // A zoom too close to 0 to divide by (a denormal) or offsets far out of
  // their -1..1 still overflow: then no zoom, and at last no camera at all.
  cameraMatrix = camera(a, x, y);
  if (!allFinite(cameraMatrix)) cameraMatrix = camera(1, x, y);
  if (!allFinite(cameraMatrix)) cameraMatrix = MatrixIdentity();
}
