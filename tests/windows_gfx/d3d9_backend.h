#pragma once
// The Direct3D 9 backend for the device suite: devices of the Direct3D
// framework on a window of the suite's size, read back from real pixels.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <memory>
#include <string>

#include "tests/device_suite/device_suite.h"

namespace gfxcheck {

class D3D9Backend : public device_suite::Backend {
 public:
  D3D9Backend();
  ~D3D9Backend() override;
  D3D9Backend(const D3D9Backend&) = delete;
  D3D9Backend& operator=(const D3D9Backend&) = delete;

  // False when the window could not be made.
  bool HasWindow() const { return window_ != nullptr; }

  std::unique_ptr<gfx::DeviceFramework> MakeFramework() override;
  void* Window() override { return window_; }
  bool Rasterises() const override { return true; }
  bool ParsesEffects() const override { return true; }
  void Wait(gfx::DeviceFramework& framework, double seconds) override;
  size_t LiveDefaultPool(gfx::GraphicsDevice& device) override;
  std::unique_ptr<device_suite::Trace> TraceOf(gfx::GraphicsDevice& device) override;
  std::string FrameworkError(gfx::DeviceFramework& framework) override;

 private:
  HWND window_ = nullptr;
};

// A popup window of that client size, of the check program's own class.
HWND MakeWindow(uint32_t w, uint32_t h);

}  // namespace gfxcheck
