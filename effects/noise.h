#pragma once
// One-dimensional noise shared by the effects and the lightning: a smooth
// curve through pseudo-random values at the integers.

#include <cstdint>

// The value at lattice point n, in (-1, 1]; wrapping 32-bit arithmetic.
float LatticeNoise(uint32_t n);

// Cosine interpolation between the lattice values at floor(x) and floor(x) + 1.
// The lattice index wraps modulo 2^32, so any finite x has a defined value;
// a value that is not finite reads as 0.
float ValueNoise(float x);

// The sum over k = 0 .. octaves - 1 of persistence^k * ValueNoise(2^k x / period).
float FractalNoise(float x, float period, float persistence, int octaves);
