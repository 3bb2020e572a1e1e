// Another program's window in front of the desktop: a visible top-level
// window that takes the foreground, by default exactly over the primary
// monitor (as a full-screen game or video player is), or at a given size at
// the top left. It runs until it is closed (WM_CLOSE, class
// "PellucideCoverFixture") or the given seconds have passed.
//
//   cover_window [--size WxH] [--seconds N]

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LRESULT CALLBACK CoverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(reinterpret_cast<HDC>(wParam), &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      return 1;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  unsigned seconds = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--size") &&
        std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2) {
      std::fprintf(stderr, "cover_window: --size WxH\n");
      return 2;
    }
    if (!std::strcmp(argv[i], "--seconds")) seconds = static_cast<unsigned>(std::atoi(argv[i + 1]));
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = CoverProc;
  wc.hInstance = instance;
  wc.lpszClassName = L"PellucideCoverFixture";
  if (!RegisterClassExW(&wc)) {
    std::fprintf(stderr, "cover_window: cannot register the window class\n");
    return 1;
  }
  HWND window = CreateWindowExW(0, wc.lpszClassName, L"Cover", WS_POPUP | WS_VISIBLE, 0, 0, width,
                                height, nullptr, nullptr, instance, nullptr);
  if (!window) {
    std::fprintf(stderr, "cover_window: cannot create the window\n");
    return 1;
  }
  SetForegroundWindow(window);
  SetTimer(window, 1, seconds * 1000, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message == WM_TIMER && msg.hwnd == window) {
      DestroyWindow(window);
      continue;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}
