// The player's entry: optional delay, single instance, host window in the
// desktop view, bring-up in a fixed order, then the frame loop.

#include <windows.h>
// GDI+ after windows.h, which it builds on.
#include <gdiplus.h>
#include <ole2.h>

#include "host/settings.h"
#include "host/startup.h"
#include "host/win32/desktop_icons.h"
#include "host/win32/desktop_view.h"
#include "host/win32/dialog.h"
#include "host/win32/frame_loop.h"
#include "host/win32/host_process.h"
#include "host/win32/host_window.h"
#include "host/win32/scene_runner.h"
#include "host/win32/sound_output.h"
#include "host/win32/system_settings.h"
#include "host/win32/tray.h"
#include "host/win32/visibility_watch.h"
#include "host/win32/wide.h"

namespace {

// Settings, sound, icon layer, scene and device, dialog, tray, timer. Any
// exception (a damaged scene document above all) is reported and ends the
// start; other failures end it silently.
bool BringUp(HINSTANCE instance, HWND host) {
  try {
    SettingsStore& settings = Settings();
    if (!settings.LoadSettings()) return false;
    StartSoundOutput(host);
    if (!IsLegacyDesktop()) {
      OleInitialize(nullptr);
      AttachDesktopIcons(host);  // the player runs without icons if this fails
      ShowWindow(host, SW_SHOW);
    }

    SceneRunner& scene = Scene();
    if (!scene.Initialize(host)) return false;
    scene.LoadAndPrepare(instance);
    scene.SetPicturePosition(settings.PicturePosition());
    scene.SetIconFilter(settings.IconSmoothing() ? 2 : 1);
    settings.ApplySoundVolume(scene.Music(), PrimarySoundBuffer());
    ShowWindow(host, SW_SHOW);
    if (IsLegacyDesktop()) {
      if (!SetIconListRegional(host, true)) return false;
      SetWindowPos(host, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }

    CreateSettingsDialog(host, false);
    AddTrayIcon(host);
    ArmFrameTimer(host);
    StartVisibilityWatch(instance, host);
    return true;
  } catch (...) {
    MessageBoxW(nullptr, L"Cannot open file: Wrong file format.", L"Quorvel", MB_OK | MB_ICONERROR);
    return false;
  }
}

// Everything up to the frame loop; false means give up.
bool StartUp(HostProcess& process) {
  CloseOlderInstance();

  if (!RegisterHostWindowClass(process.instance)) return false;
  HWND view = FindDesktopView();
  if (!view) return false;
  RECT viewRect{};
  GetWindowRect(view, &viewRect);
  const ScreenRect screen = HostScreenRect(
      process.monitors, {viewRect.left, viewRect.top, viewRect.right, viewRect.bottom});

  process.window = CreateHostWindow(process.instance, view, screen);
  if (!process.window) return false;
  return BringUp(process.instance, process.window);
}

int Run(HostProcess& process, const wchar_t* commandLine) {
  if (IsDelaySwitch(FromWide(commandLine ? commandLine : L""))) Sleep(5000);

  // The settings dialog draws its banner with GDI+.
  Gdiplus::GdiplusStartupInput gdiplusInput;
  ULONG_PTR gdiplusToken = 0;
  Gdiplus::GdiplusStartup(&gdiplusToken, &gdiplusInput, nullptr);

  if (!StartUp(process)) return 1;

  int code = 1;
  try {
    code = RunFrameLoop(process.window);
  } catch (...) {
    return 1;
  }
  Gdiplus::GdiplusShutdown(gdiplusToken);
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  HostProcess& process = Host();
  process.instance = instance;
  process.monitors = EnumerateMonitors();
  const int code = Run(process, commandLine);
  StopVisibilityWatch();
  Scene().Shutdown();
  // After the scene, whose sound buffers the device's release would take.
  ReleaseSoundOutput();
  return code;
}
