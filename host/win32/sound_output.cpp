// DirectSound output for the scene's sounds.

#include "host/win32/sound_output.h"

#include <mmreg.h>
// dsound.h after windows.h and mmreg.h, which it builds on.
#include <dsound.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

class DirectSoundBuffer final : public audio::SoundBuffer {
 public:
  explicit DirectSoundBuffer(IDirectSoundBuffer8* buffer) : buffer_(buffer) {}
  ~DirectSoundBuffer() override { Release(buffer_); }
  DirectSoundBuffer(const DirectSoundBuffer&) = delete;
  DirectSoundBuffer& operator=(const DirectSoundBuffer&) = delete;

  void Play(bool loop) override { buffer_->Play(0, 0, loop ? DSBPLAY_LOOPING : 0); }
  void Stop() override { buffer_->Stop(); }
  void Rewind() override { buffer_->SetCurrentPosition(0); }
  bool IsPlaying() const override {
    DWORD status = 0;
    return SUCCEEDED(buffer_->GetStatus(&status)) && (status & DSBSTATUS_PLAYING) != 0;
  }
  void SetVolume(long volume) override { buffer_->SetVolume(ClampVolume(volume)); }
  void SetPan(long pan) override { buffer_->SetPan(ClampPan(pan)); }

 private:
  IDirectSoundBuffer8* buffer_;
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
    auto sound = std::make_shared<DirectSoundBuffer>(buffer);
    // A buffer that cannot be filled would play noise: none instead.
    if (!Fill(buffer, samples.first(bytes))) return nullptr;
    return sound;
  }

  void SetMasterVolume(long volume) override {
    if (primary_) primary_->SetVolume(ClampVolume(volume));
  }

  void SetVolume(int32_t hundredthsOfDecibel) override { SetMasterVolume(hundredthsOfDecibel); }

 private:
  bool Fail() {
    Shutdown();
    return false;
  }

  IDirectSound8* device_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
};

SoundOutput& Output() {
  static SoundOutput output;
  return output;
}

}  // namespace

bool StartSoundOutput(HWND host) { return Output().Start(host); }

void StopSoundOutput() { Output().Stop(); }

void ReleaseSoundOutput() { Output().Shutdown(); }

VolumeTarget* PrimarySoundBuffer() { return Output().Running() ? &Output() : nullptr; }

audio::AudioDevice* SoundDevice() { return Output().Running() ? &Output() : nullptr; }
