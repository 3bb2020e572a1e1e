#pragma once
// The recording backend of the sound interfaces, for native tests and
// tools: it keeps what the engine asked for (each buffer with its format,
// bytes, volume, pan and plays; the master volume; the tracks played and
// the player's volume; the files a track store was given) and plays nothing.
// Never linked into the player.

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace audio {

// What happened to one buffer, kept after the buffer itself is gone.
struct BufferRecord {
  size_t index = 0;  // in the order the device made buffers
  PcmFormat format;
  std::vector<uint8_t> bytes;
  long volume = 0;
  long pan = 0;
  bool playing = false;
  bool looping = false;       // of the last Play
  int plays = 0;              // Play calls
  int loopedPlays = 0;        // of them, looping
  int stops = 0;              // Stop calls
  int rewinds = 0;            // Rewind calls
  bool released = false;      // the last holder let it go
  std::vector<long> volumes;  // every SetVolume, in order
  std::vector<long> pans;     // every SetPan, in order
};

// The device's call log, shared with its buffers (a buffer may outlive its device).
using CallLog = std::shared_ptr<std::vector<std::string>>;

class RecordingSoundBuffer final : public SoundBuffer {
 public:
  RecordingSoundBuffer(std::shared_ptr<BufferRecord> record, CallLog log);
  ~RecordingSoundBuffer() override;
  void Play(bool loop) override;
  void Stop() override;
  void Rewind() override;
  bool IsPlaying() const override { return record_->playing; }
  void SetVolume(long volume) override;
  void SetPan(long pan) override;

 private:
  void Log(const std::string& what) const;

  std::shared_ptr<BufferRecord> record_;
  CallLog log_;
};

class RecordingAudioDevice final : public AudioDevice {
 public:
  std::shared_ptr<SoundBuffer> CreateBuffer(const PcmFormat& format,
                                            std::span<const uint8_t> samples) override;
  void SetMasterVolume(long volume) override;

  // Every buffer made, in order, including those released since.
  const std::vector<std::shared_ptr<BufferRecord>>& Buffers() const { return buffers_; }
  // The buffers playing now.
  size_t PlayingCount() const;
  // A one-shot sound reaches its end: it stops by itself.
  void EndOneShots();

  // Set: CreateBuffer refuses (returns null), as a device out of memory does.
  bool refuseBuffers = false;
  // Every SetMasterVolume, in order.
  std::vector<long> masterVolumes;
  // Every call, in order: "buffer 0 made", "buffer 0 play loop", "buffer 0
  // volume -5000", "master -10000", "buffer 0 released", ...
  const std::vector<std::string>& Log() const { return *log_; }

 private:
  std::vector<std::shared_ptr<BufferRecord>> buffers_;
  CallLog log_ = std::make_shared<std::vector<std::string>>();
};

class RecordingMusicPlayer final : public MusicPlayer {
 public:
  bool Play(const std::string& path) override;
  void Stop() override;
  void SetVolume(long volume) override;
  MusicEvent TakeEvent() override;

  // The player reports events, as the platform's does after a track started.
  void Complete() { events_.push_back(MusicEvent::Completed); }
  void Report(MusicEvent event) { events_.push_back(event); }
  size_t PendingEvents() const { return events_.size(); }

  // Paths that Play refuses (an empty path is always refused).
  std::set<std::string> unplayable;
  // Every path asked for, in order, played or not.
  std::vector<std::string> played;
  std::string current;  // what plays now; empty when stopped
  long volume = 0;
  std::vector<long> volumes;  // every SetVolume, in order
  int stops = 0;
  std::vector<std::string> log;  // "play PATH", "stop", "volume V", "event"

 private:
  std::deque<MusicEvent> events_;
};

// Keeps the tracks in memory under names of its own ("track1.mp3", ...),
// with the extension only when it is a track extension.
class MemoryTrackStore final : public TrackStore {
 public:
  struct File {
    std::string path;
    std::vector<uint8_t> bytes;
    std::string extensionAsked;
  };

  std::string Write(std::span<const uint8_t> bytes, const std::string& extension) override;
  void RemoveAll() override;

  // The files held now; RemoveAll empties it.
  std::vector<File> files;
  // Every file written since the store was made, removed or not.
  size_t written = 0;
  int removals = 0;  // RemoveAll calls
  bool failWrites = false;
  std::vector<std::string> log;  // "write PATH", "remove all"
};

}  // namespace audio
