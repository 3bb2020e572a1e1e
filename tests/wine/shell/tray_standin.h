#pragma once
// The stand-in shell's taskbar "Shell_TrayWnd": Wine's Shell_NotifyIconW
// sends every icon record to it, and it logs each one and can act as the
// user by sending an icon's mouse notification back to its window.

#include <windows.h>

// Posted to the taskbar (by another program, e.g. the probe) with a mouse
// message such as WM_RBUTTONUP (517) in lParam: the taskbar posts that
// notification, as the last added icon's callback message, to its window.
inline constexpr wchar_t kTrayClickMessageName[] = L"PellucideTrayClick";

using TrayLogLine = void (*)(const char* line);

// Creates the top-most taskbar window. Icon records and clicks are logged
// through `log` as lines
//   tray add|modify|delete|version id=N flags=0xF callback=N window=0xH
//        tip="..." info="..." title="..." timeout=N infoflags=0xF icon=WxH bytes=N
//   tray click MOUSE id=N callback=N        (or "tray click MOUSE none")
// every other message goes to `fallback`.
HWND CreateTrayStandIn(WNDPROC fallback, TrayLogLine log, int width, int height);
