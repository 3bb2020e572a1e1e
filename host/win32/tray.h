#pragma once
// The notification-area icon, its popup menu and the menu commands.

#include <windows.h>

void AddTrayIcon(HWND host);
void RemoveTrayIcon(HWND host);
void OnTrayNotify(HWND host, LPARAM mouseMessage);
void OnCommand(HWND host, WPARAM command);
// Opens an http or https address in the default browser; false when the
// address is refused or nothing could open it. Shared with the dialog.
bool OpenWebAddress(const wchar_t* address);
