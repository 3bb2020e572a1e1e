/*
 * Relays parameter changes to attached controllers and cuts those links on destruction, and
 * computes what some parameters derive: rotated axes, a scaled clock, a hit test and quad corners.
 */
#include "params/media_param.h"

#include <algorithm>
#include <cmath>

#include "params/screen_mapping.h"

MediaParam::~MediaParam() {
  // Detach must not call RemoveController, which would erase from the list being walked.
  for (MediaControl* ctrl : controllers) ctrl->Detach();
}

void MediaParam::EditValue(void*, MediaControl*) {}

void MediaParam::NotifyChanged(MediaControl* source) {
  // By index: a handler may bind further controllers, which reallocates.
  for (size_t i = 0; i < controllers.size(); ++i) {
    MediaControl* ctrl = controllers[i];
    // Skipping the source keeps an undo push from echoing back into its own controller.
    if (ctrl != source) ctrl->OnParamChanged(source);
  }
}

void MediaParam::RemoveController(MediaControl* ctrl) { std::erase(controllers, ctrl); }

void MediaDirection::OnParamChanged(MediaControl*) {
  const float pi = 3.1415927f;
  const Matrix rotation = MatrixRotationZ(static_cast<float>(value) * pi / 180.0f);
  axisX = Vec3Transform({1, 0, 0}, rotation);
  axisY = Vec3Transform({0, 1, 0}, rotation);
}

void MediaSpeedParam::Advance(float t) {
  if (lastTime > t) lastTime = t;  // time went backwards: restart from here
  const float step = std::min(t - lastTime, 0.2f);
  lastStep = result * step;
  localTime += lastStep;
  // Takes the full time, so anything beyond the cap is dropped: after a 5-second gap with result
  // 2, localTime gains only 0.4.
  lastTime = t;
}

bool MediaRectangle::Contains(float x, float y) const {
  const ScreenMapping& map = CurrentScreenMapping();
  const Vector3 p = Vec3TransformCoord({x * map.sx, y * map.sy, 0}, map.transform);
  // A rectangle with left greater than right contains no point.
  return static_cast<float>(left.value) <= p.x && p.x <= static_cast<float>(right.value) &&
         static_cast<float>(top.value) <= p.y && p.y <= static_cast<float>(bottom.value);
}

void MediaQuad::SetCentered(const Vector3& c, float w, float h) {
  const float hw = w / 2, hh = h / 2;
  corners[0].value = {c.x - hw, c.y - hh, c.z};
  corners[1].value = {c.x - hw, c.y + hh, c.z};
  corners[2].value = {c.x + hw, c.y - hh, c.z};
  corners[3].value = {c.x + hw, c.y + hh, c.z};
}
