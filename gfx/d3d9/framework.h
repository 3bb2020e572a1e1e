#pragma once
// The device framework on Direct3D 9: creates a windowed device on a window
// (HAL, hardware vertex processing with software as the fallback), calls the
// device callbacks in order, keeps the clock, presents, and recovers a lost
// device (TestCooperativeLevel, then a reset).

#define WIN32_LEAN_AND_MEAN
#include <d3d9.h>
#include <windows.h>

#include <memory>

#include "gfx/d3d9/com_ptr.h"
#include "gfx/d3d9/d3d9_device.h"
#include "gfx/d3d9/fault_injection.h"
#include "gfx/device_framework.h"

namespace gfx::d3d9 {

// Seconds from a high-resolution counter; stopping it freezes the time and
// the stopped span never counts.
class FrameTimer {
 public:
  FrameTimer();
  void Reset();
  void Stop();
  void Start();
  bool Stopped() const { return stopped_; }
  double Time() const;
  // The counter in seconds, stops or not.
  double AbsoluteTime() const;

 private:
  static LONGLONG Now();
  LONGLONG frequency_ = 1;
  LONGLONG base_ = 0;
  LONGLONG stoppedAt_ = 0;
  bool stopped_ = false;
};

class D3D9Framework : public DeviceFramework {
 public:
  D3D9Framework();
  ~D3D9Framework() override;
  D3D9Framework(const D3D9Framework&) = delete;
  D3D9Framework& operator=(const D3D9Framework&) = delete;

  void SetCallbacks(DeviceCallbacks* callbacks) override { callbacks_ = callbacks; }
  bool WindowSize(void* window, uint32_t& width, uint32_t& height) override;
  bool Init() override;
  bool SetWindow(void* window) override;
  bool CreateDevice(uint32_t width, uint32_t height) override;
  GraphicsDevice* Device() override { return device_.get(); }
  void Render3DEnvironment() override;
  bool Present() override;
  bool Reset3DEnvironment() override;
  void Pause(bool pauseTime, bool pauseRendering) override;
  bool TimePaused() const override { return timer_.Stopped(); }
  bool RenderingPaused() const override { return renderingPaused_; }
  double Time() const override { return timer_.Time(); }
  void InvalidateIconView() override;
  void Shutdown() override;

  D3D9Device* D3DDevice() { return device_.get(); }
  HWND Window() const { return window_; }
  double AbsoluteTime() const { return timer_.AbsoluteTime(); }
  // Whether the device is lost and waits for a reset.
  bool DeviceLost() const { return lost_; }
  // The result of the last failed Direct3D call, for diagnostics.
  HRESULT LastError() const { return lastError_; }
  // Presents that found the device lost, resets that brought it back and
  // resets that failed, since Init; for diagnostics and the test aids.
  uint32_t LossCount() const { return losses_; }
  uint32_t ResetCount() const { return resets_; }
  uint32_t FailedResetCount() const { return failedResets_; }

 private:
  void NotifyLost();
  void DestroyDevice();
  // Checks a lost device; resets it once it can be.
  bool Recover();
  HRESULT PresentNow();

  DeviceCallbacks* callbacks_ = nullptr;
  ComPtr<IDirect3D9> d3d_;
  HWND window_ = nullptr;
  std::unique_ptr<D3D9Device> device_;
  FrameTimer timer_;
  double lastTime_ = 0;
  bool renderingPaused_ = false;
  bool lost_ = false;
  bool lostNotified_ = false;
  HRESULT lastError_ = S_OK;
  uint32_t losses_ = 0, resets_ = 0, failedResets_ = 0;
  // Only with PELLUCIDE_FAULT_LOSS (fault_injection.h).
  std::unique_ptr<LossInjector> faults_;
};

}  // namespace gfx::d3d9
