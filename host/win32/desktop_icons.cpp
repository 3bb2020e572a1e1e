// The desktop icon layer that keeps the icons visible over the animation.
// Not in the player yet: each entry point does nothing, so that start-up,
// frames and teardown already run in their final order.

#include "host/win32/desktop_icons.h"

bool AttachDesktopIcons(HWND) { return false; }
void SyncIcons() {}
bool IconsShown() { return true; }
void ToggleIcons() {}
void RefreshIconTexture() {}
void DetachDesktopIcons() {}
