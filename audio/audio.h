#pragma once
// The sound interfaces the engine plays through: a device that makes sound
// buffers from PCM samples, a player for the compressed background tracks,
// and a store that keeps the embedded tracks as files the player can open.
// The Windows backends are DirectSound and DirectShow; a recording backend
// serves the native tests. No platform header is included here.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace audio {

// Volumes in hundredths of a decibel (-10000 silence .. 0 full), pans from
// -10000 (full left) to 10000 (full right), as the device takes them.
constexpr long kSilence = -10000;
constexpr long kFullVolume = 0;
constexpr long kPanLeft = -10000;
constexpr long kPanRight = 10000;

struct PcmFormat {
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint16_t bitsPerSample = 0;
  uint16_t blockAlign = 0;
};

class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;
  // Starts playing from the current position; looping repeats the samples.
  virtual void Play(bool loop) = 0;
  virtual void Stop() = 0;
  // Moves the play position back to the first sample.
  virtual void Rewind() = 0;
  virtual bool IsPlaying() const = 0;
  virtual void SetVolume(long volume) = 0;
  virtual void SetPan(long pan) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // A buffer holding a copy of the samples; null when the device refuses it.
  virtual std::shared_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format,
                                                    std::span<const uint8_t> samples) = 0;
  // The volume of everything the device plays (the primary buffer).
  virtual void SetMasterVolume(long volume) = 0;
};

// What the music player reports after a track was started.
enum class MusicEvent { None, Completed, Other };

class MusicPlayer {
 public:
  virtual ~MusicPlayer() = default;
  // Starts the file at `path` (a path the track store made) from its start;
  // false when it cannot be played.
  virtual bool Play(const std::string& path) = 0;
  virtual void Stop() = 0;
  virtual void SetVolume(long volume) = 0;
  // Takes one pending event without waiting; None when there is none.
  virtual MusicEvent TakeEvent() = 0;
};

class TrackStore {
 public:
  virtual ~TrackStore() = default;
  // Writes the bytes to a new file of the store's own naming, keeping
  // `extension` (".mp3", ...) when it is one the store allows; returns the
  // file's path, or an empty string when it could not be written.
  virtual std::string Write(std::span<const uint8_t> bytes, const std::string& extension) = 0;
  // Removes every file the store wrote, and its folder. A later Write starts
  // afresh (a scene loaded again after a suspend writes its tracks anew).
  virtual void RemoveAll() = 0;
};

}  // namespace audio
