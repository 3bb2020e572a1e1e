#pragma once
// A device framework that creates a RecordingDevice and drives the callbacks
// as the Direct3D framework does, with a clock the test moves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_framework.h"

namespace gfx {

class RecordingDevice;

class RecordingFramework : public DeviceFramework {
 public:
  RecordingFramework();
  ~RecordingFramework() override;

  void SetCallbacks(DeviceCallbacks* callbacks) override;
  bool WindowSize(void* window, uint32_t& width, uint32_t& height) override;
  bool Init() override;
  bool SetWindow(void* window) override;
  bool CreateDevice(uint32_t width, uint32_t height) override;
  GraphicsDevice* Device() override;
  void Render3DEnvironment() override;
  bool Present() override;
  // Lost, then the device lets go of the default-pool objects still held,
  // then reset: as the Direct3D framework does.
  bool Reset3DEnvironment() override;
  void Pause(bool pauseTime, bool pauseRendering) override;
  bool TimePaused() const override { return timePaused_; }
  bool RenderingPaused() const override { return renderingPaused_; }
  double Time() const override { return time_; }
  void InvalidateIconView() override { ++iconViewInvalidations; }
  void Shutdown() override;

  RecordingDevice* Recording() { return device_.get(); }
  void* Window() const { return window_; }

  // What the test controls.
  uint32_t windowWidth = 640, windowHeight = 480;  // the size WindowSize reports
  bool windowValid = true;
  bool initSucceeds = true;
  uint32_t textureOpCaps = 0x00200000 | 0x00400000;  // bump-env mapping (and luminance)
  bool v8u8Supported = true;
  Format adapterFormat = Format::X8R8G8B8;
  double frameStep = 0;  // added to the clock by each Render3DEnvironment
  void SetTime(double t) { time_ = t; }
  // Seconds of the world go by: the clock follows unless it is paused.
  void AdvanceClock(double seconds);
  // The next Render3DEnvironment finds the device lost, then reset.
  void LoseDevice() { lost_ = true; }

  // What the test reads.
  DeviceSettings settings;  // as the callbacks left them at creation
  bool acceptable = false;
  int presents = 0;
  int iconViewInvalidations = 0;
  std::vector<std::string> events;  // callback names in order

 private:
  void DestroyDevice();

  DeviceCallbacks* callbacks_ = nullptr;
  std::unique_ptr<RecordingDevice> device_;
  void* window_ = nullptr;
  double time_ = 0;
  double lastTime_ = 0;
  bool timePaused_ = false;
  bool renderingPaused_ = false;
  bool lost_ = false;
  bool initialized_ = false;
};

}  // namespace gfx
