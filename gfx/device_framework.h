#pragma once
// The device framework: it creates the device on a window, keeps the clock,
// recovers a lost device and calls the callbacks in their order. The Direct3D
// framework implements it on Windows (gfx/d3d9/framework.h) and the recording
// framework in tests.

#include <cstdint>

#include "gfx/device.h"

namespace gfx {

// Direct3D 9's numbers.
enum class SwapEffect : uint32_t { Discard = 1, Flip = 2, Copy = 3 };
namespace present_interval {
inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kOne = 1;
inline constexpr uint32_t kImmediate = 0x80000000u;
}  // namespace present_interval
namespace texture_op_caps {
inline constexpr uint32_t kBumpEnvMap = 0x00200000;
inline constexpr uint32_t kBumpEnvMapLuminance = 0x00400000;
}  // namespace texture_op_caps

// How the framework is about to create (or reset) the device; the
// modify-settings callback may change it.
struct DeviceSettings {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  bool windowed = true;
  SwapEffect swapEffect = SwapEffect::Discard;
  uint32_t presentInterval = present_interval::kImmediate;
};

// The device the framework is considering, for the is-acceptable callback.
class DeviceCandidate {
 public:
  virtual ~DeviceCandidate() = default;
  virtual uint32_t TextureOpCaps() const = 0;  // D3DTEXOPCAPS bits
  virtual Format AdapterFormat() const = 0;
  // Whether textures of `format` can be made with the adapter's format.
  virtual bool SupportsTextureFormat(Format format) const = 0;
};

// What the framework calls, in this order: IsDeviceAcceptable and
// ModifyDeviceSettings while it picks the device; OnDeviceCreated, then
// OnDeviceReset; per frame OnFrameMove and OnFrameRender (then it presents);
// on loss OnDeviceLost, and OnDeviceReset once the device is back;
// OnDeviceLost and OnDeviceDestroyed before the device goes.
class DeviceCallbacks {
 public:
  virtual ~DeviceCallbacks() = default;
  virtual bool IsDeviceAcceptable(const DeviceCandidate& candidate) = 0;
  virtual void ModifyDeviceSettings(DeviceSettings& settings) = 0;
  virtual bool OnDeviceCreated(GraphicsDevice& device) = 0;
  virtual bool OnDeviceReset(GraphicsDevice& device) = 0;
  virtual void OnFrameMove(double time, float elapsed) = 0;
  virtual void OnFrameRender(double time, float elapsed) = 0;
  virtual void OnDeviceLost() = 0;
  virtual void OnDeviceDestroyed() = 0;
};

// The device framework. Windows are opaque handles (an HWND on Windows).
class DeviceFramework {
 public:
  virtual ~DeviceFramework() = default;
  // Null stops all callbacks.
  virtual void SetCallbacks(DeviceCallbacks* callbacks) = 0;
  // The size of the window's client area; false when it cannot be read.
  virtual bool WindowSize(void* window, uint32_t& width, uint32_t& height) = 0;
  // Starts the framework and its clock.
  virtual bool Init() = 0;
  // The window the device renders to, also its focus window.
  virtual bool SetWindow(void* window) = 0;
  // A windowed device of the given back-buffer size on the window.
  virtual bool CreateDevice(uint32_t width, uint32_t height) = 0;
  // Null until a device exists.
  virtual GraphicsDevice* Device() = 0;
  // One frame: recovers a lost device if it can, advances the clock, calls
  // frame move and frame render, presents. Nothing while rendering is paused.
  virtual void Render3DEnvironment() = 0;
  // Shows the back buffer; false when the device is lost (the next
  // Render3DEnvironment resets it).
  virtual bool Present() = 0;
  // Releases and resets the device as after a loss: lost, reset, reset callback.
  virtual bool Reset3DEnvironment() = 0;
  // A paused clock stands still and frames see no elapsed time.
  virtual void Pause(bool pauseTime, bool pauseRendering) = 0;
  virtual bool TimePaused() const = 0;
  virtual bool RenderingPaused() const = 0;
  // Seconds since Init, without the time spent paused.
  virtual double Time() const = 0;
  // Invalidates the grandchild of the device window (the desktop icon view),
  // so that its next paint refills the icon overlay.
  virtual void InvalidateIconView() = 0;
  // Destroys the device (lost and destroyed callbacks first).
  virtual void Shutdown() = 0;
};

}  // namespace gfx
