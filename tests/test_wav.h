#pragma once
// WAV files made chunk by chunk for the sound tests: a RIFF "WAVE" form
// around any chunks, with sizes that may be set to lie.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace test_wav {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A chunk: its tag, its size (the body's unless given), the body and, for an
// odd size, a pad byte unless told otherwise.
inline Bytes Chunk(const char* tag, const Bytes& body, int64_t claimedSize = -1, bool pad = true) {
  Bytes b(tag, tag + 4);
  Put32(b,
        claimedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimedSize));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2 != 0) b.push_back(0);
  return b;
}

// A "fmt " body: the 16 bytes of the PCM wave format, then `extra` bytes.
inline Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t extra = 0,
                    int blockAlign = -1) {
  Bytes b;
  const uint16_t align = blockAlign < 0 ? static_cast<uint16_t>(channels * bits / 8)
                                        : static_cast<uint16_t>(blockAlign);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  Put32(b, rate * align);
  Put16(b, align);
  Put16(b, bits);
  for (size_t i = 0; i < extra; ++i) b.push_back(0);
  return b;
}

inline Bytes Samples(size_t n, uint8_t first = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// The RIFF form around `chunks`, with its size (the chunks' and "WAVE"'s unless given).
inline Bytes Riff(const std::vector<Bytes>& chunks, int64_t claimedSize = -1) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) body.insert(body.end(), c.begin(), c.end());
  Bytes b{'R', 'I', 'F', 'F'};
  Put32(b,
        claimedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimedSize));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

// A plain 16-bit mono sound of `sampleBytes` bytes at 22050 Hz.
inline Bytes Mono16(size_t sampleBytes = 64) {
  return Riff({Chunk("fmt ", Format(1, 1, 22050, 16)), Chunk("data", Samples(sampleBytes))});
}

}  // namespace test_wav
