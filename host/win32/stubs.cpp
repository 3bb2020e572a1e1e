// Entry points whose subsystems are not in the player yet; each does nothing
// so that start-up, frames and teardown run in their final order already.

#include "host/win32/stubs.h"

// Filled by the tray icon: Shell_NotifyIcon add with the balloon texts.
void AddTrayIcon(HWND) {}
// Filled by the tray icon: Shell_NotifyIcon delete of icon 1025.
void RemoveTrayIcon(HWND) {}
// Filled by the tray icon: popup menu 102 on left or right button up.
void OnTrayNotify(HWND, LPARAM) {}
// Filled by the tray commands: exit, settings, icons, picture position, web address.
void OnCommand(HWND, WPARAM) {}

// Filled by the settings dialog: dialog 108 with its three pages.
bool CreateSettingsDialog(HWND, bool) { return true; }

// Filled by the sound output: DirectSound device and primary buffer on the host window.
void StartSoundOutput(HWND) {}
// Filled by the sound output: primary buffer volume 0, then stop.
void StopSoundOutput() {}
// Filled by the sound output: the primary buffer's volume control.
VolumeTarget* PrimarySoundBuffer() { return nullptr; }

// Filled by the desktop icon layer: hosts the desktop folder view in the host window.
bool AttachDesktopIcons(HWND) { return false; }
// Filled by the desktop icon layer: its per-frame step.
void SyncIcons() {}
