#pragma once
// What the tray icon's menu commands do, apart from the windows they come
// from: the settings they change, the render host values they set and the
// settings dialog controls they keep in step. The Windows side supplies a
// CommandTarget; tests supply their own.

#include <cstdint>

#include "host/settings.h"

// The notification-area icon and its callback message (WM_USER+1).
inline constexpr unsigned kTrayIconId = 1025;
inline constexpr unsigned kTrayCallbackMessage = 0x0400 + 1;
// Flags of the icon record: message, icon, tip and balloon.
inline constexpr unsigned kTrayIconFlags = 0x17;
inline constexpr unsigned kTrayIconResource = 101;
inline constexpr unsigned kTrayMenuResource = 102;

// String ids.
inline constexpr unsigned kMoreWallpapersAddressString = 3;
inline constexpr unsigned kFaqAddressString = 5;
inline constexpr unsigned kBalloonTextString = 301;
inline constexpr unsigned kBalloonTitleString = 302;
inline constexpr unsigned kTrayTipString = 303;

// Menu commands (WM_COMMAND ids).
inline constexpr uint32_t kCommandExit = 40001;
inline constexpr uint32_t kCommandMoreWallpapers = 40006;
inline constexpr uint32_t kCommandSettings = 40008;
inline constexpr uint32_t kCommandShowIcons = 40009;
inline constexpr uint32_t kCommandMute = 40010;
inline constexpr uint32_t kCommandIconSmoothing = 40012;
inline constexpr uint32_t kCommandStretch = 40014;
inline constexpr uint32_t kCommandFit = 40015;
inline constexpr uint32_t kCommandFill = 40016;

// Settings dialog controls the commands keep in step.
inline constexpr int kDialogMuteCheck = 1016;
inline constexpr int kDialogIconsCheck = 1017;
inline constexpr int kDialogSmoothingCheck = 1018;
inline constexpr int kDialogPictureCombo = 1032;

// Positions in the popup (menu 102, popup 0).
inline constexpr int kMenuIconsPosition = 1;
inline constexpr int kMenuPicturePosition = 2;
inline constexpr int kMenuMutePosition = 3;  // only in a seven-item variant
inline constexpr int kMenuItemsWithMute = 7;

// Left or right button up on the icon opens the menu; nothing else does.
bool OpensTrayMenu(int64_t mouseMessage);

// The check marks the popup shows for the stored settings.
struct TrayMenuChecks {
  int picturePosition = 0;     // the checked item of the picture-position submenu
  bool muteItem = false;       // item 3 of the popup, only when it has seven items
  bool iconsShown = false;     // icons submenu item 0
  bool iconSmoothing = false;  // icons submenu item 1
};
TrayMenuChecks MenuChecks(SettingsStore& settings, bool iconsShown, int popupItemCount);

// What the commands act on besides the settings store.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // Asks the host window to close (the program ends through its teardown).
  virtual void CloseHost() = 0;
  // Opens the web address held by that string resource.
  virtual void OpenAddressString(unsigned stringId) = 0;
  // Shows the settings dialog, creating it when there is none.
  virtual void ShowSettingsDialog() = 0;
  virtual bool IconsShown() = 0;
  virtual void ToggleIcons() = 0;
  // The volume targets that exist now (null when not).
  virtual VolumeTarget* Music() = 0;
  virtual VolumeTarget* PrimaryBuffer() = 0;
  // The render host's icon overlay filter: 1 point, 2 linear.
  virtual void SetIconFilter(int filter) = 0;
  // The render host's picture position, passed on to the scene root.
  virtual void SetPicturePosition(int position) = 0;
  // The dialog controls, only called while HasDialog() is true.
  virtual bool HasDialog() = 0;
  virtual void SetDialogCheck(int control, bool checked) = 0;
  virtual void SelectDialogEntry(int control, int index) = 0;
};

// Carries out the command with that WM_COMMAND wParam; false (and nothing
// done) for any value outside the command table, a non-zero high word
// included.
bool RunTrayCommand(uint64_t wParam, SettingsStore& settings, CommandTarget& target);
