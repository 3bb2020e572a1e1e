/*
 * Keeps the user's choices in the registry behind a per-value cache and turns them into volumes, a
 * resource language and an autorun entry. The getters go through Get, which reads and corrects a
 * value once; the setters go through Set, which corrects, caches and writes it. A change made to
 * the key by another program after that first read therefore goes unseen for the rest of the run.
 */
#include "host/settings.h"

#include <algorithm>
#include <cstring>

#include "host/autorun.h"
#include "host/frame_pacer.h"
#include "host/language.h"

namespace {

// The span points at the caller's variable, so it may not outlive it.
std::span<const uint8_t> BytesOf(const int32_t& v) {
  return {reinterpret_cast<const uint8_t*>(&v), sizeof v};
}

int ClampVolume(int soundVolume) {
  return std::clamp(soundVolume, kSoundVolumeRange.min, kSoundVolumeRange.max);
}

long DeviceVolume(int32_t hundredthsOfDecibel) {
  return std::clamp<long>(hundredthsOfDecibel, audio::kSilence, audio::kFullVolume);
}

}  // namespace

void MusicPlayerVolume::SetVolume(int32_t hundredthsOfDecibel) {
  if (player_) player_->SetVolume(DeviceVolume(hundredthsOfDecibel));
}

void MasterVolume::SetVolume(int32_t hundredthsOfDecibel) {
  if (device_) device_->SetMasterVolume(DeviceVolume(hundredthsOfDecibel));
}

int32_t MusicVolume(int soundVolume, bool muted) {
  if (muted) return -10000;
  // The factor is the single-precision 0.4 widened to double, which keeps the
  // truncated result at exactly (v - 100) × 40 across 0..100.
  const double factor = static_cast<double>(0.4f);
  // At 50 this is (5000 - 10000) × 0.4, truncated to -2000. At 0 it is -4000, so zero volume is
  // still louder than mute's -10000.
  return static_cast<int32_t>((100.0 * ClampVolume(soundVolume) - 10000.0) * factor);
}

int32_t PrimaryBufferVolume(int soundVolume, bool muted) {
  return muted ? -10000 : 50 * ClampVolume(soundVolume) - 5000;
}

int32_t SettingsStore::ReadSetting(ds_string_view name, int32_t defaultValue) {
  auto data = registry_.QueryValue(kSettingsKey, name, sizeof(int32_t));
  if (!data) return defaultValue;
  int32_t value = 0;
  // The capacity passed above keeps the copy within `value`; shorter data leaves the remaining
  // bytes 0. The registry type is not checked.
  std::memcpy(&value, data->data(), data->size());
  return value;
}

void SettingsStore::WriteSetting(ds_string_view name, int32_t value) {
  registry_.SetValue(kSettingsKey, name, RegistryType::DWord, BytesOf(value));
}

// A stored volume of 150 becomes 100, a language of 7 becomes 0 (English) through `outside`, and a
// boolean of 5 becomes 1.
int32_t SettingsStore::InRange(const Cached& c, int32_t value) {
  if (c.boolean) return value != 0 ? 1 : 0;
  if (value >= c.range.min && value <= c.range.max) return value;
  return c.outside ? *c.outside : std::clamp(value, c.range.min, c.range.max);
}

int32_t SettingsStore::Get(Cached& c) {
  if (!c.loaded) {
    // Only the cache is corrected; reading never writes to the registry.
    c.value = InRange(c, ReadSetting(c.name, c.defaultValue));
    c.loaded = true;
  }
  return c.value;
}

void SettingsStore::Set(Cached& c, int32_t value) {
  // Marks the value as loaded first; otherwise the next Get would read the registry over the new
  // value, losing it if the write had failed.
  Get(c);
  c.value = InRange(c, value);
  WriteSetting(c.name, c.value);
}

int SettingsStore::FrameInterval() { return FrameIntervalForSleepTime(SleepTime()); }

bool SettingsStore::LoadSettings() {
  if (!registry_.CreateKey(kSettingsKey)) return false;
  if (auto data = registry_.QueryValue(kSettingsKey, kShowDialogName, sizeof(int32_t))) {
    // Cleared because the data may be shorter than four bytes; a missing value keeps the default
    // of 1.
    showDialogAtStart_ = 0;
    std::memcpy(&showDialogAtStart_, data->data(), data->size());
  }
  // Decided by whether the autorun value names this program, not by how this run was started.
  if (!IsAutorunSet()) environment_.MinimizeAllWindows();
  // Storing the choice at once replaces -1, so later starts keep it even if the system language
  // changes.
  if (LanguageIndex() == -1) {
    SetLanguageIndex(LanguageIndexForSystem(environment_.SystemDefaultLanguage()));
  }
  SetUiLanguage(LanguageIndex());
  return true;
}

bool SettingsStore::IsAutorunSet() {
  if (!registry_.CreateKey(kRunKey)) return false;
  auto data = registry_.QueryValue(kRunKey, kAutorunValueName, kAutorunValueCapacity);
  if (!data) return false;
  ds_string value;
  // Joins byte pairs, low byte first. The data may lack a terminating null, and an odd last byte
  // is ignored.
  for (size_t i = 0; i + 1 < data->size(); i += 2) {
    const auto unit = static_cast<char16_t>((*data)[i] | ((*data)[i + 1] << 8));
    if (unit == 0) break;
    value.push_back(unit);
  }
  return AutorunNamesProgram(value, environment_.ExecutablePath());
}

void SettingsStore::SetAutorun() {
  const ds_string text = AutorunCommand(environment_.ExecutablePath());
  std::vector<uint8_t> bytes((text.size() + 1) * 2, 0);  // with the terminating null
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  registry_.SetValue(kRunKey, kAutorunValueName, RegistryType::String, bytes);
}

void SettingsStore::ClearAutorun() { registry_.DeleteValue(kRunKey, kAutorunValueName); }

void SettingsStore::SetUiLanguage(int languageIndex) {
  // The `::` selects the free function; the member of the same name would hide it.
  uiLanguage_ = ::UiLanguageId(languageIndex);
}

void SettingsStore::WriteShowDialog(bool show) {
  showDialogAtStart_ = show ? 1 : 0;
  WriteSetting(kShowDialogName, showDialogAtStart_);
}

void SettingsStore::ApplySoundVolume(VolumeTarget* music, VolumeTarget* primaryBuffer) {
  const int volume = SoundVolume();
  const bool muted = IsMuted();
  if (music) music->SetVolume(MusicVolume(volume, muted));
  if (primaryBuffer) primaryBuffer->SetVolume(PrimaryBufferVolume(volume, muted));
}

void SettingsStore::ApplySoundVolumeTo(audio::MusicPlayer* player, audio::AudioDevice* device) {
  MusicPlayerVolume music(player);
  MasterVolume master(device);
  // Both adapters are passed even around a null player or device, since their own checks then drop
  // the call.
  ApplySoundVolume(&music, &master);
}
