/*
 * Turns stored settings into what the dialog shows, and the user's actions into changed settings.
 * The two Apply functions write to the store at once and return DialogEffects, which lists what is
 * left for the window side, such as reloading texts or applying the volume. No window is touched
 * here, so a returned effect does nothing until the caller carries it out.
 */
#include "host/dialog_texts.h"

#include "host/language.h"

DialogTexts ComposeDialogTexts(const UiStringLookup& lookup) {
  DialogTexts texts;
  texts.title = lookup(kDialogTitleString);
  for (const ControlString& c : kControlStrings)
    texts.controls.emplace_back(c.control, lookup(c.stringId));
  for (size_t i = 0; i < 3; ++i) {
    texts.tabs[i] = lookup(kTabStrings[i]);
    texts.priorities[i] = lookup(kPriorityStrings[i]);
    texts.positions[i] = lookup(kPositionStrings[i]);
  }
  // The labels come straight from the language table, not through `lookup`. `languages` has four
  // places, so that table must not grow beyond four without it.
  for (size_t i = 0; i < kUiLanguages.size(); ++i) texts.languages[i] = kUiLanguages[i].label;
  return texts;
}

// Valid entries run from 0 to count - 1: with three entries, 2 selects the last and 3 gives -1.
int SelectionFor(int value, int count) { return value >= 0 && value < count ? value : -1; }

DialogControlState ReadDialogControlState(SettingsStore& settings, bool iconsShown) {
  DialogControlState state;
  state.priority = SelectionFor(settings.SleepTime(), static_cast<int>(kPriorityStrings.size()));
  state.position =
      SelectionFor(settings.PicturePosition(), static_cast<int>(kPositionStrings.size()));
  state.language = SelectionFor(settings.LanguageIndex(), static_cast<int>(kUiLanguages.size()));
  state.volume = settings.SoundVolume();
  state.dontShowAtStart = !settings.ShowDialogAtStart();
  state.iconsShown = iconsShown;
  state.iconSmoothing = settings.IconSmoothing();
  state.muted = settings.IsMuted();
  state.autorun = settings.IsAutorunSet();
  return state;
}

DialogEffects ApplyDialogCommand(SettingsStore& settings, const DialogCommand& command) {
  namespace id = dialog_control;
  DialogEffects effects;
  // Set in advance and withdrawn only by the default case, so a combobox notification that makes
  // no choice still counts as handled.
  effects.handled = true;
  // A combobox acts only once a choice is made, not while its list is browsed;
  // a list without a selection changes nothing.
  const bool chosen = command.notification == kSelectionMade && command.selection >= 0;
  switch (command.control) {
    case id::kHide:
      effects.hide = true;
      break;
    case id::kMoreWallpapers:
      effects.openAddress = kMoreWallpapersAddressString;
      break;
    case id::kFaq:
      effects.openAddress = kFaqAddressString;
      break;
    case id::kAutorun:
      if (command.checked) {
        settings.SetAutorun();
      } else {
        settings.ClearAutorun();
      }
      break;
    case id::kDontShowAtStart:
      settings.WriteShowDialog(!command.checked);
      break;
    case id::kMute:
      // Toggles the stored value, whatever the box shows: the tray's refresh
      // keeps the two in step.
      settings.SetMuted(!settings.IsMuted());
      effects.applySoundVolume = true;
      break;
    case id::kShowIcons:
      effects.toggleIcons = true;
      break;
    case id::kIconSmoothing:
      settings.SetIconSmoothing(!settings.IconSmoothing());
      // Read after the toggle, so the filter matches the new setting: off becomes on and gives 2.
      effects.iconFilter = settings.IconSmoothing() ? 2 : 1;
      break;
    case id::kPriority:
      if (chosen) settings.SetSleepTime(command.selection);
      break;
    case id::kLanguage:
      if (chosen) {
        settings.SetLanguageIndex(command.selection);
        // The index is read back from the store, so the language in use follows the stored one.
        settings.SetUiLanguage(settings.LanguageIndex());
        effects.reloadTexts = true;
      }
      break;
    case id::kPosition:
      if (chosen) {
        settings.SetPicturePosition(command.selection);
        effects.picturePosition = settings.PicturePosition();
      }
      break;
    default:
      effects.handled = false;
      break;
  }
  return effects;
}

DialogEffects ApplyVolumeSlider(SettingsStore& settings, int position) {
  settings.SetSoundVolume(position);
  DialogEffects effects;
  effects.applySoundVolume = true;
  effects.handled = true;
  return effects;
}
