#pragma once
// Parts of the player that start-up, the window procedure and the frame loop
// call into.

#include <windows.h>

#include "host/settings.h"

// Notification-area icon, its popup menu and the menu commands.
void AddTrayIcon(HWND host);
void RemoveTrayIcon(HWND host);
void OnTrayNotify(HWND host, LPARAM mouseMessage);
void OnCommand(HWND host, WPARAM command);

// The modeless settings dialog; shown at once when `show` is set or the
// "Show dialog" setting asks for it.
bool CreateSettingsDialog(HWND host, bool show);

// DirectSound output for the scene's sounds.
void StartSoundOutput(HWND host);
// Sets the primary buffer to full volume and stops it.
void StopSoundOutput();
// The primary sound buffer's volume, or null while there is none.
VolumeTarget* PrimarySoundBuffer();

// The desktop icon layer that keeps the icons visible over the animation.
bool AttachDesktopIcons(HWND host);
void SyncIcons();
