// Plays the parts of the Windows shell that Wine lacks: the desktop window
// "Progman" with its icon view "SHELLDLL_DefView" and list "SysListView32"
// (Wine's own view of the desktop folder), and a taskbar "Shell_TrayWnd"
// that logs the commands and tray icon records it receives
// (tests/wine/shell/tray_standin.h).
//
//   shell_fixture [--view progman|workerw|none] [--log FILE]
//                 [--place NAME=X,Y]... [--hide-icons]
//
// --place creates the file NAME in the desktop folder and moves its icon to
// (X, Y); --hide-icons hides the icon list.
// --view workerw puts the icon view in a "WorkerW" window (as Windows 8 and
// later do once the wallpaper changes), behind an empty "WorkerW" that comes
// first; --view none leaves Progman and an empty WorkerW without a view.
// Every WM_COMMAND to the taskbar appends "command WPARAM LPARAM" to FILE,
// every tray icon record a "tray ..." line.
// Closing "Progman" ends the program.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/wine/shell/desktop_standin.h"
#include "tests/wine/shell/tray_standin.h"

namespace {

std::string g_log;
HWND g_progman = nullptr;

void Log(const char* line) {
  if (g_log.empty()) return;
  if (FILE* f = std::fopen(g_log.c_str(), "ab")) {
    std::fputs(line, f);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

LRESULT CALLBACK ShellProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      char line[64];
      std::snprintf(line, sizeof line, "command %llu %lld", static_cast<unsigned long long>(wParam),
                    static_cast<long long>(lParam));
      Log(line);
      return 0;
    }
    case WM_DESTROY:
      if (hwnd == g_progman) PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

bool Register(const wchar_t* name) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = ShellProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  return RegisterClassW(&wc) != 0;
}

HWND Make(const wchar_t* cls, const wchar_t* title, DWORD exStyle, DWORD style, HWND parent, int w,
          int h) {
  return CreateWindowExW(exStyle, cls, title, style, 0, 0, w, h, parent, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

DesktopOptions g_desktop;

// The icon view with its list, filling `parent`.
bool MakeView(HWND parent, int w, int h) {
  if (CreateDesktopStandin(parent, w, h, g_desktop)) return true;
  std::fprintf(stderr, "shell_fixture: cannot create the desktop folder view\n");
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string view = "progman";
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--view") && i + 1 < argc) {
      view = argv[++i];
    } else if (!std::strcmp(argv[i], "--log") && i + 1 < argc) {
      g_log = argv[++i];
    } else if (IconPlacement place; !std::strcmp(argv[i], "--place") && i + 1 < argc &&
                                    ParsePlacement(argv[i + 1], place)) {
      g_desktop.places.push_back(place);
      ++i;
    } else if (!std::strcmp(argv[i], "--hide-icons")) {
      g_desktop.hideIcons = true;
    } else {
      std::fprintf(stderr,
                   "usage: shell_fixture [--view progman|workerw|none] [--log FILE]"
                   " [--place NAME=X,Y]... [--hide-icons]\n");
      return 2;
    }
  }
  if (view != "progman" && view != "workerw" && view != "none") {
    std::fprintf(stderr, "shell_fixture: unknown view '%s'\n", view.c_str());
    return 2;
  }
  for (const wchar_t* cls : {L"Progman", L"WorkerW"}) {
    if (!Register(cls)) {
      std::fprintf(stderr, "shell_fixture: cannot register a window class\n");
      return 1;
    }
  }

  const int w = GetSystemMetrics(SM_CXSCREEN);
  const int h = GetSystemMetrics(SM_CYSCREEN);
  const DWORD desktopStyle = WS_POPUP | WS_VISIBLE;
  g_progman = Make(L"Progman", L"Program Manager", WS_EX_TOOLWINDOW, desktopStyle, nullptr, w, h);
  if (view == "progman" && !MakeView(g_progman, w, h)) return 1;
  if (view == "workerw") {
    HWND holder = Make(L"WorkerW", L"", WS_EX_TOOLWINDOW, desktopStyle, nullptr, w, h);
    if (!MakeView(holder, w, h)) return 1;
  }
  // Created last, so it is the first "WorkerW" in the window order.
  // With the icon view in Progman the empty WorkerW takes no room: above
  // Progman, it would catch the mouse meant for the icons.
  const bool room = view != "progman";
  Make(L"WorkerW", L"", WS_EX_TOOLWINDOW, desktopStyle, nullptr, room ? w : 0, room ? h : 0);
  SetWindowPos(g_progman, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!CreateTrayStandIn(ShellProc, Log, w, 30)) {
    std::fprintf(stderr, "shell_fixture: cannot create the taskbar\n");
    return 1;
  }

  std::printf("ready\n");
  std::fflush(stdout);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyDesktopStandin();
  return 0;
}
