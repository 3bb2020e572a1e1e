#pragma once
// How screen points reach the pixel space of the current slide: scaled by
// (sx, sy), then transformed. The slide's 2D light writes it whenever it
// resizes its target; hit tests on rectangles read it.

#include "common/math.h"

struct ScreenMapping {
  float sx = 1;
  float sy = 1;
  Matrix transform = MatrixIdentity();
};

// The one record of the process.
ScreenMapping& CurrentScreenMapping();
