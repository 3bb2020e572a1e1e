#pragma once
// Descriptions placed on the screen: a view rectangle kept in pixels and as
// fractions of the canvas, and a clock of the object's own.

#include <array>
#include <cstdint>

#include "gfx/geometry.h"
#include "objects/ab_obj_constructor.h"
#include "params/media_control.h"
#include "params/media_param.h"

class DS_ViewObjCtrl : public DS_ABObj_Constructor {
  DS_STORED_BASE("DS_ViewObjCtrl", 2);

 public:
  // Pixel edges stay within +-2^24 pixels: far beyond any canvas, exact as
  // floats, and two of them add or subtract without overflow.
  static constexpr int32_t kEdgeLimit = 1 << 24;

  DS_ViewObjCtrl();
  DS_ViewObjCtrl(const DS_ViewObjCtrl& other);

  // The object clock: `t` is the scene time in seconds.
  void Tick(float t);
  // Pixel edges from the normalised rectangle and the current canvas size;
  // a fraction that is not finite first takes its default (0, 1, 0, 1).
  void ApplyViewRect();
  // (x, y, z, u, v) of the view in triangle-strip order.
  virtual void GetScreenQuad(std::array<DX_V::PT, 4>& out) const;
  virtual bool HitTest(float /*x*/, float /*y*/) const { return false; }
  // A random point of the view (two draws: x, then y).
  Vector3 RandomPointInView() const;

  MediaRectangle viewRect;
  MediaParamT<unsigned int> speed{50};  // percent of 50: 50 is normal speed
  uint8_t viewFlag = 0;
  float normLeft = 0, normRight = 1, normTop = 0, normBottom = 1;
  float step = 0, localTime = 0, shortStep = 0, lastTime = 0;

 private:
  void OnLeft(int v);
  void OnRight(int v);
  void OnTop(int v);
  void OnBottom(int v);
  void BindEdges();
  ParamBindings bindings;
};
