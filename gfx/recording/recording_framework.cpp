/*
 * Drives the device callbacks through creation, frames, reset and teardown against a recording
 * device, writing each callback's name to events just before calling it. Init has to succeed
 * before CreateDevice gets anywhere, and frames and resets do nothing until a device exists. One
 * clock feeds the frames: time_ moves by the frame step or by the test, and lastTime_ remembers
 * where the previous frame left it.
 */
#include "gfx/recording/recording_framework.h"

#include "gfx/recording/recording_device.h"

namespace gfx {
namespace {

class FakeCandidate : public DeviceCandidate {
 public:
  FakeCandidate(uint32_t caps, Format adapter, bool v8u8)
      : caps_(caps), adapter_(adapter), v8u8_(v8u8) {}
  uint32_t TextureOpCaps() const override { return caps_; }
  Format AdapterFormat() const override { return adapter_; }
  bool SupportsTextureFormat(Format f) const override { return f != Format::V8U8 || v8u8_; }

 private:
  uint32_t caps_;
  Format adapter_;
  bool v8u8_;
};

}  // namespace

RecordingFramework::RecordingFramework() = default;

// Teardown may still call the callbacks, so they have to outlive this object or be cleared with
// SetCallbacks(nullptr) first.
RecordingFramework::~RecordingFramework() { DestroyDevice(); }

void RecordingFramework::SetCallbacks(DeviceCallbacks* callbacks) { callbacks_ = callbacks; }

bool RecordingFramework::WindowSize(void* /*window*/, uint32_t& width, uint32_t& height) {
  if (!windowValid) return false;
  width = windowWidth;
  height = windowHeight;
  return true;
}

bool RecordingFramework::Init() {
  events.push_back("Init");
  initialized_ = initSucceeds;
  time_ = lastTime_ = 0;
  return initialized_;
}

bool RecordingFramework::SetWindow(void* window) {
  events.push_back("SetWindow");
  window_ = window;
  return initialized_ && windowValid;
}

bool RecordingFramework::CreateDevice(uint32_t width, uint32_t height) {
  events.push_back("CreateDevice");
  if (!initialized_) return false;
  settings = DeviceSettings{width, height, true, SwapEffect::Discard, present_interval::kImmediate};
  const FakeCandidate candidate(textureOpCaps, adapterFormat, v8u8Supported);
  acceptable = true;
  if (callbacks_) {
    events.push_back("IsDeviceAcceptable");
    acceptable = callbacks_->IsDeviceAcceptable(candidate);
    if (!acceptable) return false;
    events.push_back("ModifyDeviceSettings");
    // The callbacks may change the size here; the device below is built from what they leave, not
    // from the arguments.
    callbacks_->ModifyDeviceSettings(settings);
  }
  device_ = std::make_unique<RecordingDevice>(settings.backBufferWidth, settings.backBufferHeight);
  if (v8u8Supported) {
    device_->unsupportedFormats.clear();
  } else {
    device_->unsupportedFormats.push_back(Format::V8U8);
  }
  if (callbacks_) {
    events.push_back("OnDeviceCreated");
    // A refusal gets OnDeviceDestroyed without OnDeviceLost, while the device still exists;
    // afterwards Device() returns null.
    if (!callbacks_->OnDeviceCreated(*device_)) {
      events.push_back("OnDeviceDestroyed");
      callbacks_->OnDeviceDestroyed();
      device_.reset();
      return false;
    }
    events.push_back("OnDeviceReset");
    callbacks_->OnDeviceReset(*device_);
  }
  return true;
}

GraphicsDevice* RecordingFramework::Device() { return device_.get(); }

void RecordingFramework::AdvanceClock(double seconds) {
  if (!timePaused_) time_ += seconds;
}

void RecordingFramework::Render3DEnvironment() {
  // Paused rendering returns before the lost flag is looked at, so a pending loss waits for the
  // first frame after the pause.
  if (!device_ || renderingPaused_) return;
  if (lost_) {
    lost_ = false;
    if (!Reset3DEnvironment()) return;
  }
  if (!timePaused_) time_ += frameStep;
  // Elapsed covers everything since the last frame: AdvanceClock(0.5) and a frameStep of 0.25 give
  // 0.75.
  const auto elapsed = static_cast<float>(time_ - lastTime_);
  lastTime_ = time_;
  if (callbacks_) {
    events.push_back("OnFrameMove");
    callbacks_->OnFrameMove(time_, elapsed);
    events.push_back("OnFrameRender");
    callbacks_->OnFrameRender(time_, elapsed);
  }
  Present();
}

bool RecordingFramework::Present() {
  events.push_back("Present");
  ++presents;
  return true;
}

bool RecordingFramework::Reset3DEnvironment() {
  if (!device_) return false;
  if (callbacks_) {
    events.push_back("OnDeviceLost");
    callbacks_->OnDeviceLost();
  }
  // Runs after OnDeviceLost, so it only has to deal with what the callbacks did not let go of
  // themselves.
  device_->ReleaseDefaultPool();
  if (callbacks_) {
    events.push_back("OnDeviceReset");
    callbacks_->OnDeviceReset(*device_);
  }
  return true;
}

void RecordingFramework::Pause(bool pauseTime, bool pauseRendering) {
  timePaused_ = pauseTime;
  renderingPaused_ = pauseRendering;
}

void RecordingFramework::Shutdown() { DestroyDevice(); }

void RecordingFramework::DestroyDevice() {
  // Makes a second teardown do nothing, as when Shutdown is followed by the destructor.
  if (!device_) return;
  if (callbacks_) {
    events.push_back("OnDeviceLost");
    callbacks_->OnDeviceLost();
    events.push_back("OnDeviceDestroyed");
    callbacks_->OnDeviceDestroyed();
  }
  device_.reset();
}

}  // namespace gfx
