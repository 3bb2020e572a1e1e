#pragma once
// The stand-in shell's desktop: Wine's own view of the desktop folder (a
// "SHELLDLL_DefView" holding a real comctl32 "SysListView32"), hosted in a
// stand-in "Progman" or "WorkerW", with files placed at known positions.

#include <windows.h>

#include <string>
#include <vector>

struct IconPlacement {
  std::wstring name;  // a file created in the desktop folder
  int x = 0, y = 0;   // its item's position in the list
};

struct DesktopOptions {
  std::vector<IconPlacement> places;
  bool hideIcons = false;  // the list is hidden, as when the user hides the icons
};

// Parses "NAME=X,Y"; false when it is not of that form.
bool ParsePlacement(const char* text, IconPlacement& out);

// Creates the placed files, the folder view in `parent` (filling w x h) and
// moves the placed items. Returns the view window, or null on failure.
HWND CreateDesktopStandin(HWND parent, int w, int h, const DesktopOptions& options);

// Lets the view go (before its parent is destroyed).
void DestroyDesktopStandin();
