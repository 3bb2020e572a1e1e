#include "host/win32/visibility_watch.h"

#include <cstring>

#include "host/visibility.h"
#include "host/win32/frame_loop.h"
#include "host/win32/host_process.h"
#include "host/win32/scene_runner.h"
#include "host/win32/sound_output.h"
#include "host/win32/system_settings.h"

namespace {

constexpr wchar_t kWatchClass[] = L"PellucideVisibilityWatch";
constexpr UINT_PTR kCheckTimer = 1;
// The foreground window is asked twice a second: a cover shows within half a
// second, and the check costs next to nothing.
constexpr UINT kCheckIntervalMs = 500;

// The power settings by their identifiers, spelled out so that no header
// has to define them.
constexpr GUID kConsoleDisplayState = {
    0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
constexpr GUID kPowerSavingStatus = {
    0xe00958c0, 0xc213, 0x4ace, {0xac, 0x77, 0xfe, 0xcc, 0xed, 0x2e, 0xee, 0xa5}};

constexpr UINT kSessionChange = 0x02B1;  // WM_WTSSESSION_CHANGE
constexpr WPARAM kSessionLock = 0x7;     // WTS_SESSION_LOCK
constexpr WPARAM kSessionUnlock = 0x8;   // WTS_SESSION_UNLOCK

struct Watch {
  HWND host = nullptr;
  HWND window = nullptr;
  VisibilityGate gate;
  HPOWERNOTIFY display = nullptr, saver = nullptr;
  HMODULE wts = nullptr;  // wtsapi32, loaded only for the session notifications
};

Watch& TheWatch() {
  static Watch watch;
  return watch;
}

// Follows the gate: the same pause the user's suspend makes (clock and
// drawing stopped), but the scene stays, the frame timer goes off and the
// music and sounds pause where they are.
void Apply() {
  Watch& w = TheWatch();
  switch (w.gate.Next()) {
    case VisibilityGate::Step::kPause:
      KillTimer(w.host, 1);
      Scene().Pause(true);
      Scene().HoldMusic(true);
      HoldSoundOutput(true);
      break;
    case VisibilityGate::Step::kResume:
      HoldSoundOutput(false);
      Scene().HoldMusic(false);
      Scene().Pause(false);
      ArmFrameTimer(w.host);
      break;
    case VisibilityGate::Step::kNone:
      break;
  }
}

bool IsShellClass(HWND window) {
  wchar_t name[64] = {};
  if (!GetClassNameW(window, name, 64)) return false;
  for (const wchar_t* shell : {L"Progman", L"WorkerW", L"Shell_TrayWnd"}) {
    if (std::wcscmp(name, shell) == 0) return true;
  }
  return false;
}

ForegroundWindow Foreground() {
  ForegroundWindow f;
  HWND window = GetForegroundWindow();
  if (!window) return f;
  f.exists = true;
  f.visible = IsWindowVisible(window) != 0;
  f.minimized = IsIconic(window) != 0;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  f.shellOrOwn = process == GetCurrentProcessId() || IsShellClass(window) ||
                 IsShellClass(GetAncestor(window, GA_ROOTOWNER));
  RECT r{};
  if (GetWindowRect(window, &r)) f.rect = {r.left, r.top, r.right, r.bottom};
  return f;
}

ScreenRect PrimaryMonitor() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
  const RECT& r = info.rcMonitor;
  return {r.left, r.top, r.right, r.bottom};
}

// Battery saver as the power status reports it (Windows 10 and later; 0
// elsewhere). Asked with every check, in case no notification comes.
bool BatterySaverOn() {
  // The fourth byte, SystemStatusFlag (older headers call it Reserved1).
  SYSTEM_POWER_STATUS status{};
  return GetSystemPowerStatus(&status) && status.Reserved1 == 1;
}

void Check() {
  Watch& w = TheWatch();
  w.gate.Set(VisibilityGate::kCovered, CoversMonitor(Foreground(), PrimaryMonitor()));
  w.gate.Set(VisibilityGate::kBatterySaver, BatterySaverOn());
  Apply();
}

void OnPowerSetting(const POWERBROADCAST_SETTING& s) {
  if (s.DataLength < sizeof(DWORD)) return;
  DWORD value = 0;
  std::memcpy(&value, s.Data, sizeof value);
  Watch& w = TheWatch();
  if (IsEqualGUID(s.PowerSetting, kConsoleDisplayState)) {
    w.gate.Set(VisibilityGate::kDisplayOff, DisplayIsOff(value));
  } else if (IsEqualGUID(s.PowerSetting, kPowerSavingStatus)) {
    w.gate.Set(VisibilityGate::kBatterySaver, value != 0);
  }
  Apply();
}

LRESULT CALLBACK WatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Exceptions must not unwind through the system's dispatch code.
  try {
    switch (msg) {
      case WM_TIMER:
        if (wParam == kCheckTimer) Check();
        return 0;
      case kSessionChange:
        if (wParam == kSessionLock || wParam == kSessionUnlock) {
          TheWatch().gate.Set(VisibilityGate::kLocked, wParam == kSessionLock);
          Apply();
        }
        return 0;
      case WM_POWERBROADCAST:
        if (wParam == PBT_POWERSETTINGCHANGE && lParam) {
          OnPowerSetting(*reinterpret_cast<const POWERBROADCAST_SETTING*>(lParam));
        }
        return TRUE;
      default:
        break;
    }
  } catch (...) {
    // As in the host window: the loop ends instead and the process fails.
    Host().failed = true;
    PostQuitMessage(1);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

using SessionNotify = BOOL(WINAPI*)(HWND, DWORD);

// A procedure of a library loaded at run time, as its own type (through a
// generic function pointer, which any function pointer converts from).
template <class F>
F Procedure(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

void RegisterSessionNotifications(Watch& w) {
  w.wts = LoadLibraryW(L"wtsapi32.dll");
  if (!w.wts) return;
  const auto reg = Procedure<SessionNotify>(w.wts, "WTSRegisterSessionNotification");
  if (reg) reg(w.window, 0);  // NOTIFY_FOR_THIS_SESSION
}

void UnregisterSessionNotifications(Watch& w) {
  if (!w.wts) return;
  using Unregister = BOOL(WINAPI*)(HWND);
  const auto unreg = Procedure<Unregister>(w.wts, "WTSUnRegisterSessionNotification");
  if (unreg && w.window) unreg(w.window);
  FreeLibrary(w.wts);
  w.wts = nullptr;
}

}  // namespace

void StartVisibilityWatch(HINSTANCE instance, HWND host) {
  Watch& w = TheWatch();
  if (w.window) return;
  w.host = host;
  w.gate.SetEnabled(Settings().PauseWhenHidden());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WatchProc;
  wc.hInstance = instance;
  wc.lpszClassName = kWatchClass;
  RegisterClassExW(&wc);
  // Top-level (notifications of the power settings and the session go to
  // top-level windows), never shown, never activated.
  w.window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kWatchClass, L"", WS_POPUP, 0, 0,
                             0, 0, nullptr, nullptr, instance, nullptr);
  if (!w.window) return;
  RegisterSessionNotifications(w);
  w.display = RegisterPowerSettingNotification(w.window, &kConsoleDisplayState,
                                               DEVICE_NOTIFY_WINDOW_HANDLE);
  w.saver =
      RegisterPowerSettingNotification(w.window, &kPowerSavingStatus, DEVICE_NOTIFY_WINDOW_HANDLE);
  SetTimer(w.window, kCheckTimer, kCheckIntervalMs, nullptr);
}

void StopVisibilityWatch() {
  Watch& w = TheWatch();
  if (!w.window) return;
  KillTimer(w.window, kCheckTimer);
  if (w.display) UnregisterPowerSettingNotification(w.display);
  if (w.saver) UnregisterPowerSettingNotification(w.saver);
  w.display = w.saver = nullptr;
  UnregisterSessionNotifications(w);
  DestroyWindow(w.window);
  w.window = nullptr;
}

bool FramesHeldForVisibility() { return TheWatch().gate.Holding(); }

void OnUserSuspend(bool suspended) {
  Watch& w = TheWatch();
  const bool held = w.gate.Holding();
  w.gate.SetSuspended(suspended);
  // The suspend and resume expect the frame timer running as they left it.
  if (suspended && held && w.host) ArmFrameTimer(w.host);
  if (!suspended) Apply();
}
