#pragma once
// The canvas (the slide's picture) as fitted into the render target, shared
// by all lights: the last light to resize sets it; effects and objects read it.

#include <array>
#include <cstdint>
#include <vector>

#include "objects/geometry.h"

struct CanvasSize {
  float factorX = 1, factorY = 1;  // back-buffer size / target size
  std::array<DX_V::PT, 4> quad{};  // the fitted canvas in back-buffer pixels
  uint32_t width = 0, height = 0;  // the picture's size in pixels
};

CanvasSize& TheCanvasSize();

// Sizes of the targets pushed by objects that draw into targets of their own.
std::vector<std::pair<uint32_t, uint32_t>>& SizeStack();
