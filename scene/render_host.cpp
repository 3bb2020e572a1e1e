#include "scene/render_host.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gfx/scene_services.h"
#include "gfx/state_recipes.h"
#include "gfx/texture_cache.h"
#include "lights/light_2d.h"
#include "scene/slide_show.h"

namespace {

constexpr uint32_t kClearColour = 0xFF000000;
constexpr uint32_t kColourWriteRgb = 0x1 | 0x2 | 0x4;
constexpr uint32_t kWhite = 0xFFFFFFFF;

}  // namespace

RenderHost::RenderHost(gfx::DeviceFramework& framework, bool legacyDesktop)
    : iconsVisible(!legacyDesktop), framework_(framework) {
  // The platform installs its module resources before any host exists.
  services_.modules = current_.Previous().modules;
  if (!legacyDesktop) iconOverlay_ = std::make_unique<DS_SimpleMesh<DX_V::TLCT>>();
}

RenderHost::~RenderHost() {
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
    const DX_V::TLCT corners[4] = {{0, fh, 0, 1, kWhite, 0, 1},
                                   {0, 0, 0, 1, kWhite, 0, 0},
                                   {fw, fh, 0, 1, kWhite, 1, 1},
                                   {fw, 0, 0, 1, kWhite, 1, 0}};
    if (!iconOverlay_->Fill(corners, 4)) return false;
    iconOverlay_->primitive = gfx::PrimitiveType::TriangleStrip;
    if (!CreateIconTexture()) return false;
  }

  device.SetRenderState(gfx::RenderState::ColorWriteEnable, kColourWriteRgb);
  CreateMusicGraph(window);
  active_ = true;
  return true;
}

bool RenderHost::CreateIconTexture() {
  gfx::GraphicsDevice* device = framework_.Device();
  if (!device || !iconOverlay_) return false;
  iconOverlay_->texture = device->CreateTexture(
      static_cast<uint32_t>(windowRect.Width()), static_cast<uint32_t>(windowRect.Height()), 1,
      std::getenv("PELLUCIDE_MANAGED") ? 0 : gfx::usage::kDynamic, gfx::Format::A8R8G8B8, std::getenv("PELLUCIDE_MANAGED") ? gfx::Pool::Managed : gfx::Pool::Default);
  std::fprintf(stderr, "DBG create tex=%p\n", (void*)iconOverlay_->texture.get());
  if (!iconOverlay_->texture) return false;
  // A new default-pool texture holds whatever the memory held: start transparent.
  uint32_t pitch = 0;
  if (void* texels = std::getenv("PELLUCIDE_NO_CLEAR") ? nullptr : iconOverlay_->texture->Lock(pitch)) {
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
  std::fprintf(stderr, "DBG upload tex=%p rows=%u rowBytes=%zu pitch=%u first=%08x\n", (void*)texture, rows, rowBytes, pitch, *reinterpret_cast<const uint32_t*>(dst + (rows - 1) * size_t{pitch}));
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

void RenderHost::PlayNextTrack() {}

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
  active_ = false;
}

void RenderHost::SetRoot(std::unique_ptr<DS_SlideShow_Light> root) { root_ = std::move(root); }

void RenderHost::DeleteRoot() { root_.reset(); }

void RenderHost::ApplyPicturePosition(int32_t mode) {
  picturePosition = mode;
  if (root_) SetPicturePosition(*root_, mode);
}

bool RenderHost::RenderFrame() {
  gfx::GraphicsDevice* device = framework_.Device();
  if (!device) return false;
  if (device->BeginScene()) {
    // Without a scene (suspended, or while it loads again) the frame the
    // framework presents is black, never what the back buffer held before.
    device->Clear(gfx::clear::kTarget, kClearColour, 1.0f);
    if (root_) {
      root_->Render(0);
      if (iconOverlay_ && iconsVisible) DrawIconOverlay();
    }
    device->EndScene();
  }
  return root_ != nullptr;
}

void RenderHost::DrawIconOverlay() {
  gfx::GraphicsDevice& device = *framework_.Device();
  const auto filter = static_cast<uint32_t>(iconFilter);
  device.SetSamplerState(0, gfx::SamplerState::MinFilter, filter);
  device.SetSamplerState(0, gfx::SamplerState::MagFilter, filter);
  // Drawn by the current slide's light; a slide without one shows no icons.
  using TS = gfx::TextureStageState;
  device.SetTextureStageState(0, TS::TexCoordIndex, 0);
  device.SetTextureStageState(0, TS::TextureTransformFlags, 0);
  device.SetTextureStageState(1, TS::ColorOp, static_cast<uint32_t>(gfx::TextureOp::Disable));
  device.SetTextureStageState(1, TS::AlphaOp, static_cast<uint32_t>(gfx::TextureOp::Disable));
  device.SetRenderState(gfx::RenderState::AlphaTestEnable, 0);
  device.SetRenderState(gfx::RenderState::CullMode, static_cast<uint32_t>(gfx::Cull::None));
  device.SetRenderState(gfx::RenderState::FogEnable, 0);
  device.SetRenderState(gfx::RenderState::Lighting, 0);
  device.SetRenderState(gfx::RenderState::BlendOp, 1);
  device.SetRenderState(gfx::RenderState::ZEnable, 0);
  device.SetSamplerState(0, gfx::SamplerState::AddressU, 3);
  device.SetSamplerState(0, gfx::SamplerState::AddressV, 3);
  device.SetSamplerState(0, gfx::SamplerState::MipFilter, 0);
  static int dbg = 0;
  if (dbg++ % 100 == 0) std::fprintf(stderr, "DBG overlay light=%d vb=%d tex=%p\n", root_->current && root_->current->light ? 1 : 0, iconOverlay_->vertexBuffer ? 1 : 0, (void*)iconOverlay_->texture.get());
  if (root_->current && root_->current->light) {
    if (std::getenv("PELLUCIDE_RED_QUAD")) {
      const DX_V::TLC q[4] = {{0, 500, 0, 1, 0xFFFF0000}, {0, 0, 0, 1, 0xFFFF0000}, {500, 500, 0, 1, 0xFFFF0000}, {500, 0, 0, 1, 0xFFFF0000}};
      root_->current->light->DrawColoredStrip(q);
    }
    gfx::TextureRef keep = iconOverlay_->texture;
    if (std::getenv("PELLUCIDE_NO_TEX")) iconOverlay_->texture.reset();
    if (std::getenv("PELLUCIDE_UP")) {
      const float fw = float(windowRect.Width()), fh = float(windowRect.Height());
      const DX_V::TLCT c[4] = {{0, fh, 0, 1, kWhite, 0, 1}, {0, 0, 0, 1, kWhite, 0, 0}, {fw, fh, 0, 1, kWhite, 1, 1}, {fw, 0, 0, 1, kWhite, 1, 0}};
      gfx::Apply(device, gfx::recipes::kTexturedStrip);
      device.SetTexture(0, iconOverlay_->texture.get());
      device.SetFVF(DX_V::TLCT::kFVF);
      device.DrawPrimitiveUP(gfx::PrimitiveType::TriangleStrip, 2, c, sizeof(DX_V::TLCT));
      gfx::Undo(device, gfx::recipes::kTexturedStrip);
    } else
    root_->current->light->DrawTexturedStrip(*iconOverlay_);
    iconOverlay_->texture = keep;
  }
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

bool RenderHost::IsDeviceAcceptable(const gfx::DeviceCandidate& candidate) {
  return (candidate.TextureOpCaps() & gfx::texture_op_caps::kBumpEnvMap) != 0 &&
         candidate.SupportsTextureFormat(gfx::Format::V8U8);
}

void RenderHost::ModifyDeviceSettings(gfx::DeviceSettings& settings) {
  settings.backBufferWidth = static_cast<uint32_t>(windowRect.Width());
  settings.backBufferHeight = static_cast<uint32_t>(windowRect.Height());
  settings.swapEffect = gfx::SwapEffect::Discard;
  settings.presentInterval = gfx::present_interval::kOne;
}

bool RenderHost::OnDeviceCreated(gfx::GraphicsDevice& device) {
  gfx::SetDevice(&device);
  return true;
}

bool RenderHost::OnDeviceReset(gfx::GraphicsDevice& /*device*/) {
  if (active_) HandleDeviceReset();
  return true;
}

void RenderHost::OnFrameMove(double time, float /*elapsed*/) {
  if (active_ && root_) root_->Advance(static_cast<float>(time));
}

void RenderHost::OnFrameRender(double /*time*/, float /*elapsed*/) {
  if (!active_) return;
  RenderFrame();
  if (frameTap_ && framework_.Device()) frameTap_(*framework_.Device());
}

void RenderHost::OnDeviceLost() {
  if (!active_) return;
  if (iconOverlay_) iconOverlay_->texture.reset();
  if (root_) root_->OnLostDevice();
  if (DocResources* resources = TheDocResManager()) resources->OnDeviceLost();
}

void RenderHost::OnDeviceDestroyed() {
  if (iconOverlay_) {
    iconOverlay_->texture.reset();
    iconOverlay_->vertexBuffer.reset();
  }
  gfx::SetDevice(nullptr);
}

// Background music arrives with the music graph; until then the scene plays silent.
void RenderHost::CreateMusicGraph(void* /*window*/) {}
void RenderHost::StartMusic() {}
void RenderHost::StopMusic() {}
