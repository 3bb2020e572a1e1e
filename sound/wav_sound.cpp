/*
 * Turns a stored sound description into a device buffer and drives it in one of two ways: a loop
 * started when the slide becomes current, or single plays timed by Update. CreateObject gives each
 * runtime object its own copy of the description, and so its own timing. A load that fails leaves
 * no buffer, which the playback calls take as silence and not as an error.
 */
#include "sound/wav_sound.h"

#include <algorithm>
#include <vector>

#include "common/random.h"
#include "gfx/scene_services.h"
#include "params/param_fields.h"
#include "sound/wav_reader.h"

long SoundBufferVolume(uint32_t volume) {
  // In 64 bits: a stored volume may be any 32-bit value.
  const int64_t v = 50 * int64_t{volume} - 5000;
  // Volume 100 gives 0, 50 gives -2500 and 0 gives -5000; 300 would give 10000 and is held at full
  // volume.
  return static_cast<long>(std::clamp<int64_t>(v, audio::kSilence, audio::kFullVolume));
}

long SoundBufferPan(uint32_t pan) {
  const int64_t p = 100 * int64_t{pan} - 5000;
  return static_cast<long>(std::clamp<int64_t>(p, audio::kPanLeft, audio::kPanRight));
}

// ------------------------------------------------------------------ description

void DS_Sound_Ctrl::SerializeFields(ItemArchive& a) {
  Field(a, "volume", volume);
  Field(a, "pan", pan);
  Field(a, "repeatMode", repeatMode);
  Field(a, "minPause", minPause);
  Field(a, "maxPause", maxPause);
  a.BaseLevel<DS_ABObj_Constructor>(*this);
}

std::unique_ptr<DS_ABObj> DS_Sound_Ctrl::CreateObject() {
  std::unique_ptr<DS_Sound_Ctrl> copy = Clone();
  // Taken before the move below empties the pointer; the object then owns what this refers to.
  DS_Sound_Ctrl& sound = *copy;
  auto object = std::make_unique<DS_Sound>(std::move(copy));
  sound.PrepareSound();
  return object;
}

void DS_WAV_Constructor::SerializeFields(ItemArchive& a) {
  Field(a, "soundLink", soundLink, LinkUse::Sound);
  a.BaseLevel<DS_Sound_Ctrl>(*this);
}

std::unique_ptr<DS_Sound_Ctrl> DS_WAV_Constructor::Clone() const {
  return std::make_unique<DS_WAV_Constructor>(*this);
}

void DS_WAV_Constructor::PrepareSound() {
  DocResources* resources = TheDocResManager();
  audio::AudioDevice* device = TheAudioDevice();
  if (!resources || !device) return;
  const std::vector<FileRecord>& records = resources->GetFileRecords(soundLink);
  if (records.empty()) return;
  // The result points into the record's data, so the buffer must be created while the records are
  // still there.
  const std::optional<WavSound> wav = ReadWav(records.front().data);
  if (!wav) return;
  std::shared_ptr<audio::SoundBuffer> buffer = device->CreateBuffer(wav->format, wav->samples);
  if (!buffer) return;
  // Replaced only once everything has succeeded: an earlier return keeps the buffer already held.
  soundBuffer = std::move(buffer);
  soundBuffer->SetVolume(SoundBufferVolume(volume.value));
  soundBuffer->SetPan(SoundBufferPan(pan.value));
}

void DS_WAV_Constructor::StartSound() {
  PrepareSound();
  ResumeSound();
}

void DS_WAV_Constructor::ResumeSound() {
  if (!soundBuffer || repeatMode.value != 0) return;
  soundBuffer->Rewind();
  soundBuffer->Play(true);
}

void DS_WAV_Constructor::StopSound() {
  if (soundBuffer) soundBuffer->Stop();
}

void DS_WAV_Constructor::PlayOnce() {
  if (!soundBuffer) return;
  soundBuffer->Rewind();
  soundBuffer->Play(false);
}

void DS_WAV_Constructor::UpdateSound(float time) {
  // A silent sound does nothing at all, and draws no random numbers.
  if (!soundBuffer || repeatMode.value == 0 || !(time > nextPlay)) return;
  PlayOnce();
  // The pause counts from the start of this play, not its end: at time 12 with pauses of 2 and 5
  // the next falls around 14 to 17, and a longer sound is cut off by the rewind.
  nextPlay =
      time + RandRange(static_cast<float>(minPause.value), static_cast<float>(maxPause.value));
}

const RegisterItemClass<DS_WAV_Constructor, DS_ABObj_Constructor> registerWav(ObjectReaders());

// ------------------------------------------------------------------ runtime

DS_Sound::DS_Sound(std::unique_ptr<DS_Sound_Ctrl> description)
    : DS_ABObj(nullptr), sound(description.get()) {
  // The initializer list has already taken the raw pointer, which this move would otherwise leave
  // null.
  this->description = std::move(description);
}

void DS_Sound::Update(float t) {
  if (playing) sound->UpdateSound(t);
}

void DS_Sound::SetSlideActive(bool active) {
  if (active) {
    sound->ResumeSound();
  } else {
    sound->StopSound();
  }
  playing = active ? 1 : 0;
}

// Plays in either repeat mode and even while the slide is inactive; nextPlay stays as it was.
void DS_Sound::NotifyC(int32_t /*arg*/) { sound->PlayOnce(); }
