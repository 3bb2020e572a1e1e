#pragma once
// Process-wide state of the player: one of each, made before the entry
// routine runs and gone after it returns.

#include <windows.h>

#include <vector>

#include "host/frame_pacer.h"
#include "host/startup.h"

struct HostProcess {
  HINSTANCE instance = nullptr;
  HWND window = nullptr;                // the "VrelManager" child of the desktop view
  HWND desktopView = nullptr;           // cached while it is still a window
  std::vector<MonitorRecord> monitors;  // enumerated once at process start
  FramePacer pacer;
  // An exception left a message handler: the loop ends and the process fails.
  bool failed = false;
};

HostProcess& Host();

// Windows XP keeps the icons visible through a regional list view; later
// versions through the player's own icon layer. Read once.
bool IsLegacyDesktop();
