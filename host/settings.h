#pragma once
// The user's choices between runs, kept in the per-user registry: read
// lazily, cached for the life of the process, written through at once.

#include <cstdint>
#include <optional>

#include "audio/audio.h"
#include "common/ds_string.h"
#include "host/frame_pacer.h"
#include "host/registry.h"

inline constexpr ds_string_view kSettingsKey = u"Software\\Morvanta\\Pellucide\\";

// Value names, all REG_DWORD. The quote characters belong to the first six.
inline constexpr ds_string_view kSleepTimeName = u"\"Sleep time\"";
inline constexpr ds_string_view kPicturePositionName = u"\"PicPos\"";
inline constexpr ds_string_view kSoundVolumeName = u"\"Sound Volume\"";
inline constexpr ds_string_view kMuteName = u"\"Mute\"";
inline constexpr ds_string_view kLanguageName = u"\"Language\"";
inline constexpr ds_string_view kIconSmoothingName = u"\"Icon smoothing\"";
inline constexpr ds_string_view kShowDialogName = u"Show dialog";

// The values the settings dialog offers. Another program may store anything
// under the key: a value outside its range is taken as the nearest end, but a
// language outside the table as English (the texts fall back to English anyway).
struct SettingRange {
  int32_t min, max;
};
inline constexpr SettingRange kSleepTimeRange{kSleepTimeHigh, kSleepTimeLow};
inline constexpr SettingRange kPicturePositionRange{0, 2};  // Stretch, Fit, Fill
inline constexpr SettingRange kSoundVolumeRange{0, 100};    // percent
inline constexpr SettingRange kLanguageRange{-1, 3};        // -1: not chosen yet
inline constexpr int32_t kEnglishIndex = 0;

// What the settings need from the system besides the registry.
class SettingsEnvironment {
 public:
  virtual ~SettingsEnvironment() = default;
  virtual ds_string ExecutablePath() = 0;
  virtual uint16_t SystemDefaultLanguage() = 0;
  // Asks the taskbar to minimise every window (a start by hand shows the desktop).
  virtual void MinimizeAllWindows() = 0;
};

// Something whose volume the sound settings drive, in hundredths of a decibel.
class VolumeTarget {
 public:
  virtual ~VolumeTarget() = default;
  virtual void SetVolume(int32_t hundredthsOfDecibel) = 0;
};

// The sound output as volume targets: the music player's volume and the
// audio device's master (primary buffer) volume, held within what they take
// (-10000..0). A null player or device is left alone.
class MusicPlayerVolume final : public VolumeTarget {
 public:
  explicit MusicPlayerVolume(audio::MusicPlayer* player) : player_(player) {}
  void SetVolume(int32_t hundredthsOfDecibel) override;

 private:
  audio::MusicPlayer* player_;
};

class MasterVolume final : public VolumeTarget {
 public:
  explicit MasterVolume(audio::AudioDevice* device) : device_(device) {}
  void SetVolume(int32_t hundredthsOfDecibel) override;

 private:
  audio::AudioDevice* device_;
};

// Background music: silent (-10000) when muted, else (v - 100) × 40.
// Both take a volume outside 0..100 as the nearest end.
int32_t MusicVolume(int soundVolume, bool muted);
// Primary sound buffer: silent (-10000) when muted, else 50 × v - 5000.
int32_t PrimaryBufferVolume(int soundVolume, bool muted);

class SettingsStore {
 public:
  SettingsStore(Registry& registry, SettingsEnvironment& environment)
      : registry_(registry), environment_(environment) {}

  // One value under the settings key; the default when it cannot be read
  // into 4 bytes.
  int32_t ReadSetting(ds_string_view name, int32_t defaultValue);
  // Errors are ignored.
  void WriteSetting(ds_string_view name, int32_t value);

  // Always within their ranges (above); "Mute" and "Icon smoothing" count as
  // set when non-zero. Setters store a value outside its range as it would be read.
  int SleepTime() { return Get(sleepTime_); }
  int PicturePosition() { return Get(picturePosition_); }
  int SoundVolume() { return Get(soundVolume_); }
  bool IsMuted() { return Get(mute_) != 0; }
  int LanguageIndex() { return Get(language_); }
  bool IconSmoothing() { return Get(iconSmoothing_) != 0; }

  void SetSleepTime(int value) { Set(sleepTime_, value); }
  void SetPicturePosition(int value) { Set(picturePosition_, value); }
  void SetSoundVolume(int value) { Set(soundVolume_, value); }
  void SetMuted(bool muted) { Set(mute_, muted ? 1 : 0); }
  void SetLanguageIndex(int value) { Set(language_, value); }
  void SetIconSmoothing(bool on) { Set(iconSmoothing_, on ? 1 : 0); }

  // Milliseconds between frames for the stored "Sleep time".
  int FrameInterval();

  // Start-up: creates the key, reads "Show dialog", minimises all windows
  // unless started through autorun, picks the language on a first start.
  // False when the settings key cannot be opened or created.
  bool LoadSettings();

  bool IsAutorunSet();
  void SetAutorun();
  void ClearAutorun();

  void SetUiLanguage(int languageIndex);
  uint16_t UiLanguageId() const { return uiLanguage_; }

  bool ShowDialogAtStart() const { return showDialogAtStart_ != 0; }
  // The settings dialog's "Don't show this at startup": written straight to
  // the key, not cached beyond this flag.
  void WriteShowDialog(bool show);

  // Applies volume and mute to each target that exists.
  void ApplySoundVolume(VolumeTarget* music, VolumeTarget* primaryBuffer);
  // The same to the sound output: the player's volume and the device's master volume.
  void ApplySoundVolumeTo(audio::MusicPlayer* player, audio::AudioDevice* device);

 private:
  struct Cached {
    ds_string_view name;
    int32_t defaultValue;
    SettingRange range;
    bool boolean = false;  // any non-zero value is kept as 1
    std::optional<int32_t>
        outside{};  // what a value outside the range reads as, if not its nearest end
    bool loaded = false;
    int32_t value = 0;
  };

  static int32_t InRange(const Cached& c, int32_t value);
  int32_t Get(Cached& c);
  void Set(Cached& c, int32_t value);

  Registry& registry_;
  SettingsEnvironment& environment_;
  Cached sleepTime_{kSleepTimeName, 1, kSleepTimeRange};
  Cached picturePosition_{kPicturePositionName, 2, kPicturePositionRange};
  Cached soundVolume_{kSoundVolumeName, 100, kSoundVolumeRange};
  Cached mute_{kMuteName, 1, {0, 1}, true};
  Cached language_{kLanguageName, -1, kLanguageRange, false, kEnglishIndex};
  Cached iconSmoothing_{kIconSmoothingName, 0, {0, 1}, true};
  int32_t showDialogAtStart_ = 1;
  uint16_t uiLanguage_ = 1033;
};
