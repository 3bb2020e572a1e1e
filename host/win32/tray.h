#pragma once
// The notification-area icon, its popup menu and the menu commands.

#include <windows.h>

void AddTrayIcon(HWND host);
void RemoveTrayIcon(HWND host);
void OnTrayNotify(HWND host, LPARAM mouseMessage);
void OnCommand(HWND host, WPARAM command);
