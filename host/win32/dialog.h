#pragma once
// The modeless settings dialog.

#include <windows.h>

// Shown at once when `show` is set or the "Show dialog" setting asks for it.
bool CreateSettingsDialog(HWND host, bool show);
// The dialog window while it exists, else null; the menu commands update
// its controls through it.
HWND SettingsDialogWindow();
