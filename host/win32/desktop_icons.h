#pragma once
// The desktop icon layer that keeps the icons visible over the animation.

#include <windows.h>

// Hosts the desktop folder view in the host window.
bool AttachDesktopIcons(HWND host);
// The layer's per-frame step.
void SyncIcons();
