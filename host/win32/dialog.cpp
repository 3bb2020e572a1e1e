// The modeless settings dialog.
// Not in the player yet: each entry point does nothing, so that start-up,
// frames and teardown already run in their final order.

#include "host/win32/dialog.h"

// Dialog 108 with its three pages.
bool CreateSettingsDialog(HWND, bool) { return true; }
HWND SettingsDialogWindow() { return nullptr; }
