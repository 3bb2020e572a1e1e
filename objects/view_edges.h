#pragma once
// A description's view rectangle in pixels of the current canvas, as the
// kinds place, move and turn their particles by it.

#include "gfx/render_context.h"
#include "objects/view_obj_ctrl.h"

struct ViewEdges {
  float W, H;        // the canvas
  float L, R, T, B;  // the view's left, right, top and bottom edges

  static ViewEdges Of(const DS_ViewObjCtrl& v) {
    const CanvasSize& canvas = TheCanvasSize();
    const float W = static_cast<float>(canvas.width);
    const float H = static_cast<float>(canvas.height);
    return ViewEdges{W, H, v.normLeft * W, v.normRight * W, v.normTop * H, v.normBottom * H};
  }

  // A view without area has no inside to move through and no edges to turn at.
  bool Empty() const { return R == L || B == T; }
};
