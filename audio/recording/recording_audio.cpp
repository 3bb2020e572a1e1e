/*
 * Turns sound requests into records and log lines, with no sound made. The device keeps a shared
 * record of each buffer it makes, and the buffer object writes its state there, so the record
 * outlives it. Device and buffers append to one shared log, which keeps the order of calls across
 * buffers. The music player and the track store each keep a log of their own.
 */
#include "audio/recording/recording_audio.h"

#include <utility>

#include "audio/track_names.h"

namespace audio {

RecordingSoundBuffer::RecordingSoundBuffer(std::shared_ptr<BufferRecord> record, CallLog log)
    : record_(std::move(record)), log_(std::move(log)) {}

// Clearing `playing` keeps a released buffer out of PlayingCount, since the device still holds its
// record.
RecordingSoundBuffer::~RecordingSoundBuffer() {
  record_->released = true;
  record_->playing = false;
  Log("released");
}

void RecordingSoundBuffer::Log(const std::string& what) const {
  log_->push_back("buffer " + std::to_string(record_->index) + " " + what);
}

void RecordingSoundBuffer::Play(bool loop) {
  record_->playing = true;
  record_->looping = loop;
  ++record_->plays;
  if (loop) ++record_->loopedPlays;
  Log(loop ? "play loop" : "play once");
}

void RecordingSoundBuffer::Stop() {
  record_->playing = false;
  ++record_->stops;
  Log("stop");
}

void RecordingSoundBuffer::Rewind() {
  ++record_->rewinds;
  Log("rewind");
}

void RecordingSoundBuffer::SetVolume(long volume) {
  record_->volume = volume;
  record_->volumes.push_back(volume);
  Log("volume " + std::to_string(volume));
}

void RecordingSoundBuffer::SetPan(long pan) {
  record_->pan = pan;
  record_->pans.push_back(pan);
  Log("pan " + std::to_string(pan));
}

std::shared_ptr<SoundBuffer> RecordingAudioDevice::CreateBuffer(const PcmFormat& format,
                                                                std::span<const uint8_t> samples) {
  // A refusal makes no record and uses no index, so the next buffer made continues the numbering.
  if (refuseBuffers) {
    log_->push_back("buffer refused");
    return nullptr;
  }
  auto record = std::make_shared<BufferRecord>();
  // Taken before the push, so the first buffer gets index 0 and the index is also its position in
  // `buffers_`.
  record->index = buffers_.size();
  record->format = format;
  record->bytes.assign(samples.begin(), samples.end());
  buffers_.push_back(record);
  log_->push_back("buffer " + std::to_string(record->index) + " made");
  return std::make_shared<RecordingSoundBuffer>(std::move(record), log_);
}

void RecordingAudioDevice::SetMasterVolume(long volume) {
  masterVolumes.push_back(volume);
  log_->push_back("master " + std::to_string(volume));
}

size_t RecordingAudioDevice::PlayingCount() const {
  size_t n = 0;
  for (const auto& b : buffers_) n += b->playing ? 1 : 0;
  return n;
}

void RecordingAudioDevice::EndOneShots() {
  for (const auto& b : buffers_) {
    // Looping buffers play on until Stop or release; `looping` follows the last Play.
    if (b->playing && !b->looping) b->playing = false;
  }
}

bool RecordingMusicPlayer::Play(const std::string& path) {
  played.push_back(path);
  log.push_back("play " + path);
  if (path.empty() || unplayable.contains(path)) {
    // A refused track also ends the one that was current.
    current.clear();
    return false;
  }
  current = path;
  return true;
}

void RecordingMusicPlayer::Stop() {
  current.clear();
  ++stops;
  log.push_back("stop");
}

void RecordingMusicPlayer::SetVolume(long v) {
  volume = v;
  volumes.push_back(v);
  log.push_back("volume " + std::to_string(v));
}

MusicEvent RecordingMusicPlayer::TakeEvent() {
  // An empty poll leaves no log line.
  if (events_.empty()) return MusicEvent::None;
  const MusicEvent e = events_.front();
  events_.pop_front();
  log.push_back("event");
  return e;
}

std::string MemoryTrackStore::Write(std::span<const uint8_t> bytes, const std::string& extension) {
  if (failWrites) return {};
  ++written;
  File f;
  // `written` survives RemoveAll, so names are not reused: after two writes and a RemoveAll,
  // ".mp3" gives "track3.mp3", while ".MP3" gives "track3".
  f.path = "track" + std::to_string(written) + (IsTrackExtension(extension) ? extension : "");
  f.bytes.assign(bytes.begin(), bytes.end());
  f.extensionAsked = extension;
  log.push_back("write " + f.path);
  files.push_back(std::move(f));
  // `f` has been moved from, so the path is read from the stored file.
  return files.back().path;
}

void MemoryTrackStore::RemoveAll() {
  files.clear();
  ++removals;
  log.push_back("remove all");
}

}  // namespace audio
