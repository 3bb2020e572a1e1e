#pragma once
// WAV sound effects: a description with a volume, a stereo position and a
// repeat mode (a continuous loop, or one play after another at random
// pauses), and the runtime object that a slide advances but never draws.
// The sound plays through the audio device of the scene services; without
// one, or with a damaged WAV, the sound stays silent.

#include <cstdint>
#include <memory>

#include "audio/audio.h"
#include "doc/file_link.h"
#include "objects/ab_obj.h"
#include "objects/ab_obj_constructor.h"
#include "params/media_param.h"

// The buffer volume for a volume in percent: 50 × volume − 5000 hundredths of
// a decibel, held within what the device takes (−10000..0).
long SoundBufferVolume(uint32_t volume);
// The buffer pan for a stereo position (0 left, 50 centre, 100 right):
// 100 × pan − 5000, held within −10000..10000.
long SoundBufferPan(uint32_t pan);

class DS_Sound_Ctrl : public DS_ABObj_Constructor {
  DS_STORED_BASE("DS_Sound_Ctrl", 2);

 public:
  DS_Sound_Ctrl() = default;
  DS_Sound_Ctrl(const DS_Sound_Ctrl&) = default;

  // A copy of the description driven by a sound object. The copy's buffer is
  // made, but a continuous sound starts only when its slide becomes current
  // (SetSlideActive), so the loops of slides not shown stay silent.
  std::unique_ptr<DS_ABObj> CreateObject() override;

  // Makes the buffer and sets its volume and pan, without playing.
  virtual void PrepareSound() = 0;
  // PrepareSound, then a continuous sound plays looping from its start.
  virtual void StartSound() = 0;
  // A continuous sound plays looping from its start again; random plays
  // come from UpdateSound.
  virtual void ResumeSound() = 0;
  virtual void StopSound() = 0;
  // Plays once from the start.
  virtual void PlayOnce() = 0;
  // Random mode: the next play when its time has come, then a new pause.
  virtual void UpdateSound(float time) = 0;
  virtual std::unique_ptr<DS_Sound_Ctrl> Clone() const = 0;

  MediaParamT<unsigned int> volume{100};  // percent
  MediaParamT<unsigned int> pan{50};      // 0 left .. 50 centre .. 100 right
  MediaParamT<int> repeatMode{0};         // 0 continuous loop; otherwise random plays
  MediaParamT<unsigned int> minPause{0};  // seconds between random plays
  MediaParamT<unsigned int> maxPause{5};
};

class DS_WAV_Constructor : public DS_Sound_Ctrl {
  DS_STORED_CLASS("DS_WAV_Constructor", 1);

 public:
  DS_WAV_Constructor() = default;
  // Shares the buffer: a description and its copies play through the same one.
  DS_WAV_Constructor(const DS_WAV_Constructor&) = default;

  void PrepareSound() override;
  void StartSound() override;
  void ResumeSound() override;
  void StopSound() override;
  void PlayOnce() override;
  void UpdateSound(float time) override;
  std::unique_ptr<DS_Sound_Ctrl> Clone() const override;

  DS_FileLink3 soundLink;                           // the document's WAV file
  std::shared_ptr<audio::SoundBuffer> soundBuffer;  // none until prepared
  float nextPlay = 0;                               // time of the next random play
};

class DS_Sound : public DS_ABObj {
 public:
  explicit DS_Sound(std::unique_ptr<DS_Sound_Ctrl> description);

  void Draw(DS_2D_Light&) override {}
  void Update(float t) override;
  void ApplyViewRect() override {}
  void SetSlideActive(bool active) override;
  void NotifyC(int32_t arg) override;

  DS_Sound_Ctrl* sound;  // the description again, as the sound it drives
  uint8_t playing = 1;
};
