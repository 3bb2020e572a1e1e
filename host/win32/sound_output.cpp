// DirectSound output for the scene's sounds.

#include "host/win32/sound_output.h"

#include <mmreg.h>
// dsound.h after windows.h and mmreg.h, which it builds on.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The focus capability every buffer asks for (0x4000), so that sounds go on
// while another program has the focus (one that does not play through
// DirectSound itself: the wallpaper does not sound over a game). Windows
// since Vista plays every buffer whatever the focus.
constexpr DWORD kFocus = DSBCAPS_STICKYFOCUS;
constexpr DWORD kPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME | kFocus;
constexpr DWORD kSoundFlags = kFocus | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
static_assert(kPrimaryFlags == 0x4081 && kSoundFlags == 0x40C0);

template <typename T>
void Release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

long ClampVolume(long volume) { return std::clamp<long>(volume, DSBVOLUME_MIN, DSBVOLUME_MAX); }
long ClampPan(long pan) { return std::clamp<long>(pan, DSBPAN_LEFT, DSBPAN_RIGHT); }

// The description's size is that of the structure as compiled: the 36 bytes
// of a 32-bit program are 40 here (the format pointer is 8 bytes), and
// DirectSound refuses any size but its own two.
DSBUFFERDESC Description(DWORD flags) {
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = flags;
  return desc;
}

// True for PCM samples DirectSound can take as a buffer's format.
bool IsPlayablePcm(const audio::PcmFormat& f) {
  if (f.channels < 1 || f.channels > 8) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.blockAlign != f.channels * (f.bitsPerSample / 8)) return false;
  return f.samplesPerSecond >= DSBFREQUENCY_MIN && f.samplesPerSecond <= DSBFREQUENCY_MAX;
}

// A sound's buffer. Its volume is the sound's own plus the master volume:
// the process's primary buffer would also turn down the music's renderer,
// which has a volume of its own, so the master volume is applied here.
class DirectSoundBuffer final : public audio::SoundBuffer {
 public:
  DirectSoundBuffer(IDirectSoundBuffer8* buffer, long master) : buffer_(buffer), master_(master) {
    Apply();
  }
  ~DirectSoundBuffer() override { Release(buffer_); }
  DirectSoundBuffer(const DirectSoundBuffer&) = delete;
  DirectSoundBuffer& operator=(const DirectSoundBuffer&) = delete;

  void Play(bool loop) override {
    looping_ = loop;
    if (held_) {
      resume_ = true;  // starts when the hold ends
      return;
    }
    buffer_->Play(0, 0, loop ? DSBPLAY_LOOPING : 0);
  }
  void Stop() override {
    resume_ = false;
    buffer_->Stop();
  }
  void Rewind() override { buffer_->SetCurrentPosition(0); }
  bool IsPlaying() const override {
    if (held_ && resume_) return true;
    DWORD status = 0;
    return SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
  }
  void SetVolume(long volume) override {
    own_ = ClampVolume(volume);
    Apply();
  }
  void SetPan(long pan) override { buffer_->SetPan(ClampPan(pan)); }

  void SetMaster(long master) {
    master_ = master;
    Apply();
  }
  // Held: a playing sound stops where it is; released, it plays on.
  void Hold(bool held) {
    if (held == held_) return;
    if (held) {
      resume_ = IsPlaying();
      if (resume_) buffer_->Stop();
      held_ = true;
    } else {
      held_ = false;
      if (resume_) buffer_->Play(0, 0, looping_ ? DSBPLAY_LOOPING : 0);
      resume_ = false;
    }
  }

 private:
  void Apply() { buffer_->SetVolume(ClampVolume(own_ + master_)); }

  IDirectSoundBuffer8* buffer_;
  long own_ = DSBVOLUME_MAX;
  long master_;
  bool looping_ = false;
  bool held_ = false;
  bool resume_ = false;
};

// Copies the samples into the whole buffer; false when it cannot be locked.
bool Fill(IDirectSoundBuffer8* buffer, std::span<const uint8_t> samples) {
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  if (FAILED(buffer->Lock(0, 0, &first, &firstBytes, &second, &secondBytes, DSBLOCK_ENTIREBUFFER)))
    return false;
  const size_t head = std::min<size_t>(firstBytes, samples.size());
  std::memcpy(first, samples.data(), head);
  const size_t tail = std::min<size_t>(secondBytes, samples.size() - head);
  if (second && tail) std::memcpy(second, samples.data() + head, tail);
  buffer->Unlock(first, firstBytes, second, secondBytes);
  return true;
}

class SoundOutput final : public audio::AudioDevice, public VolumeTarget {
 public:
  bool Start(HWND host) {
    Shutdown();
    if (FAILED(DirectSoundCreate8(nullptr, &device_, nullptr))) return false;
    if (FAILED(device_->SetCooperativeLevel(host, DSSCL_NORMAL))) return Fail();
    DSBUFFERDESC desc = Description(kPrimaryFlags);
    if (FAILED(device_->CreateSoundBuffer(&desc, &primary_, nullptr))) return Fail();
    if (FAILED(primary_->Play(0, 0, DSBPLAY_LOOPING))) return Fail();
    return true;
  }

  void Stop() {
    if (!primary_) return;
    primary_->SetVolume(DSBVOLUME_MAX);
    primary_->Stop();
  }

  void Shutdown() {
    Release(primary_);
    Release(device_);
  }

  bool Running() const { return primary_ != nullptr; }

  std::shared_ptr<audio::SoundBuffer> CreateBuffer(const audio::PcmFormat& format,
                                                   std::span<const uint8_t> samples) override {
    if (!device_ || !IsPlayablePcm(format)) return nullptr;
    // Whole sample frames only; DirectSound takes sizes within its bounds.
    const size_t bytes = samples.size() - samples.size() % format.blockAlign;
    if (bytes < DSBSIZE_MIN || bytes > DSBSIZE_MAX) return nullptr;

    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSecond;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.nBlockAlign = format.blockAlign;
    wave.nAvgBytesPerSec = format.samplesPerSecond * format.blockAlign;
    DSBUFFERDESC desc = Description(kSoundFlags);
    desc.dwBufferBytes = static_cast<DWORD>(bytes);
    desc.lpwfxFormat = &wave;

    IDirectSoundBuffer* plain = nullptr;
    if (FAILED(device_->CreateSoundBuffer(&desc, &plain, nullptr))) return nullptr;
    IDirectSoundBuffer8* buffer = nullptr;
    const HRESULT hr =
        plain->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&buffer));
    plain->Release();
    if (FAILED(hr)) return nullptr;
    auto sound = std::make_shared<DirectSoundBuffer>(buffer, master_);
    // A buffer that cannot be filled would play noise: none instead.
    if (!Fill(buffer, samples.first(bytes))) return nullptr;
    sound->Hold(held_);
    std::erase_if(sounds_, [](const std::weak_ptr<DirectSoundBuffer>& w) { return w.expired(); });
    sounds_.push_back(sound);
    return sound;
  }

  void SetMasterVolume(long volume) override {
    master_ = ClampVolume(volume);
    ForEachSound([this](DirectSoundBuffer& b) { b.SetMaster(master_); });
  }

  void Hold(bool held) {
    held_ = held;
    ForEachSound([held](DirectSoundBuffer& b) { b.Hold(held); });
  }

  void SetVolume(int32_t hundredthsOfDecibel) override { SetMasterVolume(hundredthsOfDecibel); }

 private:
  bool Fail() {
    Shutdown();
    return false;
  }

  template <typename F>
  void ForEachSound(F f) {
    for (const auto& weak : sounds_) {
      if (auto sound = weak.lock()) f(*sound);
    }
  }

  IDirectSound8* device_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  long master_ = DSBVOLUME_MAX;
  bool held_ = false;
  std::vector<std::weak_ptr<DirectSoundBuffer>> sounds_;
};

SoundOutput& Output() {
  static SoundOutput output;
  return output;
}

}  // namespace

bool StartSoundOutput(HWND host) { return Output().Start(host); }

void StopSoundOutput() { Output().Stop(); }

void ReleaseSoundOutput() { Output().Shutdown(); }

void HoldSoundOutput(bool held) { Output().Hold(held); }

VolumeTarget* PrimarySoundBuffer() { return Output().Running() ? &Output() : nullptr; }

audio::AudioDevice* SoundDevice() { return Output().Running() ? &Output() : nullptr; }
