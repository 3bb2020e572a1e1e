#pragma once
// The per-sprite record that every particle system fills.

#include <cstdint>

#include "common/math.h"

// Laid out for the two loops that run over every particle of every frame:
// the first cache line holds exactly what the vertex build reads, the
// second what the kinds' updates mostly touch; the third fog's spin.
struct alignas(64) Particle {
  // --- Vertex build
  Vector3 pos{100, 100, 0};  // centre in pixels
  float halfW = 0;
  Vector3 right{1, 0, 0};
  float halfH = 0;
  Vector3 up{0, 1, 0};  // points down the screen
  uint32_t argb = 0;
  Vector2 uRange{0, 1};  // texture u at the left and right edges
  Vector2 vRange{0, 1};  // texture v at the top and bottom edges
  // --- Motion and timing
  float dirX = 0, dirY = 0, dirZ = 0;  // motion multipliers (a bounce negates one)
  float velX = 0, velY = 0;            // pixels per second of local time
  float drift = 0;                     // per-particle drift factor
  float sizeFactor = 1;
  float aspect = 1;  // height / width of one image frame
  float alpha = 1;
  float timerA = 0;
  int32_t boundSide = -1;  // side of the view handling the particle; -1 none
  int32_t counter = 0;
  float wakeTime = 0, waitClock = 0;
  float alphaSpeed = 0;
  bool frozen = false;
  bool fadingIn = false;
  // --- Rarer state
  Matrix spin = MatrixIdentity();  // rotation applied to `right` and `up` (fog)
};
// Three cache lines: every line read by a loop over the particles costs.
static_assert(sizeof(Particle) == 192);
