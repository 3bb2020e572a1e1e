#include "scene/render_host.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gfx/scene_services.h"
#include "gfx/state_recipes.h"
#include "gfx/texture_cache.h"
#include "lights/light_2d.h"
#include "scene/music.h"
#include "scene/slide_show.h"

namespace {

constexpr uint32_t kClearColour = 0xFF000000;
// Red, green and blue only; the alpha bit, 0x8, is left out, so drawing does not change the
// target's alpha.
constexpr uint32_t kColourWriteRgb = 0x1 | 0x2 | 0x4;
constexpr uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

RenderHost::RenderHost(gfx::DeviceFramework& framework, bool legacyDesktop)
    : iconsVisible(!legacyDesktop), framework_(framework) {
  // The platform installs its module resources before any host exists.
  const SceneServices& previous = current_.Previous();
  services_.modules = previous.modules;
  services_.audioDevice = previous.audioDevice;
  services_.musicPlayer = previous.musicPlayer;
  services_.trackStore = previous.trackStore;
  if (!legacyDesktop) iconOverlay_ = std::make_unique<DS_SimpleMesh<DX_V::TLCT>>();
}

RenderHost::~RenderHost() {
  // The scene goes first, while its services and the device are still current. The callbacks are
  // cleared only if Initialize set them.
  Shutdown();
  if (registered_) framework_.SetCallbacks(nullptr);
  // The device outlives the host in the framework, but no longer for the engine.
  if (framework_.Device() && gfx::Device() == framework_.Device()) gfx::SetDevice(nullptr);
}

bool RenderHost::Initialize(void* window) {
  TheTextureCache().Clear();
  framework_.SetCallbacks(this);
  registered_ = true;

  uint32_t w = 0, h = 0;
  if (!framework_.WindowSize(window, w, h)) return false;
  windowRect = WindowRect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};

  if (!framework_.Init() || !framework_.SetWindow(window) || !framework_.CreateDevice(w, h) ||
      !framework_.Device()) {
    return false;
  }
  gfx::GraphicsDevice& device = *framework_.Device();

  if (iconOverlay_) {
    if (!iconOverlay_->CreateVertexBuffer(4)) return false;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const std::array<DX_V::TLCT, 4> corners = {
        DX_V::TLCT{0, fh, 0, 1, kWhite, 0, 1}, DX_V::TLCT{0, 0, 0, 1, kWhite, 0, 0},
        DX_V::TLCT{fw, fh, 0, 1, kWhite, 1, 1}, DX_V::TLCT{fw, 0, 0, 1, kWhite, 1, 0}};
    if (!iconOverlay_->Fill(corners.data(), 4)) return false;
    iconOverlay_->primitive = gfx::PrimitiveType::TriangleStrip;
    if (!CreateIconTexture()) return false;
  }

  device.SetRenderState(gfx::RenderState::ColorWriteEnable, kColourWriteRgb);
  active_ = true;
  return true;
}

bool RenderHost::CreateIconTexture() {
  gfx::GraphicsDevice* device = framework_.Device();
  if (!device || !iconOverlay_) return false;
  iconOverlay_->texture = device->CreateTexture(
      static_cast<uint32_t>(windowRect.Width()), static_cast<uint32_t>(windowRect.Height()), 1,
      gfx::usage::kDynamic, gfx::Format::A8R8G8B8, gfx::Pool::Default);
  if (!iconOverlay_->texture) return false;
  // A new default-pool texture holds whatever the memory held: start transparent.
  uint32_t pitch = 0;
  if (void* texels = iconOverlay_->texture->Lock(pitch)) {
    std::memset(texels, 0, size_t{pitch} * iconOverlay_->texture->Height());
    iconOverlay_->texture->Unlock();
  }
  return true;
}

const gfx::TextureRef& RenderHost::IconTexture() const {
  static const gfx::TextureRef none;
  return iconOverlay_ ? iconOverlay_->texture : none;
}

bool RenderHost::UploadIconPixels(const uint8_t* pixels, int32_t width, int32_t height) {
  gfx::Texture* texture = iconOverlay_ ? iconOverlay_->texture.get() : nullptr;
  if (!texture || !pixels || width <= 0 || height <= 0) return false;
  uint32_t pitch = 0;
  auto* dst = static_cast<uint8_t*>(texture->Lock(pitch));
  if (!dst) return false;
  const uint32_t rows = std::min(static_cast<uint32_t>(height), texture->Height());
  const size_t rowBytes =
      std::min<size_t>(std::min(static_cast<uint32_t>(width), texture->Width()) * size_t{4}, pitch);
  const size_t srcStride = static_cast<size_t>(width) * 4;
  for (uint32_t i = 0; i < rows; ++i) {
    const uint8_t* src = pixels + (static_cast<size_t>(height) - 1 - i) * srcStride;
    std::memcpy(dst + size_t{i} * pitch, src, rowBytes);
  }
  texture->Unlock();
  return true;
}

void RenderHost::PrepareScene() {
  if (!root_) return;
  for (auto& slide : root_->slides) {
    if (slide) slide->Build();
  }
  StartMusic();
}

int RenderHost::PrimeScene() {
  gfx::GraphicsDevice* device = framework_.Device();
  // Once a slide is current its first uses are made.
  if (!active_ || !root_ || root_->current || !device || !device->BeginScene()) return 0;
  const int drawn = root_->PrimeSlides();
  device->EndScene();
  return drawn;
}

void RenderHost::SetAudio(audio::AudioDevice* device, audio::MusicPlayer* player,
                          audio::TrackStore* store) {
  services_.audioDevice = device;
  services_.musicPlayer = player;
  services_.trackStore = store;
}

void RenderHost::StartMusic() {
  // A scene loaded again (after a suspend) starts over: the files of the
  // earlier one go once nothing plays them.
  StopMusic();
  musicCursor_ = 0;
  if (!root_) return;
  for (auto& track : root_->music) {
    if (track) PrepareTrack(*track, services_.trackStore);
  }
  PlayNextTrack();
  SetMusicVolume(audio::kSilence);
}

void RenderHost::PlayNextTrack() {
  if (!root_) return;
  const auto& music = root_->music;
  if (musicCursor_ < music.size()) {
    const auto& track = music[musicCursor_++];
    if (track) {
      PlayTrack(*track, services_.musicPlayer);
    } else if (services_.musicPlayer) {
      services_.musicPlayer->Stop();
    }
  }
  if (musicCursor_ >= music.size()) musicCursor_ = 0;
}

void RenderHost::HandleMusicEvent() {
  if (!services_.musicPlayer) return;
  if (services_.musicPlayer->TakeEvent() == audio::MusicEvent::Completed) PlayNextTrack();
}

void RenderHost::SetMusicVolume(long volume) {
  if (services_.musicPlayer) services_.musicPlayer->SetVolume(ClampMusicVolume(volume));
}

void RenderHost::StopMusic() {
  if (services_.musicPlayer) services_.musicPlayer->Stop();
  if (services_.trackStore) services_.trackStore->RemoveAll();
}

void RenderHost::Shutdown() {
  StopMusic();
  root_.reset();
  if (iconOverlay_) {
    iconOverlay_->texture.reset();
    iconOverlay_->vertexBuffer.reset();
    iconOverlay_->vertexCount = 0;
  }
  // The device objects the services hold go with the scene.
  services_.resources.reset();
  services_.textures.Clear();
  services_.context.ReleaseDeviceObjects();
  services_.sizeStack.clear();
  // The scene's sound buffers went with the root: from here on the platform
  // may release its sound output.
  SetAudio(nullptr, nullptr, nullptr);
  active_ = false;
}

void RenderHost::SetRoot(std::unique_ptr<DS_SlideShow_Light> root) { root_ = std::move(root); }

void RenderHost::DeleteRoot() { root_.reset(); }

void RenderHost::ApplyPicturePosition(int32_t mode) {
  // Kept even without a root. SetRoot does not apply it, so a root set later needs its own call.
  picturePosition = mode;
  if (root_) SetPicturePosition(*root_, mode);
}

bool RenderHost::RenderFrame() {
  gfx::GraphicsDevice* device = framework_.Device();
  if (!device) return false;
  // If the scene cannot begin, nothing is drawn and EndScene is skipped; the result still tells
  // only whether there is a root.
  if (device->BeginScene()) {
    // Without a scene (suspended, or while it loads again) the frame the
    // framework presents is black, never what the back buffer held before.
    device->Clear(gfx::clear::kTarget, kClearColour, 1.0f);
    if (root_) {
      // The slides are drawn first, so the icons lie on top of them.
      root_->Render(0);
      if (iconOverlay_ && iconsVisible) DrawIconOverlay();
    }
    device->EndScene();
  }
  return root_ != nullptr;
}

void RenderHost::DrawIconOverlay() {
  // The drawn part of the texture: the icon bounds one texel larger on every
  // side, because a linear filter takes each pixel from its neighbours too;
  // every pixel outside samples only transparent texels and would keep the
  // scene as it is.
  const int32_t tw = windowRect.Width(), th = windowRect.Height();
  WindowRect part{0, 0, tw, th};
  if (iconBounds_) {
    const WindowRect& b = *iconBounds_;
    if (b.right <= b.left || b.bottom <= b.top) return;
    part = WindowRect{std::max(b.left, 1) - 1, std::max(b.top, 1) - 1,
                      std::min(b.right, tw - 1) + 1, std::min(b.bottom, th - 1) + 1};
    if (part.right <= part.left || part.bottom <= part.top) return;
  }
  if (tw <= 0 || th <= 0) return;
  // The same position-to-texel mapping as the full-screen quad: the texture
  // has the window's size, so texel coordinate = position / size.
  const float x0 = static_cast<float>(part.left), x1 = static_cast<float>(part.right);
  const float y0 = static_cast<float>(part.top), y1 = static_cast<float>(part.bottom);
  const float u0 = x0 / static_cast<float>(tw), u1 = x1 / static_cast<float>(tw);
  const float v0 = y0 / static_cast<float>(th), v1 = y1 / static_cast<float>(th);
  const std::array<DX_V::TLCT, 4> corners = {
      DX_V::TLCT{x0, y1, 0, 1, kWhite, u0, v1}, DX_V::TLCT{x0, y0, 0, 1, kWhite, u0, v0},
      DX_V::TLCT{x1, y1, 0, 1, kWhite, u1, v1}, DX_V::TLCT{x1, y0, 0, 1, kWhite, u1, v0}};

  gfx::GraphicsDevice& device = *framework_.Device();
  const auto filter = static_cast<uint32_t>(iconFilter);
  device.SetSamplerState(0, gfx::SamplerState::MinFilter, filter);
  device.SetSamplerState(0, gfx::SamplerState::MagFilter, filter);
  // The quad is drawn from memory: drawn from its vertex buffer after the
  // scene, it showed nothing under Wine's Direct3D 9.
  gfx::Apply(device, gfx::recipes::kTexturedStrip);
  device.SetTexture(0, iconOverlay_->texture.get());
  device.SetFVF(DX_V::TLCT::kFVF);
  device.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, corners.data(), sizeof(DX_V::TLCT));
  device.SetTexture(0, nullptr);
  gfx::Undo(device, gfx::recipes::kTexturedStrip);
  const auto linear = static_cast<uint32_t>(gfx::TextureFilter::Linear);
  device.SetSamplerState(0, gfx::SamplerState::MinFilter, linear);
  device.SetSamplerState(0, gfx::SamplerState::MagFilter, linear);
}

void RenderHost::HandleDeviceReset() {
  if (iconOverlay_ && !iconOverlay_->texture && CreateIconTexture() && iconRefill_) iconRefill_();
  framework_.InvalidateIconView();
  // The mask lives in device state, which a reset returns to its defaults.
  if (gfx::GraphicsDevice* device = framework_.Device()) {
    device->SetRenderState(gfx::RenderState::ColorWriteEnable, kColourWriteRgb);
  }
  if (root_) root_->OnResetDevice();
}

// Environment bump mapping needs both: the texture operation itself and V8U8, the signed
// two-channel format that holds its offsets.
bool RenderHost::IsDeviceAcceptable(const gfx::DeviceCandidate& candidate) {
  return (candidate.TextureOpCaps() & gfx::texture_op_caps::kBumpEnvMap) != 0 &&
         candidate.SupportsTextureFormat(gfx::Format::V8U8);
}

void RenderHost::ModifyDeviceSettings(gfx::DeviceSettings& settings) {
  settings.backBufferWidth = static_cast<uint32_t>(windowRect.Width());
  settings.backBufferHeight = static_cast<uint32_t>(windowRect.Height());
  // Discard leaves the back buffer undefined after a present, which is why RenderFrame clears it
  // each time.
  settings.swapEffect = gfx::SwapEffect::Discard;
  // One present per vertical retrace, which also limits the frame rate to the display's refresh
  // rate.
  settings.presentInterval = gfx::present_interval::kOne;
}

// Not gated by active_, because the device arrives while Initialize is still running. From here on
// gfx::Device() returns it to the resource cache.
bool RenderHost::OnDeviceCreated(gfx::GraphicsDevice& device) {
  gfx::SetDevice(&device);
  return true;
}

bool RenderHost::OnDeviceReset(gfx::GraphicsDevice& /*device*/) {
  if (active_) HandleDeviceReset();
  return true;
}

void RenderHost::OnFrameMove(double time, float /*elapsed*/) {
  // The root is given the time argument, not the elapsed step.
  if (active_ && root_) root_->Advance(static_cast<float>(time));
}

void RenderHost::OnFrameRender(double /*time*/, float /*elapsed*/) {
  if (!active_) return;
  RenderFrame();
  // Runs for a black frame without a root as well.
  if (frameTap_ && framework_.Device()) frameTap_(*framework_.Device());
}

void RenderHost::OnDeviceLost() {
  if (!active_) return;
  // A device cannot be reset while default-pool resources are still held, so the texture is
  // released here and made again after the reset.
  if (iconOverlay_) iconOverlay_->texture.reset();
  if (root_) root_->OnLostDevice();
  if (DocResources* resources = TheDocResManager()) resources->OnDeviceLost();
}

void RenderHost::OnDeviceDestroyed() {
  if (iconOverlay_) {
    iconOverlay_->texture.reset();
    iconOverlay_->vertexBuffer.reset();
  }
  // From here gfx::Device() gives null, which the resource cache treats as a device that is not
  // there yet, not as a failed load.
  gfx::SetDevice(nullptr);
}
