/*
 * Lays out a 54-byte header and grey pixels in one buffer, with header numbers written low byte
 * first whatever the host's byte order.
 */
#pragma once
// Image bytes for tests: an uncompressed 24-bit BMP, which the image loaders read.

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> Bmp(uint32_t w, uint32_t h) {
  // Rows are padded to four bytes: w = 5 needs 15, and 18 & ~3 gives 16.
  const uint32_t row = (w * 3 + 3) & ~3u, size = 54 + row * h;
  std::vector<uint8_t> b(size, 0x80);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, size, 4);
  put(6, 0, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  put(30, 0, 4);
  put(34, row * h, 4);
  put(38, 2835, 4);
  put(42, 2835, 4);
  put(46, 0, 4);
  put(50, 0, 4);
  return b;
}
