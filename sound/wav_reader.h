#pragma once
// A bounded reader of WAV files held in memory: the RIFF "WAVE" form, its
// "fmt " chunk and its "data" chunk. Every chunk size is checked against the
// bytes there are; a damaged or unsupported file reads as nothing, and the
// reader never looks outside the bytes it is given.

#include <cstdint>
#include <optional>
#include <span>

#include "audio/audio.h"

struct WavSound {
  audio::PcmFormat format;
  std::span<const uint8_t> samples;  // inside the bytes given to ReadWav, whole blocks only
};

// The sound in `bytes`, or nothing when they are not a RIFF "WAVE" form with
// a "fmt " chunk of at least 16 bytes and a "data" chunk, each within the
// form. Chunks may come in any order (the first of each kind counts), odd
// sizes are followed by a pad byte, unknown chunks are skipped. Only what a
// sound device plays is accepted: integer PCM (format 1) of 1 or 2 channels,
// 8 or 16 bits, 100 to 200000 samples a second, a block alignment of
// channels × bits ÷ 8, and 4 bytes to 256 MiB of whole blocks of samples
// (a part block at the end is left out).
std::optional<WavSound> ReadWav(std::span<const uint8_t> bytes);
