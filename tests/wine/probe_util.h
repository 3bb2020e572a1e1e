#pragma once
// What the programs that look at the player from outside share: UTF-8 and
// UTF-16 conversions, printing a line, and finding windows by class.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

inline std::wstring Widen(const char* s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
  std::wstring w(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
  return w;
}

inline std::string Utf8(const std::wstring& w) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, s.data(), n, nullptr, nullptr);
  return s;
}

inline void Out(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

inline std::wstring ClassOf(HWND h) {
  if (!h) return L"-";
  wchar_t buf[256];
  const int n = GetClassNameW(h, buf, 256);
  return n > 0 ? std::wstring(buf, n) : L"?";
}

inline std::wstring TextOf(HWND h) {
  wchar_t buf[1024];
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutW(h, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                           2000, &got)) {
    return {};
  }
  return std::wstring(buf, got);
}

// Every window, top-level and child, in window order.
inline std::vector<HWND> AllWindows() {
  std::vector<HWND> all;
  EnumWindows(
      [](HWND top, LPARAM p) -> BOOL {
        auto* list = reinterpret_cast<std::vector<HWND>*>(p);
        list->push_back(top);
        EnumChildWindows(
            top,
            [](HWND child, LPARAM q) -> BOOL {
              reinterpret_cast<std::vector<HWND>*>(q)->push_back(child);
              return TRUE;
            },
            p);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

inline std::vector<HWND> WindowsOf(const std::wstring& cls) {
  std::vector<HWND> found;
  for (HWND h : AllWindows()) {
    if (ClassOf(h) == cls) found.push_back(h);
  }
  return found;
}

// What a window must be like to count as found; -1 (or 0 for the process)
// leaves a property open.
struct Filter {
  int visible = -1;
  int top = -1;  // first among its siblings
  DWORD pid = 0;
  DWORD notPid = 0;

  bool Accepts(HWND h) const {
    DWORD owner = 0;
    GetWindowThreadProcessId(h, &owner);
    if (pid && owner != pid) return false;
    if (notPid && owner == notPid) return false;
    if (visible >= 0 && (IsWindowVisible(h) ? 1 : 0) != visible) return false;
    if (top >= 0 && (GetWindow(h, GW_HWNDPREV) ? 0 : 1) != top) return false;
    return true;
  }
};

inline HWND WaitFor(const std::wstring& cls, DWORD timeoutMs, const Filter& filter = {}) {
  const DWORD start = GetTickCount();
  for (;;) {
    for (HWND h : WindowsOf(cls)) {
      if (filter.Accepts(h)) return h;
    }
    if (GetTickCount() - start >= timeoutMs) return nullptr;
    Sleep(20);
  }
}
