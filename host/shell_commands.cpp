/*
 * Maps tray menu commands to changes in the settings store and the command target. Where a command
 * changes a setting, the store is written first and then read back, so the target and an open
 * dialog show the value actually kept.
 */
#include "host/shell_commands.h"

bool OpensTrayMenu(int64_t mouseMessage) {
  return mouseMessage == 514 || mouseMessage == 517;  // WM_LBUTTONUP, WM_RBUTTONUP
}

TrayMenuChecks MenuChecks(SettingsStore& settings, bool iconsShown, int popupItemCount) {
  TrayMenuChecks checks;
  checks.picturePosition = settings.PicturePosition();
  // The mute state counts only for a popup of exactly seven items; any other count leaves the mark
  // off.
  checks.muteItem = popupItemCount == kMenuItemsWithMute && settings.IsMuted();
  checks.iconsShown = iconsShown;
  checks.iconSmoothing = settings.IconSmoothing();
  return checks;
}

namespace {

void SetPosition(int position, SettingsStore& settings, CommandTarget& target) {
  settings.SetPicturePosition(position);
  target.SetPicturePosition(settings.PicturePosition());
  if (target.HasDialog()) target.SelectDialogEntry(kDialogPictureCombo, settings.PicturePosition());
}

}  // namespace

bool RunTrayCommand(uint64_t wParam, SettingsStore& settings, CommandTarget& target) {
  switch (wParam) {
    case kCommandExit:
      target.CloseHost();
      return true;
    case kCommandMoreWallpapers:
      target.OpenAddressString(kMoreWallpapersAddressString);
      return true;
    case kCommandSettings:
      target.ShowSettingsDialog();
      return true;
    case kCommandShowIcons:
      target.ToggleIcons();
      // Asked after the toggle, so the box shows the resulting state.
      if (target.HasDialog()) target.SetDialogCheck(kDialogIconsCheck, target.IconsShown());
      return true;
    case kCommandMute:
      settings.SetMuted(!settings.IsMuted());
      // Applies volume and mute together, so unmuting brings back the stored volume.
      settings.ApplySoundVolume(target.Music(), target.PrimaryBuffer());
      if (target.HasDialog()) target.SetDialogCheck(kDialogMuteCheck, settings.IsMuted());
      return true;
    case kCommandIconSmoothing: {
      settings.SetIconSmoothing(!settings.IconSmoothing());
      const bool on = settings.IconSmoothing();
      target.SetIconFilter(on ? 2 : 1);
      if (target.HasDialog()) target.SetDialogCheck(kDialogSmoothingCheck, on);
      return true;
    }
    case kCommandStretch:
    case kCommandFit:
    case kCommandFill:
      // The three ids are consecutive and in the order of the stored positions: 40016 - 40014
      // gives 2, Fill.
      SetPosition(static_cast<int>(wParam - kCommandStretch), settings, target);
      return true;
    default:
      return false;
  }
}
