// The player's frame loop with nothing to draw: peek a message, dispatch it
// or sleep 5 ms. Its CPU use is the baseline of the player's own.
//
//   idle_loop SECONDS

#include <windows.h>

#include <cstdlib>

int main(int argc, char** argv) {
  const DWORD seconds = argc > 1 ? static_cast<DWORD>(std::atoi(argv[1])) : 5;
  const ULONGLONG end = GetTickCount64() + seconds * 1000ull;
  MSG msg;
  while (GetTickCount64() < end) {
    if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    } else {
      Sleep(5);
    }
  }
  return 0;
}
