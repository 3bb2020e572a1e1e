#pragma once
// The per-sprite record that every particle system fills.

#include <cstdint>

#include "common/math.h"

struct Particle {
  float dirX = 0, dirY = 0, dirZ = 0;  // motion multipliers (a bounce negates one)
  float velX = 0, velY = 0;            // pixels per second of local time
  float drift = 0;                     // per-particle drift factor
  Vector3 pos{100, 100, 0};            // centre in pixels
  float sizeFactor = 1;
  Vector2 vRange{0, 1};  // texture v at the top and bottom edges
  Vector2 uRange{0, 1};  // texture u at the left and right edges
  float halfW = 0, halfH = 0;
  float aspect = 1;  // height / width of one image frame
  Vector3 right{1, 0, 0};
  Vector3 up{0, 1, 0};  // points down the screen
  float alpha = 1;
  float timerA = 0;
  int32_t boundSide = -1;  // side of the view handling the particle; -1 none
  int32_t counter = 0;
  float wakeTime = 0, waitClock = 0;
  bool frozen = false;
  bool fadingIn = false;
  uint32_t argb = 0;
  float alphaSpeed = 0;
  // After the fields every frame reads, which then fill two cache lines.
  Matrix spin = MatrixIdentity();  // rotation applied to `right` and `up` (fog)
  // Per-kind state (a fish's swim phase, grass bend state and the like).
  float extra[8] = {};
};
