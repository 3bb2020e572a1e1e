/*
 * Each pass of the loop takes at most one message, draws a frame if the pacer finds one due, and
 * only then dispatches the message. A dispatched WM_TIMER re-arms pacer and timer and draws too,
 * so frames can continue while a modal loop pumps messages.
 */
#include "host/win32/frame_loop.h"

#include "host/win32/desktop_icons.h"
#include "host/win32/host_process.h"
#include "host/win32/scene_runner.h"
#include "host/win32/system_settings.h"
#include "host/win32/visibility_watch.h"

double GlobalTime() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / frequency;
}

void ArmFrameTimer(HWND host) {
  const int interval = Settings().FrameInterval();
  Host().pacer.Arm(GlobalTime(), interval);
  // Reusing id 1 restarts the running timer instead of adding another.
  SetTimer(host, 1, static_cast<UINT>(interval), nullptr);
}

void FrameStep(HWND host) {
  Scene().RenderFrame();
  SyncIcons();
  // The legacy desktop keeps the host at the bottom, under the icon list; raising it would cover
  // the icons.
  if (!IsLegacyDesktop() && GetWindow(host, GW_HWNDPREV)) {
    SetWindowPos(host, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  }
}

int RunFrameLoop(HWND host) {
  MSG msg{};
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  while (msg.message != WM_QUIT) {
    const bool removed = PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != 0;
    if (!FramesHeldForVisibility() && Host().pacer.Due(GlobalTime(), Settings().FrameInterval())) {
      FrameStep(host);
    }
    if (removed) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      // Even at the shortest interval an idle queue never spins.
      Sleep(5);
    }
  }
  return Host().failed ? 1 : 0;
}
