/*
 * Takes one windowed device through creation, frames, loss, reset and destruction, and tells the
 * callbacks at each step. CreateDevice needs Init and SetWindow to have succeeded; each
 * Render3DEnvironment then moves, renders and presents a frame. A present that finds the device
 * lost sets lost_, and later frames go through Recover until a reset works. lostNotified_ keeps
 * OnDeviceLost to one call per loss. The callbacks object is borrowed and must stay alive until
 * the device is destroyed.
 */
#include "gfx/d3d9/framework.h"

namespace gfx::d3d9 {
namespace {

constexpr UINT kAdapter = D3DADAPTER_DEFAULT;
constexpr D3DDEVTYPE kDeviceType = D3DDEVTYPE_HAL;

// Borrows the interface and the caps without holding a reference, so it is valid only during the
// IsDeviceAcceptable call that CreateDevice makes with it.
class Candidate : public DeviceCandidate {
 public:
  Candidate(IDirect3D9* d3d, const D3DCAPS9& caps, D3DFORMAT adapterFormat)
      : d3d_(d3d), caps_(caps), adapterFormat_(adapterFormat) {}
  uint32_t TextureOpCaps() const override { return caps_.TextureOpCaps; }
  Format AdapterFormat() const override { return static_cast<Format>(adapterFormat_); }
  bool SupportsTextureFormat(Format format) const override {
    return SUCCEEDED(d3d_->CheckDeviceFormat(kAdapter, kDeviceType, adapterFormat_, 0,
                                             D3DRTYPE_TEXTURE, static_cast<D3DFORMAT>(format)));
  }

 private:
  IDirect3D9* d3d_;
  const D3DCAPS9& caps_;
  D3DFORMAT adapterFormat_;
};

// The deepest depth format the adapter pairs with the back buffer.
D3DFORMAT PickDepthFormat(IDirect3D9* d3d, D3DFORMAT adapterFormat) {
  for (D3DFORMAT f : {D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D16}) {
    if (SUCCEEDED(d3d->CheckDeviceFormat(kAdapter, kDeviceType, adapterFormat,
                                         D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, f)) &&
        SUCCEEDED(
            d3d->CheckDepthStencilMatch(kAdapter, kDeviceType, adapterFormat, adapterFormat, f))) {
      return f;
    }
  }
  // CreateDevice takes this as a sign to turn the automatic depth buffer off.
  return D3DFMT_UNKNOWN;
}

}  // namespace

// --- Timer.

FrameTimer::FrameTimer() {
  LARGE_INTEGER f;
  // On failure frequency_ keeps its initial 1, so the divisions below never divide by zero.
  if (QueryPerformanceFrequency(&f) && f.QuadPart > 0) frequency_ = f.QuadPart;
  Reset();
}

LONGLONG FrameTimer::Now() {
  LARGE_INTEGER c;
  QueryPerformanceCounter(&c);
  return c.QuadPart;
}

// Does not restart a stopped timer: both marks become equal, so Time reads 0 until Start.
void FrameTimer::Reset() {
  base_ = Now();
  stoppedAt_ = base_;
}

void FrameTimer::Stop() {
  if (stopped_) return;
  stoppedAt_ = Now();
  stopped_ = true;
}

void FrameTimer::Start() {
  if (!stopped_) return;
  // Moves the base forward by the stopped span. With base 100, stopped at 150 and started at 400,
  // the base becomes 350 and the time goes on from 50 ticks.
  base_ += Now() - stoppedAt_;
  stopped_ = false;
}

double FrameTimer::Time() const {
  const LONGLONG t = stopped_ ? stoppedAt_ : Now();
  return static_cast<double>(t - base_) / static_cast<double>(frequency_);
}

double FrameTimer::AbsoluteTime() const {
  return static_cast<double>(Now()) / static_cast<double>(frequency_);
}

// --- Framework.

D3D9Framework::D3D9Framework() = default;

D3D9Framework::~D3D9Framework() { DestroyDevice(); }

bool D3D9Framework::WindowSize(void* window, uint32_t& width, uint32_t& height) {
  RECT rc{};
  if (!window || !GetClientRect(static_cast<HWND>(window), &rc)) return false;
  width = static_cast<uint32_t>(rc.right - rc.left);
  height = static_cast<uint32_t>(rc.bottom - rc.top);
  return true;
}

bool D3D9Framework::Init() {
  if (!d3d_) d3d_ = ComPtr<IDirect3D9>::Adopt(Direct3DCreate9(D3D_SDK_VERSION));
  if (!d3d_) return false;
  timer_.Reset();
  lastTime_ = 0;
  losses_ = resets_ = failedResets_ = 0;
  // An existing injector is kept, so a second Init does not restart its present count or stage.
  if (!faults_) faults_ = LossInjector::FromEnvironment();
  return true;
}

bool D3D9Framework::SetWindow(void* window) {
  if (!window || !IsWindow(static_cast<HWND>(window))) return false;
  window_ = static_cast<HWND>(window);
  return true;
}

bool D3D9Framework::CreateDevice(uint32_t width, uint32_t height) {
  if (!d3d_ || !window_) return false;
  // The old device goes before anything is checked, so a failure further down leaves no device at
  // all.
  DestroyDevice();

  D3DDISPLAYMODE mode{};
  D3DCAPS9 caps{};
  if (FAILED(lastError_ = d3d_->GetAdapterDisplayMode(kAdapter, &mode)) ||
      FAILED(lastError_ = d3d_->GetDeviceCaps(kAdapter, kDeviceType, &caps))) {
    return false;
  }
  if (callbacks_ && !callbacks_->IsDeviceAcceptable(Candidate(d3d_.Get(), caps, mode.Format))) {
    return false;
  }
  DeviceSettings settings{width, height, true, SwapEffect::Discard, present_interval::kImmediate};
  if (callbacks_) callbacks_->ModifyDeviceSettings(settings);

  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = settings.backBufferWidth;
  pp.BackBufferHeight = settings.backBufferHeight;
  pp.BackBufferFormat = mode.Format;
  pp.BackBufferCount = 1;
  pp.MultiSampleType = D3DMULTISAMPLE_NONE;
  pp.SwapEffect = static_cast<D3DSWAPEFFECT>(settings.swapEffect);
  pp.hDeviceWindow = window_;
  pp.Windowed = TRUE;
  pp.AutoDepthStencilFormat = PickDepthFormat(d3d_.Get(), mode.Format);
  pp.EnableAutoDepthStencil = pp.AutoDepthStencilFormat != D3DFMT_UNKNOWN;
  pp.PresentationInterval = settings.presentInterval;

  const bool hardwareTnL = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  ComPtr<IDirect3DDevice9> native;
  HRESULT hr = E_FAIL;
  if (hardwareTnL) {
    D3DPRESENT_PARAMETERS attempt = pp;
    hr = d3d_->CreateDevice(kAdapter, kDeviceType, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                            &attempt, native.Out());
  }
  if (FAILED(hr)) {
    hr = d3d_->CreateDevice(kAdapter, kDeviceType, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                            &pp, native.Out());
  }
  if (FAILED(hr)) {
    lastError_ = hr;
    return false;
  }

  device_ =
      std::make_unique<D3D9Device>(d3d_, std::move(native), kAdapter, kDeviceType, mode.Format, pp);
  lost_ = lostNotified_ = false;
  if (callbacks_) {
    if (!callbacks_->OnDeviceCreated(*device_)) {
      callbacks_->OnDeviceDestroyed();
      device_.reset();
      return false;
    }
    // A new device gets the same OnDeviceReset as a recovered one, so callbacks can create
    // default-pool resources there in both cases.
    callbacks_->OnDeviceReset(*device_);
  }
  return true;
}

void D3D9Framework::NotifyLost() {
  if (lostNotified_) return;
  lostNotified_ = true;
  if (callbacks_) callbacks_->OnDeviceLost();
}

bool D3D9Framework::Recover() {
  HRESULT hr = device_->Native()->TestCooperativeLevel();
  if (faults_) hr = faults_->CooperativeLevel(hr);
  if (hr == D3DERR_DEVICELOST) {
    NotifyLost();
    return false;  // not yet: try again next frame
  }
  // Once OnDeviceLost has gone out, even a device that reports success is reset, because that path
  // sends the matching OnDeviceReset.
  if (hr == D3DERR_DEVICENOTRESET || lostNotified_) return Reset3DEnvironment();
  lost_ = SUCCEEDED(hr) ? false : lost_;
  return !lost_;
}

bool D3D9Framework::Reset3DEnvironment() {
  if (!device_) return false;
  // Owners hear of the loss first, and the next call releases what they still hold. After a failed
  // reset lostNotified_ stays set, so a retry does not call them again.
  NotifyLost();
  device_->ReleaseDefaultPool();
  // Reset may write to the parameters it is given, so it gets a copy and the device's own stay
  // unchanged.
  D3DPRESENT_PARAMETERS pp = device_->PresentParameters();
  const HRESULT hr =
      faults_ && faults_->FailReset() ? D3DERR_DEVICELOST : device_->Native()->Reset(&pp);
  if (FAILED(hr)) {
    lastError_ = hr;
    lost_ = true;
    ++failedResets_;
    return false;
  }
  lost_ = lostNotified_ = false;
  ++resets_;
  if (callbacks_) callbacks_->OnDeviceReset(*device_);
  return true;
}

void D3D9Framework::Render3DEnvironment() {
  if (!device_ || renderingPaused_) return;
  if (lost_ && !Recover()) return;
  const double t = timer_.Time();
  // Skipped frames do not update lastTime_. If the last frame ran at 2.0 s and the next runs at
  // 5.0 s with the clock going, elapsed is 3.0.
  const auto elapsed = static_cast<float>(t - lastTime_);
  lastTime_ = t;
  if (callbacks_) {
    callbacks_->OnFrameMove(t, elapsed);
    callbacks_->OnFrameRender(t, elapsed);
  }
  Present();
}

HRESULT D3D9Framework::PresentNow() {
  if (faults_ && faults_->LosePresent()) return D3DERR_DEVICELOST;
  return device_->Native()->Present(nullptr, nullptr, nullptr, nullptr);
}

bool D3D9Framework::Present() {
  if (!device_) return false;
  const HRESULT hr = PresentNow();
  // Only this result starts recovery; any other failure is recorded in lastError_ and the next
  // frame runs as usual.
  if (hr == D3DERR_DEVICELOST) {
    ++losses_;
    lost_ = true;
    NotifyLost();
    return false;
  }
  if (FAILED(hr)) lastError_ = hr;
  return SUCCEEDED(hr);
}

// Each call sets both states, so passing false resumes that part even if an earlier call paused
// it.
void D3D9Framework::Pause(bool pauseTime, bool pauseRendering) {
  if (pauseTime) {
    timer_.Stop();
  } else {
    timer_.Start();
  }
  renderingPaused_ = pauseRendering;
}

void D3D9Framework::InvalidateIconView() {
  if (!window_) return;
  HWND child = GetWindow(window_, GW_CHILD);
  HWND grandchild = child ? GetWindow(child, GW_CHILD) : nullptr;
  // Repaints the first child of the window's first child without erasing its background; with no
  // such window nothing happens.
  if (grandchild) InvalidateRect(grandchild, nullptr, FALSE);
}

void D3D9Framework::Shutdown() { DestroyDevice(); }

void D3D9Framework::DestroyDevice() {
  if (!device_) return;
  // The callbacks run while the device still exists. ReleaseAll then empties resources that their
  // holders may keep for longer than the device.
  NotifyLost();
  if (callbacks_) callbacks_->OnDeviceDestroyed();
  device_->ReleaseAll();
  device_.reset();
  lost_ = lostNotified_ = false;
}

}  // namespace gfx::d3d9
