#pragma once
// The desktop icon layer that keeps the icons visible over the animation.

#include <windows.h>

// Hosts the desktop folder view in the host window.
bool AttachDesktopIcons(HWND host);
// The layer's per-frame step.
void SyncIcons();
// Whether the desktop icons are shown (over the animation).
bool IconsShown();
// Hides shown icons, shows hidden ones.
void ToggleIcons();
// Repaints the icon texture from the second view.
void RefreshIconTexture();
// Ends the layer: restores what it subclassed and lets the view go.
void DetachDesktopIcons();
