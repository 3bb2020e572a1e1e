// The notification-area icon, its popup menu and the menu commands.
// Not in the player yet: each entry point does nothing, so that start-up,
// frames and teardown already run in their final order.

#include "host/win32/tray.h"

#include "host/win32/desktop_icons.h"
#include "host/win32/scene_runner.h"
#include "host/win32/system_settings.h"

// Shell_NotifyIcon add with the balloon texts.
void AddTrayIcon(HWND) {}
// Shell_NotifyIcon delete of icon 1025.
void RemoveTrayIcon(HWND) {}
// Popup menu 102 on left or right button up.
void OnTrayNotify(HWND, LPARAM) {}
// Exit, settings, icons, picture position, web addresses.
void OnCommand(HWND, WPARAM command) {
  switch (LOWORD(command)) {
    case 40009:
      ToggleIcons();
      break;
    case 40012: {
      SettingsStore& settings = Settings();
      settings.SetIconSmoothing(!settings.IconSmoothing());
      Scene().SetIconFilter(settings.IconSmoothing() ? 2 : 1);
      break;
    }
    default:
      break;
  }
}
bool OpenWebAddress(const wchar_t*) { return false; }
