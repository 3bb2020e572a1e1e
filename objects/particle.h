#pragma once
// The per-sprite record that every particle system fills.

#include <cstddef>
#include <cstdint>

#include "common/math.h"

// A turn about the screen's z axis (the rotation matrix whose first two rows
// are (cos, sin, 0) and (-sin, cos, 0), the third (0, 0, 1)), kept as its
// cosine and sine.
struct SpinZ {
  float cos, sin;
};

// Laid out for the two loops that run over every particle of every frame:
// the first cache line holds exactly what the vertex build reads, the
// second what the kinds' updates touch. Two lines in all: every line a loop
// over the particles reads costs.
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
  // Flow's delay bookkeeping and fog's turn share their place: no kind uses
  // both. A new record holds zero bits there (zero delays); fog sets its
  // turn when it places a patch.
  union {
    struct {
      float wakeTime, waitClock;
    };
    SpinZ spin{0, 0};  // rotation applied to `right` and `up` once per update (fog)
  };
  float alphaSpeed = 0;
  bool frozen = false;
  bool fadingIn = false;
  float timerA = 0;
  int32_t boundSide = -1;  // side of the view handling the particle; -1 none
  int32_t counter = 0;
};
static_assert(sizeof(Particle) == 128);
// The kinds' loops load neighbours together: these runs stay in one piece.
static_assert(offsetof(Particle, alpha) == offsetof(Particle, drift) + 12 &&
              offsetof(Particle, wakeTime) == offsetof(Particle, alpha) + 4 &&
              offsetof(Particle, spin) == offsetof(Particle, wakeTime) &&
              offsetof(Particle, alphaSpeed) == offsetof(Particle, waitClock) + 4 &&
              offsetof(Particle, frozen) == offsetof(Particle, alphaSpeed) + 4 &&
              offsetof(Particle, boundSide) == offsetof(Particle, timerA) + 4);
static_assert(sizeof(SpinZ) == 2 * sizeof(float));
