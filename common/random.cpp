/*
 * Steps one program-wide linear congruential state; from 1, the first Rand15 call makes it 2745024
 * and returns 41.
 */
#include "common/random.h"

namespace {
uint32_t g_state = 1;
}

int Rand15() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

float Rand01() { return static_cast<float>(Rand15()) / 32767.0f; }

float RandRange(float a, float b) {
  const float r = Rand01();
  return a + r * (b - a);
}

void SeedRandom(uint32_t state) { g_state = state; }

uint32_t RandomState() { return g_state; }
