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
// Legacy desktop: gives the shell's icon list beside the host window the
// regional style (or takes it away), and after giving it puts the host window
// below its siblings. Does nothing when there is no such list.
void SetRegionalIcons(HWND host, bool regional);
// Ends the layer: restores what it subclassed and lets the view go.
void DetachDesktopIcons();
