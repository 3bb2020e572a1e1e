#pragma once
// The shell's desktop icon view, which the host window lives in, and the
// older instance that may already live there.

#include <windows.h>

#include <vector>

#include "host/startup.h"

// "SHELLDLL_DefView" under "Progman", else under the first "WorkerW" holding
// one; null when there is none. Cached while the window stays valid.
HWND FindDesktopView();

std::vector<MonitorRecord> EnumerateMonitors();

// Posts WM_CLOSE to an older instance's host windows in the desktop view,
// then gives it time to go.
void CloseOlderInstance();
