#pragma once
// The host window: a child of the desktop view that the scene is drawn into,
// and the messages it answers.

#include <windows.h>

#include "host/startup.h"

inline constexpr wchar_t kHostWindowClass[] = L"VrelManager";

inline constexpr UINT kTrayNotifyMessage = WM_USER + 1;
inline constexpr UINT kSuspendMessage = WM_USER + 2;
inline constexpr UINT kResumeMessage = WM_USER + 3;
inline constexpr UINT kMusicEventMessage = WM_APP;

bool RegisterHostWindowClass(HINSTANCE instance);

// Created at (0, 0) in the view with the size of `screen`, then raised above
// its siblings; null on failure.
HWND CreateHostWindow(HINSTANCE instance, HWND desktopView, const ScreenRect& screen);

// The "SysListView32" icon list beside the host window, with the regional
// style that lets a window below it show through (legacy desktop only).
bool SetIconListRegional(HWND host, bool regional);

// WM_USER+2: drops the scene, pauses, hides. WM_USER+3: the way back, with
// the embedded scene loaded and prepared again (black frames when it cannot
// be read).
void Suspend(HWND host);
void Resume(HWND host);
