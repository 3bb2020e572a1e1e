#pragma once
// A graphics device that draws nothing and keeps a record of every call, so
// that a native test can assert what a frame asked for: the states, the
// transforms, which textures were bound, the vertices of each draw and the
// effect technique, pass and parameters in use.
//
// The calls it keeps are in gfx/recording/recording_calls.h, its fake
// resources in gfx/recording/recording_resources.h and the framework that
// drives it in gfx/recording/recording_framework.h; this header brings all
// of them. Lost-device behaviour can be checked through the count of live
// default-pool resources.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "gfx/device.h"
#include "gfx/device_framework.h"
#include "gfx/recording/recording_calls.h"
#include "gfx/recording/recording_framework.h"
#include "gfx/recording/recording_resources.h"

namespace gfx {

class RecordingDevice : public GraphicsDevice {
 public:
  RecordingDevice(uint32_t backBufferWidth = 640, uint32_t backBufferHeight = 480);
  // Releases every resource still held, so that none reaches a gone device.
  ~RecordingDevice() override;

  bool BeginScene() override;
  void EndScene() override;
  void Clear(uint32_t flags, uint32_t argb, float z) override;
  void SetRenderState(RenderState state, uint32_t value) override;
  void SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  void SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
  void SetTransform(TransformType type, const Matrix& m) override;
  void SetTexture(uint32_t stage, Texture* texture) override;
  void SetFVF(uint32_t fvf) override;
  void SetStreamSource(VertexBuffer* buffer, uint32_t stride) override;
  void SetIndices(IndexBuffer* buffer) override;
  void DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitives) override;
  void DrawIndexedPrimitive(PrimitiveType type, uint32_t numVertices, uint32_t startIndex,
                            uint32_t primitives) override;
  void DrawPrimitiveUP(PrimitiveType type, uint32_t primitives, const void* vertices,
                       uint32_t stride) override;
  VertexBufferRef CreateVertexBuffer(size_t bytes, uint32_t usage, uint32_t fvf,
                                     Pool pool) override;
  IndexBufferRef CreateIndexBuffer(size_t count, uint32_t usage, Pool pool) override;
  TextureRef CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                           Format format, Pool pool) override;
  TextureRef CreateTextureFromMemory(const void* bytes, size_t size, const TextureLoad& load,
                                     ImageInfo* info) override;
  EffectRef CreateEffect(const void* bytes, size_t size) override;
  MeshRef CreateMeshFromX(const void* bytes, size_t size) override;
  FontRef CreateFont(const FontDesc& desc) override;
  SurfaceRef GetRenderTarget() override;
  void SetRenderTarget(const SurfaceRef& surface) override;
  SurfaceRef GetDepthStencil() override;
  void SetDepthStencil(const SurfaceRef& surface) override;
  uint32_t BackBufferWidth() const override { return width_; }
  uint32_t BackBufferHeight() const override { return height_; }
  // The destination takes the colour the source was last cleared to.
  bool CopySurface(const SurfaceRef& dst, const SurfaceRef& src, ImageFilter filter) override;
  bool SupportsTextureFormat(Format format) const override;
  uint32_t MaxTextureSize() const override { return maxTextureSize; }
  // The surface filled with the last colour it was cleared to (draws are not rasterised).
  bool ReadPixels(const SurfaceRef& surface, RgbaImage& out) override;

  // --- For tests.
  const std::vector<Call>& Calls() const { return calls_; }
  // Off: calls are carried out on the fake resources but not kept (benchmarks).
  void SetRecording(bool on) { recording_ = on; }
  bool Recording() const { return recording_; }
  void ClearCalls() { calls_.clear(); }
  std::vector<const Call*> CallsOf(CallKind kind) const;
  std::vector<const Call*> Draws() const;
  size_t CountOf(CallKind kind) const;
  // The id of a fake resource (0 for null).
  static uint32_t IdOf(const Texture* texture);
  static uint32_t IdOf(const Surface* surface);
  // Live fake resources (textures, surfaces, buffers) in a pool; released
  // ones are not live.
  size_t LiveResources(Pool pool) const;
  // Locks of buffers and textures that succeeded so far, of resources in `pool`.
  size_t LockCount(Pool pool) const {
    const auto i = static_cast<size_t>(pool);
    return i < locks_.size() ? locks_[i] : 0;
  }
  // Makes CreateVertexBuffer fail, as a device out of memory does.
  bool refuseVertexBuffers = false;
  // The state the next draw would be made with.
  const DrawState& State() const { return state_; }
  bool InScene() const { return inScene_; }
  void SetBackBufferSize(uint32_t width, uint32_t height);
  // What a reset does: the default-pool resources still held are released
  // and the device's state is back to its defaults. Returns how many were
  // released.
  size_t ReleaseDefaultPool();
  // What MaxTextureSize reports (Direct3D 9 under Wine reports 16384).
  uint32_t maxTextureSize = 16384;
  // Formats SupportsTextureFormat refuses.
  std::vector<Format> unsupportedFormats;
  // Makes BeginScene fail (a lost device).
  bool failBeginScene = false;
  // Makes CreateEffect fail, as for bytes the effect framework rejects.
  bool refuseEffects = false;

  // Used by the fakes.
  uint32_t NextId() { return ++lastId_; }
  void Record(Call call);
  // Textures, surfaces and buffers count among the live resources;
  // effects, meshes and fonts are tracked only to be released at the end.
  void TrackResource(const std::shared_ptr<RecordingResource>& resource, bool counted = true);
  void SetActiveEffect(RecordingEffect* effect) { activeEffect_ = effect; }
  RecordingEffect* ActiveEffect() const { return activeEffect_; }
  std::map<uint64_t, uint32_t>& ClearColours() { return clearColours_; }
  void NoteLock(Pool pool) {
    const auto i = static_cast<size_t>(pool);
    if (i < locks_.size()) ++locks_[i];
  }

 private:
  struct Tracked {
    std::weak_ptr<RecordingResource> resource;
    bool counted;
  };
  void RecordDraw(Call call, const uint8_t* vertexBytes, size_t vertexBytesSize);

  uint32_t width_, height_;
  uint32_t lastId_ = 0;
  std::vector<Call> calls_;
  bool recording_ = true;
  DrawState state_;
  VertexBuffer* stream_ = nullptr;
  IndexBuffer* indices_ = nullptr;
  SurfaceRef backBuffer_;
  SurfaceRef renderTarget_;
  SurfaceRef depthStencil_;
  SurfaceRef depthSurface_;
  bool inScene_ = false;
  RecordingEffect* activeEffect_ = nullptr;
  std::vector<Tracked> resources_;
  std::map<uint64_t, uint32_t> clearColours_;  // by surface key
  std::array<size_t, 3> locks_{};              // by pool
};

}  // namespace gfx
