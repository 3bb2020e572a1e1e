#pragma once
// The program's one pseudo-random generator. Every random choice of the scene
// goes through it, in a fixed order, so a scene plays the same way every run.

#include <cstdint>

// Next value, 0 to 32767: state = state * 214013 + 2531011 (mod 2^32),
// result = (state >> 16) & 0x7FFF.
int Rand15();

// The next value as a fraction, 0 to 1: Rand15() / 32767, in float arithmetic.
float Rand01();

// a + Rand01() * (b - a), in float arithmetic.
float RandRange(float a, float b);

// The generator's state starts at 1. Tests and the few places that reseed use these.
void SeedRandom(uint32_t state);
uint32_t RandomState();
