/*
 * Parses a WAV image in two steps: a walk over the chunks that only notes where the format and the
 * samples lie, then a decode of the format fields once both are known. Integers are put together
 * byte by byte, so neither alignment nor the host's byte order matters. The samples returned are a
 * view and not a copy, so the caller's bytes must outlive them.
 */
#include "sound/wav_reader.h"

#include <cstring>

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kMinFormatBytes = 16;
constexpr uint16_t kFormatPcm = 1;
constexpr uint32_t kMinRate = 100, kMaxRate = 200000;
// The sizes a sound buffer may have.
constexpr size_t kMinSampleBytes = 4, kMaxSampleBytes = 0x0FFFFFFF;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
bool IsTag(const uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

bool Playable(const audio::PcmFormat& f, uint16_t tag) {
  return tag == kFormatPcm && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSecond >= kMinRate &&
         f.samplesPerSecond <= kMaxRate && f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

std::optional<WavSound> ReadWav(std::span<const uint8_t> bytes) {
  if (bytes.size() < kChunkHeaderBytes + 4) return std::nullopt;
  const uint8_t* p = bytes.data();
  if (!IsTag(p, "RIFF") || !IsTag(p + 8, "WAVE")) return std::nullopt;
  const uint32_t formSize = U32(p + 4);
  // Bytes after the form are not the form's; a form larger than the bytes is damaged.
  if (formSize < 4 || formSize > bytes.size() - kChunkHeaderBytes) return std::nullopt;
  // The form size counts the WAVE tag, hence the 4 taken off: a 44-byte file has a form size of 36
  // and leaves 32 bytes of chunks.
  const std::span<const uint8_t> form = bytes.subspan(kChunkHeaderBytes + 4, formSize - 4);

  std::optional<std::span<const uint8_t>> format, data;
  size_t at = 0;
  // The offset never passes the end, so this unsigned subtraction cannot wrap. Fewer than 8 bytes
  // left over end the walk without an error.
  while (form.size() - at >= kChunkHeaderBytes) {
    const uint8_t* header = form.data() + at;
    const uint32_t size = U32(header + 4);
    at += kChunkHeaderBytes;
    if (size > form.size() - at) return std::nullopt;
    const std::span<const uint8_t> body = form.subspan(at, size);
    if (IsTag(header, "fmt ") && !format) format = body;
    if (IsTag(header, "data") && !data) data = body;
    at += size;
    // The pad byte after an odd size; the last chunk's may be missing.
    if (size % 2 != 0 && at < form.size()) ++at;
  }
  if (!format || !data || format->size() < kMinFormatBytes) return std::nullopt;

  const uint8_t* f = format->data();
  WavSound sound;
  const uint16_t tag = U16(f);
  sound.format.channels = U16(f + 2);
  sound.format.samplesPerSecond = U32(f + 4);
  sound.format.blockAlign = U16(f + 12);
  sound.format.bitsPerSample = U16(f + 14);
  if (!Playable(sound.format, tag)) return std::nullopt;
  // With blocks of 4 bytes, 1003 bytes of data give 1000. Playable has ruled out a zero
  // blockAlign, which would divide by zero here.
  const size_t whole = data->size() - data->size() % sound.format.blockAlign;
  if (whole < kMinSampleBytes || whole > kMaxSampleBytes) return std::nullopt;
  sound.samples = data->first(whole);
  return sound;
}
