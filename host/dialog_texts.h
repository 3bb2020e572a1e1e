#pragma once
// The settings dialog without its windows: which string of the string table
// goes on which control, what each control shows of the stored settings, and
// what a click, a choice or the volume slider changes in them. The Windows
// dialog only moves these values in and out of its controls.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "common/ds_string.h"
#include "host/settings.h"

// Dialog resources: the main window and its three tab pages.
inline constexpr int kSettingsDialogId = 108;
inline constexpr int kAnimationPageId = 113;
inline constexpr int kIconsPageId = 114;
inline constexpr int kSoundPageId = 115;

// Control ids.
namespace dialog_control {
inline constexpr int kHide = 2;  // IDCANCEL: also the close box
inline constexpr int kMoreWallpapers = 1004;
inline constexpr int kFaq = 1005;
inline constexpr int kAutorun = 1007;
inline constexpr int kDontShowAtStart = 1009;
inline constexpr int kMute = 1016;
inline constexpr int kShowIcons = 1017;
inline constexpr int kIconSmoothing = 1018;
inline constexpr int kVolume = 1020;
inline constexpr int kPriority = 1022;
inline constexpr int kVolumeLabel = 1023;
inline constexpr int kLanguage = 1024;
inline constexpr int kTabs = 1025;
inline constexpr int kLanguageLabel = 1028;
inline constexpr int kPriorityLabel = 1029;
inline constexpr int kNotice = 1030;
inline constexpr int kPositionLabel = 1031;
inline constexpr int kPosition = 1032;
}  // namespace dialog_control

// The web addresses the two buttons open (English table only; every language
// reaches them through the fallback).
inline constexpr unsigned kMoreWallpapersAddressString = 3;
inline constexpr unsigned kFaqAddressString = 5;

struct ControlString {
  int control;
  unsigned stringId;
};

inline constexpr unsigned kDialogTitleString = 300;
// Labels, checkboxes and buttons, each with the one string it shows.
inline constexpr std::array<ControlString, 13> kControlStrings = {{
    {dialog_control::kPriorityLabel, 306},
    {dialog_control::kDontShowAtStart, 308},
    {dialog_control::kShowIcons, 309},
    {dialog_control::kIconSmoothing, 310},
    {dialog_control::kAutorun, 311},
    {dialog_control::kLanguageLabel, 312},
    {dialog_control::kMoreWallpapers, 313},
    {dialog_control::kFaq, 314},
    {dialog_control::kHide, 315},
    {dialog_control::kNotice, 319},
    {dialog_control::kPositionLabel, 320},
    {dialog_control::kVolumeLabel, 325},
    {dialog_control::kMute, 326},
}};
// Tabs Animation, Icons, Sound; the entries of the two translated comboboxes.
inline constexpr std::array<unsigned, 3> kTabStrings = {304, 305, 324};
inline constexpr std::array<unsigned, 3> kPriorityStrings = {316, 317, 318};
inline constexpr std::array<unsigned, 3> kPositionStrings = {321, 322, 323};

// The string with that id in the current user-interface language.
using UiStringLookup = std::function<ds_string(unsigned id)>;

// Every localised text of the dialog, in one language.
struct DialogTexts {
  ds_string title;
  std::vector<std::pair<int, ds_string>> controls;  // control id, text
  std::array<ds_string, 3> tabs, priorities, positions;
  std::array<ds_string, 4> languages;  // never translated
};
DialogTexts ComposeDialogTexts(const UiStringLookup& lookup);

// What the controls show of the stored settings. A selection is -1 where
// the stored value has no entry.
struct DialogControlState {
  int priority = -1;
  int position = -1;
  int language = -1;
  int volume = 0;  // trackbar position, 0 to 100
  bool dontShowAtStart = false;
  bool iconsShown = false;
  bool iconSmoothing = false;
  bool muted = false;
  bool autorun = false;
};
DialogControlState ReadDialogControlState(SettingsStore& settings, bool iconsShown);

// The entry a stored value selects in a list of `count` entries, or -1.
int SelectionFor(int value, int count);

// A control's notification as the dialog received it: WM_COMMAND's words and
// what the control shows after the user acted on it.
struct DialogCommand {
  int control = 0;
  int notification = 0;
  bool checked = false;  // a checkbox's new state
  int selection = -1;    // a combobox's chosen entry
};
// The combobox notification a choice acts on (CBN_SELENDOK).
inline constexpr int kSelectionMade = 9;

// What the window side must do after the settings were changed.
struct DialogEffects {
  bool hide = false;
  unsigned openAddress = 0;  // string id of the address to open, 0: none
  bool toggleIcons = false;
  bool applySoundVolume = false;
  std::optional<int> iconFilter;       // 1 point, 2 linear
  std::optional<int> picturePosition;  // for the render host and the scene root
  bool reloadTexts = false;            // the language changed
  bool handled = false;                // the command belonged to a control
};
// Changes the settings for a command; the frame interval follows the stored
// "Sleep time" by itself.
DialogEffects ApplyDialogCommand(SettingsStore& settings, const DialogCommand& command);
// The volume slider moved to `position`.
DialogEffects ApplyVolumeSlider(SettingsStore& settings, int position);
