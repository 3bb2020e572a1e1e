/*
 * Sets up a camera's default parameters, copies cameras and lists their stored fields. The from,
 * to and segment members are copied but not stored.
 */
#include "doc/camera.h"

#include "params/param_fields.h"

namespace {
void SetUp(UINTSclaleTo<float>& p, float scale) {
  p.scale = scale;
  p.OnParamChanged(nullptr);
}
}  // namespace

DSM_Camera::DSM_Camera() : zoom(), speed(), image(kCommonResLibrary, 6) {
  zoom.value = 120;
  SetUp(zoom, 0.01f);
  speed.value = 50;
  SetUp(speed, 0.02f);
}

DSM_Camera::DSM_Camera(const DSM_Camera& other)
    : DS_IOF_Item(other),
      mode(other.mode),
      zoom(other.zoom),
      speed(other.speed),
      motion(other.motion.value),
      image(other.image),
      fromX(other.fromX),
      toX(other.toX),
      fromY(other.fromY),
      toY(other.toY),
      segmentStart(other.segmentStart),
      segmentEnd(other.segmentEnd) {}

void DSM_Camera::SerializeFields(ItemArchive& a) {
  Field(a, "mode", mode);
  Field(a, "zoom", zoom);
  Field(a, "speed", speed);
  // Version 1 sections end before the image, so reading one here would consume the bytes that
  // follow.
  if (a.Version() > 1) Field(a, "image", image, LinkUse::Image);
}
