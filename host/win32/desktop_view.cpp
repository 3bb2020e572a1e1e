#include "host/win32/desktop_view.h"

#include "host/win32/host_process.h"

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<MonitorRecord>*>(list)->push_back(
        {reinterpret_cast<uintptr_t>(monitor), {r.left, r.top, r.right, r.bottom}});
  }
  return TRUE;
}

}  // namespace

HWND FindDesktopView() {
  HWND& cached = Host().desktopView;
  if (cached && IsWindow(cached)) return cached;
  cached = nullptr;
  if (HWND progman = FindWindowW(L"Progman", nullptr)) {
    if (HWND view = FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr)) {
      cached = view;
      return view;
    }
  }
  // Since Windows 8 the view may move into one of the "WorkerW" windows.
  for (HWND worker = FindWindowExW(nullptr, nullptr, L"WorkerW", nullptr); worker;
       worker = FindWindowExW(nullptr, worker, L"WorkerW", nullptr)) {
    if (HWND view = FindWindowExW(worker, nullptr, L"SHELLDLL_DefView", nullptr)) {
      cached = view;
      return view;
    }
  }
  return nullptr;
}

std::vector<MonitorRecord> EnumerateMonitors() {
  std::vector<MonitorRecord> list;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
  return list;
}

void CloseOlderInstance() {
  HWND older[2] = {};
  if (HWND view = FindDesktopView()) {
    const wchar_t* classes[] = {L"VrelManager_prv", L"VrelManager"};
    for (int i = 0; i < 2; ++i) {
      older[i] = FindWindowExW(view, nullptr, classes[i], nullptr);
      if (older[i]) PostMessageW(older[i], WM_CLOSE, 0, 0);
    }
  }
  Sleep(400);
  // An instance busy with a frame may need longer; wait a little more for its
  // windows to go, so that the desktop view never holds two players.
  for (int waited = 0; waited < 3000; waited += 20) {
    if (!(older[0] && IsWindow(older[0])) && !(older[1] && IsWindow(older[1]))) break;
    Sleep(20);
  }
}
