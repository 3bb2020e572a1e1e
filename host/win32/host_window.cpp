#include "host/win32/host_window.h"

#include <commctrl.h>

#include "host/win32/desktop_icons.h"
#include "host/win32/frame_loop.h"
#include "host/win32/host_process.h"
#include "host/win32/scene_runner.h"
#include "host/win32/sound_output.h"
#include "host/win32/system_settings.h"
#include "host/win32/tray.h"
#include "host/win32/visibility_watch.h"

namespace {

// Teardown step shared with suspend: the scene goes, the icon view is restored.
void ReleaseScene(HWND host) {
  Scene().DeleteRoot();
  if (IsLegacyDesktop()) SetIconListRegional(host, false);
}

// Start-up's scene steps again, on the device that stayed: the embedded
// document, then the stored picture position, icon filter and volume. A
// document that cannot be read leaves the scene out and the frames black;
// the player goes on running (no message box over the desktop).
void LoadSceneAgain() {
  SceneRunner& scene = Scene();
  if (scene.HasRoot()) return;  // resumed without a suspend: the scene plays on
  try {
    SettingsStore& settings = Settings();
    scene.LoadAgainAndPrepare(Host().instance);
    scene.SetPicturePosition(settings.PicturePosition());
    scene.SetIconFilter(settings.IconSmoothing() ? 2 : 1);
    settings.ApplySoundVolume(scene.Music(), PrimarySoundBuffer());
  } catch (...) {
    scene.DeleteRoot();
  }
}

LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      // The second view is a child of this window: let it go while it exists.
      DetachDesktopIcons();
      StopSoundOutput();
      ReleaseScene(hwnd);
      RemoveTrayIcon(hwnd);
      PostQuitMessage(0);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      Scene().RenderFrame();
      return 1;
    }
    case WM_COMMAND:
      OnCommand(hwnd, wParam);
      return 0;
    case WM_TIMER:
      // A tick queued before the frames were held must not start them again.
      if (FramesHeldForVisibility()) {
        KillTimer(hwnd, 1);
        return 0;
      }
      ArmFrameTimer(hwnd);
      FrameStep(hwnd);
      return 0;
    case kTrayNotifyMessage:
      OnTrayNotify(hwnd, lParam);
      return 0;
    case kSuspendMessage:
      Suspend(hwnd);
      return 0;
    case kResumeMessage:
      Resume(hwnd);
      return 0;
    case kMusicEventMessage:
      Scene().OnMusicEvent();
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Exceptions must not unwind through the system's dispatch code: the loop
  // ends instead and the process fails.
  try {
    return HandleMessage(hwnd, msg, wParam, lParam);
  } catch (...) {
    Host().failed = true;
    PostQuitMessage(1);
    return 0;
  }
}

}  // namespace

bool RegisterHostWindowClass(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HostWindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  wc.lpszClassName = kHostWindowClass;
  return RegisterClassExW(&wc) != 0;
}

HWND CreateHostWindow(HINSTANCE instance, HWND desktopView, const ScreenRect& screen) {
  const DWORD style = IsLegacyDesktop() ? WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN : WS_CHILD;
  HWND hwnd =
      CreateWindowExW(WS_EX_LEFT, kHostWindowClass, kHostWindowClass, style, 0, 0, screen.Width(),
                      screen.Height(), desktopView, nullptr, instance, nullptr);
  if (hwnd) SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  return hwnd;
}

bool SetIconListRegional(HWND host, bool regional) {
  HWND list = FindWindowExW(GetParent(host), nullptr, L"SysListView32", nullptr);
  if (!list) return false;
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_REGIONAL, regional ? LVS_EX_REGIONAL : 0);
  return true;
}

void Suspend(HWND host) {
  OnUserSuspend(true);
  ReleaseScene(host);
  Scene().Pause(true);
  RemoveTrayIcon(host);
  ShowWindow(host, SW_HIDE);
}

void Resume(HWND host) {
  // Loaded before the clock runs again, so the first frame has the scene.
  LoadSceneAgain();
  Scene().Pause(false);
  if (IsLegacyDesktop()) {
    SetIconListRegional(host, true);
    SetWindowPos(host, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
  AddTrayIcon(host);
  ShowWindow(host, SW_SHOW);
  OnUserSuspend(false);  // held again at once if nobody can see the wallpaper
}
