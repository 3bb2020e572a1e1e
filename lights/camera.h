#pragma once
// The slide camera: zoom and a slow drift of the picture, when enabled.

#include "doc/file_link.h"
#include "doc/item.h"
#include "params/media_param.h"

class DSM_Camera : public DS_IOF_Item {
  DS_STORED_CLASS("DSM_Camera", 2);

 public:
  DSM_Camera();
  DSM_Camera(const DSM_Camera& other);

  // Advances the drift to absolute time `t` (seconds) and hands zoom and
  // offsets to the render context.
  void Advance(float t);
  // The slide became current: motion on, a new segment on the next Advance.
  void Restart();

  MediaParamT<int> mode;     // 0 keeps the picture still; any other value drifts
  UINTSclaleTo<float> zoom;  // percent; result = value * 0.01
  MediaSpeedParam speed;     // percent; running time at value * 0.02 of real time
  MediaParamTB<int> motion;  // not stored; 1 once the slide has become current
  DS_ImageFileLink image;    // texture of the border quads around the picture

  // Current drift segment, in the running time of `speed`.
  float fromX = 0, toX = 0, fromY = 0, toY = 0, segmentStart = 0, segmentEnd = 0;
};
