#include "lights/camera.h"

#include <cmath>

#include "common/checked.h"
#include "common/random.h"
#include "gfx/render_context.h"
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
  if (a.Version() > 1) Field(a, "image", image, LinkUse::Image);
  if (a.Loading()) {
    // The loaded values are the camera's own from now on: bring the derived
    // zoom and speed factors up to date.
    zoom.OnParamChanged(nullptr);
    speed.OnParamChanged(nullptr);
  }
}

void DSM_Camera::Restart() {
  motion.value = 1;
  fromX = toX = fromY = toY = segmentStart = segmentEnd = 0;
}

void DSM_Camera::Advance(float t) {
  speed.Advance(t);
  const float d = speed.localTime;
  float zoomNow = 1, x = 0, y = 0;
  if (mode.value != 0 && motion.value == 1) {
    if (d >= segmentEnd) {
      segmentStart = d;
      fromX = toX;
      fromY = toY;
      if (Rand15() % 2 == 0) {
        segmentEnd = d + 0.5f;  // hold still for a moment
      } else {
        toX = 2.0f * static_cast<float>(Rand15()) / 32767.0f - 1.0f;
        toY = 2.0f * static_cast<float>(Rand15()) / 32767.0f - 1.0f;
        segmentEnd = d + 5.0f + 2.0f * static_cast<float>(Rand15()) / 32767.0f;
      }
    }
    // Far along a fast clock d + 0.5 rounds to d: a segment of no length
    // holds at its start.
    const float length = SafeDivisor(segmentEnd - segmentStart, 1.0f);
    const float e = (1.0f - std::cos(3.1415927f * (d - segmentStart) / length)) / 2.0f;
    x = fromX + e * (toX - fromX);
    y = fromY + e * (toY - fromY);
    zoomNow = zoom.result;
  }
  TheRenderContext().SetCameraView(zoomNow, x, y);
}
