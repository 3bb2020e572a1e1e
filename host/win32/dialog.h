#pragma once
// The modeless settings dialog.

#include <windows.h>

// Shown at once when `show` is set or the "Show dialog" setting asks for it.
bool CreateSettingsDialog(HWND host, bool show);
// The dialog window while it exists, else null; the menu commands update
// its controls through it.
HWND SettingsDialogWindow();
// The control with that id on the dialog or on one of its tab pages (most
// controls live on a page, where GetDlgItem of the dialog does not find
// them); null while there is no dialog.
HWND FindDialogControl(int control);
// Sets one control from the settings as they stand, so an open dialog
// follows a change made elsewhere (the tray menu): the picture position list
// (1032) and the checkboxes for icon smoothing (1018), "Don't show this at
// startup" (1009), desktop icons shown (1017) and mute (1016). Does nothing
// for other ids or while there is no dialog.
void RefreshDialogControl(int control);
