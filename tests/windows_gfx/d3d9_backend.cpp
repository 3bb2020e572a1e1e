/*
 * Lets the device suite run against real Direct3D 9. The constructor makes one window, never shown
 * here, that lasts as long as the backend. LiveDefaultPool and FrameworkError downcast unchecked,
 * so they may only be given objects of the D3D9 framework.
 */
#include "tests/windows_gfx/d3d9_backend.h"

#include <cmath>
#include <cstdio>

#include "gfx/d3d9/d3d9_device.h"
#include "gfx/d3d9/framework.h"

namespace gfxcheck {

HWND MakeWindow(uint32_t w, uint32_t h) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"PellucideGfxCheck";
  RegisterClassW(&wc);  // fails harmlessly once the class exists
  // A bare popup has no frame, so the client area is exactly w by h. The caller owns the window;
  // null means failure.
  return CreateWindowExW(0, wc.lpszClassName, L"gfxcheck", WS_POPUP, 0, 0, static_cast<int>(w),
                         static_cast<int>(h), nullptr, nullptr, wc.hInstance, nullptr);
}

D3D9Backend::D3D9Backend() : window_(MakeWindow(device_suite::kWidth, device_suite::kHeight)) {}

D3D9Backend::~D3D9Backend() {
  if (window_) DestroyWindow(window_);
}

std::unique_ptr<gfx::DeviceFramework> D3D9Backend::MakeFramework() {
  return std::make_unique<gfx::d3d9::D3D9Framework>();
}

void D3D9Backend::Wait(gfx::DeviceFramework& /*framework*/, double seconds) {
  // Rounds to the nearest millisecond: 0.0166 s sleeps 17, not 16.
  Sleep(static_cast<DWORD>(std::lround(seconds * 1000)));
}

size_t D3D9Backend::LiveDefaultPool(gfx::GraphicsDevice& device) {
  return static_cast<gfx::d3d9::D3D9Device&>(device).LiveDefaultPoolResources();
}

std::unique_ptr<device_suite::Trace> D3D9Backend::TraceOf(gfx::GraphicsDevice& /*device*/) {
  return nullptr;
}

std::string D3D9Backend::FrameworkError(gfx::DeviceFramework& framework) {
  // Needs 17 bytes: 8 of prefix, 8 hex digits and the terminator.
  char buf[32];
  std::snprintf(
      buf, sizeof buf, "error 0x%08lx",
      static_cast<unsigned long>(static_cast<gfx::d3d9::D3D9Framework&>(framework).LastError()));
  return buf;
}

}  // namespace gfxcheck
