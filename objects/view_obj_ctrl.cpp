#include "objects/view_obj_ctrl.h"

#include <algorithm>
#include <cmath>

#include "common/checked.h"
#include "common/random.h"
#include "gfx/render_context.h"
#include "objects/view_edges.h"
#include "params/param_fields.h"

namespace {

float CanvasW() { return static_cast<float>(TheCanvasSize().width); }
float CanvasH() { return static_cast<float>(TheCanvasSize().height); }

// Pixel edge to fraction; without a canvas yet the fraction stays as it is.
void Normalise(float& norm, int pixels, float size) {
  if (size > 0) norm = static_cast<float>(pixels) / size;
}

// Truncated toward zero; a pixel beyond the edge limit (a huge fraction or
// canvas) stands at the limit.
void SetEdge(MediaParamT<int>& edge, float value) {
  const int32_t limit = DS_ViewObjCtrl::kEdgeLimit;
  edge.SetValue(ToIntClamped(value, -limit, limit, 0));
}

}  // namespace

DS_ViewObjCtrl::DS_ViewObjCtrl() { BindEdges(); }

DS_ViewObjCtrl::DS_ViewObjCtrl(const DS_ViewObjCtrl& other)
    : DS_ABObj_Constructor(other),
      speed(other.speed),
      viewFlag(other.viewFlag),
      normLeft(other.normLeft),
      normRight(other.normRight),
      normTop(other.normTop),
      normBottom(other.normBottom) {
  ApplyViewRect();
  BindEdges();
}

void DS_ViewObjCtrl::BindEdges() {
  bindings.Bind(viewRect.left, this, &DS_ViewObjCtrl::OnLeft);
  bindings.Bind(viewRect.right, this, &DS_ViewObjCtrl::OnRight);
  bindings.Bind(viewRect.top, this, &DS_ViewObjCtrl::OnTop);
  bindings.Bind(viewRect.bottom, this, &DS_ViewObjCtrl::OnBottom);
}

void DS_ViewObjCtrl::OnLeft(int v) { Normalise(normLeft, v, CanvasW()); }
void DS_ViewObjCtrl::OnRight(int v) { Normalise(normRight, v, CanvasW()); }
void DS_ViewObjCtrl::OnTop(int v) { Normalise(normTop, v, CanvasH()); }
void DS_ViewObjCtrl::OnBottom(int v) { Normalise(normBottom, v, CanvasH()); }

void DS_ViewObjCtrl::SerializeFields(ItemArchive& a) {
  Field(a, "viewRect", viewRect);
  a.Float("normLeft", normLeft);
  a.Float("normRight", normRight);
  a.Float("normTop", normTop);
  a.Float("normBottom", normBottom);
  bool flag = viewFlag != 0;
  a.Bool("viewFlag", flag);
  viewFlag = flag ? 1 : 0;
  if (a.Version() > 1) Field(a, "speed", speed);
  a.BaseLevel<DS_ABObj_Constructor>(*this);
}

void DS_ViewObjCtrl::Tick(float t) {
  const float d = std::fabs(t - lastTime);
  shortStep = std::min(d, 0.1f);
  step = std::min(d, 0.2f) * (static_cast<float>(speed.value) * 0.02f);
  localTime += step;
  lastTime = t;
}

void DS_ViewObjCtrl::ApplyViewRect() {
  // A fraction that is not finite has no place on the canvas: it takes its
  // default, the edge of the whole canvas.
  normLeft = FiniteOr(normLeft, 0);
  normRight = FiniteOr(normRight, 1);
  normTop = FiniteOr(normTop, 0);
  normBottom = FiniteOr(normBottom, 1);
  // All four from the fractions first: each edge's handler then re-derives its fraction.
  const ViewEdges e = ViewEdges::Of(*this);
  SetEdge(viewRect.left, e.L);
  SetEdge(viewRect.right, e.R);
  SetEdge(viewRect.top, e.T);
  SetEdge(viewRect.bottom, e.B);
}

void DS_ViewObjCtrl::GetScreenQuad(std::array<DX_V::PT, 4>& out) const {
  const ViewEdges e = ViewEdges::Of(*this);
  out = {DX_V::PT{e.L, e.B, 1, 0, 1}, DX_V::PT{e.L, e.T, 1, 0, 0}, DX_V::PT{e.R, e.B, 1, 1, 1},
         DX_V::PT{e.R, e.T, 1, 1, 0}};
}

Vector3 DS_ViewObjCtrl::RandomPointInView() const {
  const ViewEdges e = ViewEdges::Of(*this);
  const float r1 = Rand01();
  const float r2 = Rand01();
  return Vector3{e.L + r1 * (e.R - e.L), e.T + r2 * (e.B - e.T), 0};
}
